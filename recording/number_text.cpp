#include "recording/number_text.hpp"

#include <dragonbox/dragonbox.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

namespace recording {
namespace {

static_assert(std::numeric_limits<long double>::radix == 2);
static_assert(std::numeric_limits<long double>::digits <= 64, "the mantissa must fit in 64 bits");

__extension__ typedef unsigned __int128 Wide;

constexpr int kMaxDecimals = 20;
constexpr int kChunkDigits = 19;  // any 19 decimal digits fit in 64 bits
constexpr std::uint64_t kPowersOfTen[kChunkDigits + 1] = {1ull,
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
constexpr std::uint64_t kChunk = kPowersOfTen[kChunkDigits];

// The widest field the quick path of a number that fits takes: a table's are a dozen at most.
constexpr int kWidestQuick = 32;

// The largest long double is below 2^16384; times 10^20 (below 2^67) it needs 16,451 bits.
constexpr int kLimbs = (std::numeric_limits<long double>::max_exponent + 67) / 64 + 2;
// Base-10^19 chunks of a number of kLimbs limbs: 64 bits hold 19.27 decimal digits.
constexpr int kChunks = kLimbs * 64 / 63 + 2;

// An unsigned integer in 64-bit limbs, least significant first, kept on the stack: any finite
// long double times 10^20 fits.
class Exact {
 public:
  explicit Exact(std::uint64_t v) : size_(v != 0 ? 1 : 0) { limbs_[0] = v; }

  void MultiplyBy(std::uint64_t m) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size_; ++i) {
      const Wide t = Wide{limbs_[i]} * m + carry;
      limbs_[i] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    if (carry != 0) limbs_[size_++] = carry;
  }

  void ShiftLeft(int bits) {
    if (size_ == 0) return;
    const int whole = bits / 64, part = bits % 64;
    const int top = size_ + whole;
    if (part == 0) {
      for (int i = size_ - 1; i >= 0; --i) limbs_[i + whole] = limbs_[i];
      size_ = top;
    } else {
      limbs_[top] = limbs_[size_ - 1] >> (64 - part);
      for (int i = size_ - 1; i > 0; --i)
        limbs_[i + whole] = (limbs_[i] << part) | (limbs_[i - 1] >> (64 - part));
      limbs_[whole] = limbs_[0] << part;
      size_ = top + (limbs_[top] != 0 ? 1 : 0);
    }
    for (int i = 0; i < whole; ++i) limbs_[i] = 0;
  }

  // Drops the lowest `bits` bits (at least 1). A dropped part of at least one half, that is
  // with its highest bit set, rounds the rest up: on a magnitude that is away from zero.
  void ShiftRightRounded(int bits) {
    const bool roundUp = Bit(bits - 1);
    const int whole = bits / 64, part = bits % 64;
    if (whole >= size_) {
      size_ = 0;
    } else {
      const int kept = size_ - whole;
      for (int i = 0; i < kept; ++i) {
        const std::uint64_t high =
            part != 0 && i + 1 < kept ? limbs_[i + whole + 1] << (64 - part) : 0;
        limbs_[i] = (limbs_[i + whole] >> part) | high;
      }
      size_ = kept;
      if (limbs_[size_ - 1] == 0) --size_;
    }
    if (roundUp) AddOne();
  }

  // Takes the number apart into base-10^19 chunks, least significant first, and gives their
  // count (at least 1). Every chunk but the last has exactly 19 digits; the last may have 20.
  // Leaves the number destroyed.
  int Chunks(std::uint64_t* chunks) {
    int count = 0;
    while (size_ > 1) {
      std::uint64_t remainder = 0;
      for (int i = size_ - 1; i >= 0; --i) {
        const Wide cur = (Wide{remainder} << 64) | limbs_[i];
        limbs_[i] = static_cast<std::uint64_t>(cur / kChunk);
        remainder = static_cast<std::uint64_t>(cur % kChunk);
      }
      if (limbs_[size_ - 1] == 0) --size_;
      chunks[count++] = remainder;
    }
    // Dividing two limbs or more by 10^19 leaves at least 1, so only zero itself gets here
    // without a limb.
    chunks[count++] = size_ == 1 ? limbs_[0] : 0;
    return count;
  }

 private:
  bool Bit(int index) const {
    const int limb = index / 64;
    return limb < size_ && ((limbs_[limb] >> (index % 64)) & 1u) != 0;
  }

  void AddOne() {
    for (int i = 0; i < size_; ++i)
      if (++limbs_[i] != 0) return;
    limbs_[size_++] = 1;
  }

  int size_;
  std::uint64_t limbs_[kLimbs];
};

// The rounding rule: the magnitude mantissa * 2^exponent times 10^decimals, exactly, rounded
// to an integer with halves going up; given as chunks as Exact::Chunks gives them.
int RoundedChunks(std::uint64_t mantissa, int exponent, int decimals, std::uint64_t* chunks) {
  Exact scaled(mantissa);
  if (decimals > kChunkDigits) {
    scaled.MultiplyBy(kPowersOfTen[kChunkDigits]);
    scaled.MultiplyBy(kPowersOfTen[decimals - kChunkDigits]);
  } else if (decimals > 0) {
    scaled.MultiplyBy(kPowersOfTen[decimals]);
  }
  if (exponent > 0) scaled.ShiftLeft(exponent);
  if (exponent < 0) scaled.ShiftRightRounded(-exponent);
  return scaled.Chunks(chunks);
}

// Decimal digits of n; 1 for zero.
[[gnu::always_inline]] inline int DigitCount(std::uint64_t n) {
  n |= 1;
  // The bit length times log10(2) is the digit count or one less.
  const int guess = (64 - std::countl_zero(n)) * 1233 >> 12;
  return guess + (n >= kPowersOfTen[guess] ? 1 : 0);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes n as exactly `count` digits (zeros in front) ending just before `end`.
[[gnu::always_inline]] inline void PutDigits(char* end, std::uint64_t n, int count) {
  for (; count >= 2; count -= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (count == 1) *--end = static_cast<char>('0' + n % 10);
}

// Writes the last `decimals` digits of n and a point before them (nothing for 0) ending just
// before `end`, takes them off n and gives where they start.
[[gnu::always_inline]] inline char* PutFraction(char* end, std::uint64_t& n, int decimals) {
  if (decimals == 0) return end;
  int left = decimals;
  for (; left >= 2; left -= 2) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (left == 1) {
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  *--end = '.';
  return end;
}

// Writes a whole number's digits, at least one, ending just before `end`; gives where they
// start.
[[gnu::always_inline]] inline char* PutWhole(char* end, std::uint64_t n) {
  while (n >= 100) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
  }
  if (n >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * n, 2);
  } else {
    *--end = static_cast<char>('0' + n);
  }
  return end;
}

}  // namespace

void Text::Grow(std::size_t count) {
  Resize(std::max(size_ + count, 2 * capacity_ + 64));
}

void Text::Resize(std::size_t capacity) {
  auto bigger = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ != 0) std::memcpy(bigger.get(), buffer_.get(), size_);
  buffer_ = std::move(bigger);
  capacity_ = capacity;
}

void Text::Put(std::string_view text, int width) {
  const std::size_t field = std::max(text.size(), width > 0 ? static_cast<std::size_t>(width) : 0);
  char* const at = Room(field);
  std::memset(at, ' ', field - text.size());
  std::memcpy(at + field - text.size(), text.data(), text.size());
  size_ += field;
}

// Each type is taken apart from its bits: sign, biased exponent and mantissa.
void Text::Fixed(float v, int width, int decimals) {
  const auto bits = std::bit_cast<std::uint32_t>(v);
  const int biased = static_cast<int>((bits >> 23) & 0xFF);
  std::uint64_t mantissa = bits & 0x7FFFFF;
  const bool negative = (bits >> 31) != 0 && (bits & 0x7FFFFFFF) != 0;
  if (biased == 0xFF) return Put(mantissa != 0 ? "Nan" : negative ? "-Inf" : "+Inf", width);
  if (biased != 0) mantissa |= 0x800000;
  PutFixed(mantissa, (biased == 0 ? 1 : biased) - 150, negative, width, decimals);
}

void Text::Fixed(double v, int width, int decimals) {
  const auto bits = std::bit_cast<std::uint64_t>(v);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  const bool negative = (bits >> 63) != 0 && (bits << 1) != 0;
  if (biased == 0x7FF) return Put(mantissa != 0 ? "Nan" : negative ? "-Inf" : "+Inf", width);
  if (biased != 0) mantissa |= std::uint64_t{1} << 52;
  PutFixed(mantissa, (biased == 0 ? 1 : biased) - 1075, negative, width, decimals);
}

// The x86 extended format: a 64-bit mantissa with its integer bit, then the sign and a 15-bit
// exponent. Any other long double goes through frexp.
constexpr bool kX87 = std::numeric_limits<long double>::digits == 64 &&
                      std::numeric_limits<long double>::max_exponent == 16384 &&
                      std::endian::native == std::endian::little;

void Text::Fixed(const long double& v, int width, int decimals) {
  if constexpr (kX87) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &v, sizeof bytes);
    std::uint64_t mantissa = 0;
    std::memcpy(&mantissa, bytes, 8);
    const int signAndExponent = bytes[8] | bytes[9] << 8;
    const int biased = signAndExponent & 0x7FFF;
    const bool negative = (signAndExponent >> 15) != 0 && mantissa != 0;
    if (biased == 0x7FFF)
      return Put((mantissa << 1) != 0 ? "Nan" : negative ? "-Inf" : "+Inf", width);
    PutFixed(mantissa, (biased == 0 ? 1 : biased) - 16383 - 63, negative, width, decimals);
  } else {
    if (!std::isfinite(v)) return Put(std::isnan(v) ? "Nan" : v < 0 ? "-Inf" : "+Inf", width);
    // The fraction lies in [0.5, 1); scaling it by 2^64 is exact and leaves an integer below
    // 2^64 whatever the width of the mantissa.
    int exponent = 0;
    const long double fraction = std::frexp(std::fabs(v), &exponent);
    PutFixed(static_cast<std::uint64_t>(fraction * 0x1p64L), exponent - 64, v < 0, width, decimals);
  }
}

