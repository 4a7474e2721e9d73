#include "recording/number_text.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace recording {
namespace {

static_assert(std::numeric_limits<long double>::digits <= 64, "the mantissa must fit in 64 bits");

// An unsigned integer of any size, least significant 32-bit limb first. Only what exact
// binary-to-decimal conversion needs.
class BigNat {
 public:
  explicit BigNat(std::uint64_t v) {
    limbs_.push_back(static_cast<std::uint32_t>(v));
    limbs_.push_back(static_cast<std::uint32_t>(v >> 32));
    Trim();
  }

  bool IsZero() const { return limbs_.empty(); }

  void MultiplyBy(std::uint32_t m) {
    std::uint64_t carry = 0;
    for (auto& limb : limbs_) {
      const std::uint64_t t = std::uint64_t{limb} * m + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    Trim();
  }

  void AddOne() {
    for (auto& limb : limbs_)
      if (++limb != 0) return;
    limbs_.push_back(1);
  }

  void ShiftLeft(std::size_t bits) {
    if (IsZero() || bits == 0) return;
    const std::size_t whole = bits / 32, part = bits % 32;
    if (part != 0) {
      std::uint32_t carry = 0;
      for (auto& limb : limbs_) {
        const std::uint32_t next = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), whole, 0);
  }

  bool Bit(std::size_t index) const {
    const std::size_t limb = index / 32;
    return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1u) != 0;
  }

  void ShiftRight(std::size_t bits) {
    const std::size_t whole = bits / 32, part = bits % 32;
    if (whole >= limbs_.size()) {
      limbs_.clear();
      return;
    }
    limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
    if (part != 0) {
      for (std::size_t i = 0; i < limbs_.size(); ++i) {
        const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - part) : 0;
        limbs_[i] = (limbs_[i] >> part) | high;
      }
    }
    Trim();
  }