void Text::PutFixed(std::uint64_t mantissa, int exponent, bool negative, int width, int decimals) {
  decimals = std::clamp(decimals, 0, kMaxDecimals);
  // A table's numbers need no more than 128 bits for the product and 64 for the result: the
  // rounding rule then runs on one wide integer, without the limbs.
  if (decimals <= kChunkDigits && exponent < 0) {
    const Wide scaled = Wide{mantissa} * kPowersOfTen[decimals];
    // One bit more than wanted: its lowest bit is the highest dropped one. Zero and the
    // smallest values drop every bit.
    const Wide halves = exponent > -129 ? scaled >> (-exponent - 1) : 0;
    const Wide rounded = (halves >> 1) + (halves & 1);
    if ((rounded >> 64) == 0) {
      const auto n = static_cast<std::uint64_t>(rounded);
      if (!PutFitting(n, decimals, negative, width)) PutNumber(&n, 1, decimals, negative, width);
      return;
    }
  }
  PutExact(mantissa, exponent, negative, width, decimals);
}

void Text::PutExact(std::uint64_t mantissa, int exponent, bool negative, int width, int decimals) {
  std::uint64_t chunks[kChunks];
  const int count = RoundedChunks(mantissa, exponent, decimals, chunks);
  PutNumber(chunks, count, decimals, negative, width);
}

void Text::Integer(long long v, int width) {
  const std::uint64_t magnitude =
      v < 0 ? 0ull - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  // A field narrower than the number is the number's own width, which the quick path takes.
  const int length = DigitCount(magnitude) + (v < 0 ? 1 : 0);
  if (!PutFitting(magnitude, 0, v < 0, std::max(width, length)))
    PutNumber(&magnitude, 1, 0, v < 0, width);
}

// The common case in a table: a number that fits its field. Then the field is exactly `width`
// wide, the blanks go in as one fixed run and the digits are written from the field's end, so
// nothing waits for the number of digits.
bool Text::PutFitting(std::uint64_t n, int decimals, bool negative, int width) {
  const int fits = width - (decimals > 0 ? 1 : 0) - (negative ? 1 : 0);  // digits that fit
  if (width > kWidestQuick || fits <= decimals ||
      n >= kPowersOfTen[fits > kChunkDigits ? kChunkDigits : fits])
    return false;
  char* const at = Room(static_cast<std::size_t>(width));
  std::memset(at, ' ', static_cast<std::size_t>(width));
  char* const point = PutFraction(at + width, n, decimals);
  char* const start = PutWhole(point, n);
  if (negative) start[-1] = '-';
  size_ += static_cast<std::size_t>(width);
  return true;
}