  // Decimal digits, most significant first; "0" for zero.
  std::string Decimal() const {
    constexpr std::uint32_t kChunk = 1000000000;  // nine digits at a time
    std::vector<std::uint32_t> rest = limbs_;
    std::vector<std::uint32_t> chunks;  // least significant first
    while (!rest.empty()) {
      std::uint64_t remainder = 0;
      for (std::size_t i = rest.size(); i-- > 0;) {
        const std::uint64_t cur = (remainder << 32) | rest[i];
        rest[i] = static_cast<std::uint32_t>(cur / kChunk);
        remainder = cur % kChunk;
      }
      while (!rest.empty() && rest.back() == 0) rest.pop_back();
      chunks.push_back(static_cast<std::uint32_t>(remainder));
    }
    if (chunks.empty()) return "0";
    std::string out;
    for (std::size_t i = chunks.size(); i-- > 0;) {
      char nine[9];
      std::uint32_t c = chunks[i];
      for (int k = 8; k >= 0; --k) {
        nine[k] = static_cast<char>('0' + c % 10);
        c /= 10;
      }
      if (i + 1 == chunks.size()) {
        int first = 0;
        while (first < 8 && nine[first] == '0') ++first;
        out.append(nine + first, nine + 9);
      } else {
        out.append(nine, nine + 9);
      }
    }
    return out;
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kPowersOfTen[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

// Room for the longest text the quick path writes: 20 digits, a point, a sign and the zeros in
// front of a small value.
constexpr std::size_t kQuickRoom = 48;

// The common case without wide integers: a finite value that a double holds exactly, whose
// rounded, scaled magnitude fits in 64 bits. Writes the text at the end of `room` and gives its
// length; 0 when the value needs the general path. The rounding is the same as there: the exact
// binary value, an exact half away from zero.
std::size_t QuickFixedText(long double v, int decimals, char (&room)[kQuickRoom]) {
  const double d = static_cast<double>(v);
  if (static_cast<long double>(d) != v || decimals > 19) return 0;
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = -1074;  // |d| = mantissa * 2^exponent
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 52;
    exponent = biased - 1075;
  }
  const Wide scaled = static_cast<Wide>(mantissa) * kPowersOfTen[decimals];  // below 2^117
  Wide rounded = 0;
  if (exponent >= 0) {
    if (exponent > 10) return 0;
    rounded = scaled << exponent;
  } else if (exponent > -128) {
    const int drop = -exponent;
    rounded = (scaled >> drop) + ((scaled >> (drop - 1)) & 1);
  }
  if ((rounded >> 64) != 0) return 0;
  auto magnitude = static_cast<std::uint64_t>(rounded);

  char* const end = room + kQuickRoom;
  char* p = end;
  int written = 0;
  do {
    if (decimals > 0 && written == decimals) *--p = '.';
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++written;
  } while (magnitude != 0 || written <= decimals);
  if (d < 0) *--p = '-';
  return static_cast<std::size_t>(end - p);
}

// Appends the text that runs from `text` to the end of `room`, with blanks in front up to
// `width`. The blanks are put into the room when they fit, so that the field goes into `out` in
// one piece.
template <std::size_t N>
void AppendPadded(std::string& out, char (&room)[N], char* text, int width) {
  const auto length = static_cast<std::size_t>(room + N - text);
  const std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (length < wanted && static_cast<std::size_t>(text - room) >= wanted - length) {
    while (static_cast<std::size_t>(room + N - text) < wanted) *--text = ' ';
  } else if (length < wanted) {
    out.append(wanted - length, ' ');
  }
  out.append(text, static_cast<std::size_t>(room + N - text));
}

int ClampDecimals(int decimals) {
  return decimals < 0 ? 0 : decimals > 20 ? 20 : decimals;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of n; 1 for zero.
int DigitCount(std::uint64_t n) {
  n |= 1;
  // The bit length times log10(2) is the digit count or one less.
  const int guess = (64 - std::countl_zero(n)) * 1233 >> 12;
  return guess + (n >= kPowersOfTen[guess] ? 1 : 0);
}

// Writes n as exactly `count` digits (zeros in front) ending just before `end`; n < 10^count.
void PutDigits(char* end, std::uint64_t n, int count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (count == 1) *--end = static_cast<char>('0' + n);
}

// Blanks in front of a text of `length` up to `width`; gives where the text goes. The room holds
// at least kFieldRoom characters, so a short run of blanks is written in one piece.
char* PutBlanks(char* at, int width, int length) {
  if (width <= length) return at;
  constexpr std::size_t kShortRun = 16;
  static_assert(kShortRun <= kFieldRoom);
  const auto blanks = static_cast<std::size_t>(width - length);
  std::memset(at, ' ', kShortRun);
  if (blanks > kShortRun) std::memset(at + kShortRun, ' ', blanks - kShortRun);
  return at + blanks;
}

// The text of magnitude / 10^decimals, with "-" in front when `negative`, right-aligned in
// `width`.
char* PutScaled(char* at, std::uint64_t magnitude, int decimals, bool negative, int width) {
  const int digits = std::max(DigitCount(magnitude), decimals + 1);
  const int length = digits + (decimals > 0 ? 1 : 0) + (negative ? 1 : 0);
  at = PutBlanks(at, width, length);
  char* const end = at + length;
  char* p = end;
  if (decimals > 0) {
    for (int i = 0; i < decimals; ++i) {
      *--p = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    }
    *--p = '.';
  }
  PutDigits(p, magnitude, digits - decimals);
  if (negative) *at = '-';
  return end;
}

// A float times 10^12 still fits in 64 bits, so up to 12 decimals a finite float is rounded in
// plain integers: |v| * 10^decimals = scaled * 2^exponent exactly.
constexpr int kFloatQuickDecimals = 12;
static_assert(((std::uint64_t{1} << 24) - 1) <= UINT64_MAX / kPowersOfTen[kFloatQuickDecimals]);

// The rounded magnitude of v * 10^decimals, halves away from zero; false when the value needs
// the general path.
bool QuickFloatMagnitude(float v, int decimals, std::uint64_t& magnitude) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  if (biased == 0xFF || decimals > kFloatQuickDecimals) return false;
  std::uint64_t mantissa = bits & ((std::uint32_t{1} << 23) - 1);
  int exponent = -149;
  if (biased != 0) {
    mantissa |= std::uint64_t{1} << 23;
    exponent = biased - 150;
  }
  const std::uint64_t scaled = mantissa * kPowersOfTen[decimals];
  if (exponent >= 0) {
    if (exponent >= 64 || (exponent > 0 && (scaled >> (64 - exponent)) != 0)) return false;
    magnitude = scaled << exponent;
  } else {
    // The highest dropped bit set means a remainder of at least one half: round up.
    const int drop = -exponent;
    magnitude = drop > 64    ? 0
                : drop == 64 ? scaled >> 63
                             : (scaled >> drop) + ((scaled >> (drop - 1)) & 1);
  }
  return true;
}

}  // namespace

std::string FixedText(long double v, int decimals) {
  if (std::isnan(v)) return "Nan";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "+Inf";
  decimals = ClampDecimals(decimals);
  char room[kQuickRoom];
  if (const std::size_t length = QuickFixedText(v, decimals, room))
    return std::string(room + kQuickRoom - length, length);

  const bool negative = v < 0;  // false for negative zero
  // |v| = mantissa * 2^shift exactly, with the mantissa taken as a 64-bit integer.
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(v), &exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
  const long shift = static_cast<long>(exponent) - 64;

  BigNat scaled(mantissa);
  for (int i = 0; i < decimals; ++i) scaled.MultiplyBy(10);
  if (shift >= 0) {
    scaled.ShiftLeft(static_cast<std::size_t>(shift));
  } else {
    // Dropping `drop` bits leaves a remainder of at least one half exactly when the highest
    // dropped bit is set; that rounds up, which is away from zero on the magnitude.
    const auto drop = static_cast<std::size_t>(-shift);
    const bool roundUp = scaled.Bit(drop - 1);
    scaled.ShiftRight(drop);
    if (roundUp) scaled.AddOne();
  }

  std::string digits = scaled.Decimal();
  const auto fractionDigits = static_cast<std::size_t>(decimals);
  if (digits.size() <= fractionDigits) digits.insert(0, fractionDigits + 1 - digits.size(), '0');
  if (fractionDigits > 0) digits.insert(digits.size() - fractionDigits, 1, '.');
  if (negative) digits.insert(0, 1, '-');
  return digits;
}

std::string PadLeft(std::string_view text, std::size_t width) {
  std::string out;
  if (text.size() < width) out.assign(width - text.size(), ' ');
  out.append(text);
  return out;
}

std::string FixedField(long double v, int width, int decimals) {
  return PadLeft(FixedText(v, decimals), width > 0 ? static_cast<std::size_t>(width) : 0);
}

void AppendFixedField(std::string& out, long double v, int width, int decimals) {
  char room[kQuickRoom];
  const std::size_t length =
      std::isfinite(v) ? QuickFixedText(v, ClampDecimals(decimals), room) : 0;
  if (length != 0) {
    AppendPadded(out, room, room + kQuickRoom - length, width);
  } else {
    out += FixedField(v, width, decimals);
  }
}

void AppendIntegerField(std::string& out, long long v, int width) {
  char room[kFieldRoom];
  const char* const end = PutIntegerField(room, v, 0);
  const auto length = static_cast<std::size_t>(end - room);
  if (width > 0 && length < static_cast<std::size_t>(width))
    out.append(static_cast<std::size_t>(width) - length, ' ');
  out.append(room, length);
}

char* PutFixedField(char* at, float v, int width, int decimals) {
  decimals = ClampDecimals(decimals);
  std::uint64_t magnitude = 0;
  if (QuickFloatMagnitude(v, decimals, magnitude))
    return PutScaled(at, magnitude, decimals, v < 0, width);
  const std::string text = FixedText(v, decimals);
  at = PutBlanks(at, width, static_cast<int>(text.size()));
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* PutIntegerField(char* at, long long v, int width) {
  const unsigned long long magnitude =
      v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  return PutScaled(at, magnitude, 0, v < 0, width);
}

std::string IntegerField(long long v, int width) {
  std::string out;
  AppendIntegerField(out, v, width);
  return out;
}

}  // namespace recording