void Text::PutNumber(const std::uint64_t* chunks, int count, int decimals, bool negative,
                     int width) {
  const int digits =
      std::max(kChunkDigits * (count - 1) + DigitCount(chunks[count - 1]), decimals + 1);
  const std::size_t length =
      static_cast<std::size_t>(digits + (decimals > 0 ? 1 : 0) + (negative ? 1 : 0));
  const std::size_t field = std::max(length, width > 0 ? static_cast<std::size_t>(width) : 0);
  char* const at = Room(field);
  char* const end = at + field;
  if (count == 1) {
    std::uint64_t n = chunks[0];
    char* const point = PutFraction(end, n, decimals);
    PutDigits(point, n, digits - decimals);
  } else {
    // Every digit right-aligned in the field, with zeros in front up to one before the point;
    // then the whole part moves one place left to make room for the point.
    char* p = end;
    for (int i = 0; i + 1 < count; ++i, p -= kChunkDigits) PutDigits(p, chunks[i], kChunkDigits);
    const int top = DigitCount(chunks[count - 1]);
    PutDigits(p, chunks[count - 1], top);
    std::memset(end - digits, '0',
                static_cast<std::size_t>(digits - kChunkDigits * (count - 1) - top));
    if (decimals > 0) {
      std::memmove(end - digits - 1, end - digits, static_cast<std::size_t>(digits - decimals));
      end[-decimals - 1] = '.';
    }
  }
  std::memset(at, ' ', field - length);
  if (negative) at[field - length] = '-';
  size_ += field;
}

void Text::ZeroPadded(unsigned long long v, int places) {
  const int digits = DigitCount(v);
  const int field = std::max(digits, std::min(places, kChunkDigits + 1));
  char* const at = Room(static_cast<std::size_t>(field));
  std::memset(at, '0', static_cast<std::size_t>(field - digits));
  PutWhole(at + field, v);
  size_ += static_cast<std::size_t>(field);
}

void Text::Shortest(float v) {
  size_ = static_cast<std::size_t>(PutShortest(Room(kShortestRoom), v) - buffer_.get());
}
void Text::Shortest(double v) {
  size_ = static_cast<std::size_t>(PutShortest(Room(kShortestRoom), v) - buffer_.get());
}

char* PutInteger(char* at, long long v) {
  const std::uint64_t magnitude =
      v < 0 ? 0ull - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  if (v < 0) *at++ = '-';
  // A recording's integers have five digits at most, and a column keeps its count of digits
  // from row to row: a branch for each count is foretold where a count of digits first is not.
  // With it the vitals CSV of 65,535 patient-like samples was as quick as with a memo of every
  // 16-bit integer's text, which it replaced (bench/rectool_bench, BM_WriterVitalsCsv/0).
  if (magnitude < 100000) {
    auto n = static_cast<unsigned>(magnitude);
    if (n < 10) {
      *at = static_cast<char>('0' + n);
      return at + 1;
    }
    if (n < 100) {
      std::memcpy(at, kDigitPairs + 2 * n, 2);
      return at + 2;
    }
    int digits = n < 1000 ? 3 : n < 10000 ? 4 : 5;
    char* const end = at + digits;
    std::memcpy(end - 2, kDigitPairs + 2 * (n % 100), 2);
    n /= 100;
    if (digits == 3) {
      *at = static_cast<char>('0' + n);
    } else if (digits == 4) {
      std::memcpy(at, kDigitPairs + 2 * n, 2);
    } else {
      std::memcpy(at + 1, kDigitPairs + 2 * (n % 100), 2);
      *at = static_cast<char>('0' + n / 100);
    }
    return end;
  }
  char* const end = at + DigitCount(magnitude);
  PutWhole(end, magnitude);
  return end;
}

namespace {

// A double's shortest digits come from dragonbox, which finds the same digits as the standard
// library's conversion in less time, and the text around them is laid out here in the
// library's form: the inhaled drug's concentrations took 0.81x the library's time
// (bench/rectool_bench, BM_ShortestReals/1). A single's took 1.02x so (BM_ShortestReals/0), no
// gain, and singles stay with the library but where it writes a whole single past the last
// exact integer with the digits of its binary value. `exactWhole`: such a number has those
// digits, as the library has them, instead of its shortest digits and zeros.
// A whole number in fixed form: `digits` then `exponent` zeros, or with `exactWhole` past the
// type's last exact integer the digits of its exact binary value, as the library has them.
template <class Real>
char* PutFixedWhole(char* at, Real v, std::uint64_t digits, int count, int exponent,
                    bool exactWhole) {
  // Up to the last exact integer the two are the same.
  constexpr Real kLastExact =
      static_cast<Real>(std::uint64_t{1} << std::numeric_limits<Real>::digits);
  if (!exactWhole || std::fabs(v) <= kLastExact) {
    char* const end = at + count + exponent;
    PutDigits(end - exponent, digits, count);
    std::memset(end - exponent, '0', static_cast<std::size_t>(exponent));
    return end;
  }
  const auto whole = static_cast<Wide>(std::fabs(v));
  char text[40];  // 2^128 has 39 digits
  char* p = text + sizeof text;
  for (Wide n = whole; n != 0; n /= 10) *--p = static_cast<char>('0' + static_cast<int>(n % 10));
  const auto length = static_cast<std::size_t>(text + sizeof text - p);
  std::memcpy(at, p, length);
  return at + length;
}

// A number with a fraction in fixed form: "ddd.ddd", or "0.000ddd" below one.
char* PutFixedFraction(char* at, std::uint64_t digits, int count, int exponent, int scientific) {
  if (scientific >= 0) {
    char* const end = at + count + 1;
    std::uint64_t n = digits;
    char* const point = PutFraction(end, n, -exponent);  // takes the fraction's digits off n
    PutWhole(point, n);
    return end;
  }
  at[0] = '0';
  at[1] = '.';
  const auto zeros = static_cast<std::size_t>(-scientific - 1);
  std::memset(at + 2, '0', zeros);
  char* const end = at + 2 + zeros + count;
  PutDigits(end, digits, count);
  return end;
}

// "d.ddde+XX", the exponent of at least two digits.
char* PutScientific(char* at, std::uint64_t digits, int count, int scientific) {
  char* end = at + (count > 1 ? count + 1 : 1);
  std::uint64_t n = digits;
  PutFraction(end, n, count - 1);
  *at = static_cast<char>('0' + n);
  *end++ = 'e';
  *end++ = scientific < 0 ? '-' : '+';
  const int magnitude = scientific < 0 ? -scientific : scientific;
  if (magnitude >= 100) {
    *end++ = static_cast<char>('0' + magnitude / 100);
    PutDigits(end + 2, static_cast<std::uint64_t>(magnitude % 100), 2);
  } else {
    PutDigits(end + 2, static_cast<std::uint64_t>(magnitude), 2);
  }
  return end + 2;
}

template <class Real>
char* PutShortestOf(char* at, Real v, bool exactWhole) {
  if (!std::isfinite(v)) return std::to_chars(at, at + kShortestRoom, v).ptr;
  if (std::signbit(v)) *at++ = '-';
  if (v == 0) {
    *at = '0';
    return at + 1;
  }
  const auto decimal = jkj::dragonbox::to_decimal(v, jkj::dragonbox::policy::sign::ignore);
  const std::uint64_t digits = decimal.significand;
  const int exponent = decimal.exponent;  // the value is digits * 10^exponent
  const int count = DigitCount(digits);
  const int scientific = exponent + count - 1;  // d.ddd * 10^scientific
  // The library's form is the shorter of the two, fixed when they are as long.
  const int scientificLength =
      count + (count > 1 ? 1 : 0) + 2 + (scientific >= 100 || scientific <= -100 ? 3 : 2);
  const int fixedLength = exponent >= 0     ? count + exponent
                          : scientific >= 0 ? count + 1
                                            : count + 1 - scientific;
  if (fixedLength > scientificLength) return PutScientific(at, digits, count, scientific);
  if (exponent >= 0) return PutFixedWhole(at, v, digits, count, exponent, exactWhole);
  return PutFixedFraction(at, digits, count, exponent, scientific);
}

}  // namespace

char* PutShortest(char* at, float v) {
  // Every single past 2^24 is a whole number; below, the library's text is the shortest one.
  constexpr float kLastExact = 0x1p24f;
  if (std::fabs(v) > kLastExact && std::isfinite(v)) return PutShortestOf(at, v, false);
  return std::to_chars(at, at + kShortestRoom, v).ptr;
}
char* PutShortest(char* at, double v) {
  return PutShortestOf(at, v, true);
}

std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t point = 0;
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2, point = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, point = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, point = b & 0x07u;
  } else {
    return 0;
  }
  if (length > text.size() - at) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const auto c = static_cast<unsigned char>(text[at + k]);
    if ((c & 0xC0) != 0x80) return 0;
    point = point << 6 | (c & 0x3Fu);
  }
  if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
      (length == 4 && (point < 0x10000 || point > 0x10FFFF)))
    return 0;
  return length;
}

std::string IntegerText(long long v) {
  Text text;
  text.Integer(v, 0);
  return text.String();
}

}  // namespace recording
