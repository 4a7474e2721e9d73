#include "rectool/text.hpp"

#include <iconv.h>

#include <array>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "recording/number_text.hpp"

namespace rectool {
namespace {

// The texts are a dozen characters: a plain loop is quicker than a library search.
bool HasPointOrExponent(const char* p, const char* end) {
  for (; p != end; ++p)
    if (*p == '.' || *p == 'e') return true;
  return false;
}

template <class Real>
char* PutRealText(char* at, Real v) {
  if (std::isnan(v)) {
    std::memcpy(at, "nan", 3);  // whatever its sign and payload
    return at + 3;
  }
  char* end = recording::PutShortest(at, v);
  // A whole value still shows it is a real, so that a column read back has one type and -0 keeps
  // its sign: "72.0", "-0.0". The infinities and the exponent forms say so already.
  if (std::isfinite(v) && !HasPointOrExponent(at, end)) {
    *end++ = '.';
    *end++ = '0';
  }
  return end;
}

template <class Real>
void AppendShortest(Text& out, Real v) {
  out.Close(PutRealText(out.Open(kRealRoom), v));
}

// The PC shows the control bytes as pictures, not as controls: 1 to 31 and 127 are the
// graphic characters of its code page (iconv gives them as the controls they are in ASCII), and
// 0 a blank. Writing them so keeps a recording's texts from putting line breaks or terminal
// escapes into the output.
constexpr std::array<char32_t, 32> kControlPictures = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
constexpr char32_t kHousePicture = U'\u2302';  // byte 127

// The control bytes' pictures as UTF-8, made once at compile time: a message shows them with no
// room to take, where the code page's table is made on first use.
struct Picture {
  std::array<char, 3> bytes{};
  std::size_t size = 0;
};

constexpr Picture PictureOf(char32_t c) {
  Picture p;
  if (c < 0x80) {
    p.bytes[0] = static_cast<char>(c);
    p.size = 1;
  } else if (c < 0x800) {
    p.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    p.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    p.size = 2;
  } else {
    p.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    p.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    p.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    p.size = 3;
  }
  return p;
}

constexpr std::array<Picture, 32> ControlPictures() {
  std::array<Picture, 32> pictures{};
  for (std::size_t b = 0; b < pictures.size(); ++b) pictures[b] = PictureOf(kControlPictures[b]);
  return pictures;
}

constexpr std::array<Picture, 32> kControlUtf8 = ControlPictures();
constexpr Picture kHouseUtf8 = PictureOf(kHousePicture);

std::string Utf8(char32_t c) {
  std::string text;
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// The UTF-8 text of each byte that is not printable ASCII: the pictures above, and 128..255
// made once through iconv. A table can be read from any number of threads, where one iconv
// descriptor could not.
class Cp437Table {
 public:
  Cp437Table() {
    for (std::size_t b = 0; b < kControlPictures.size(); ++b) texts_[b] = Utf8(kControlPictures[b]);
    texts_[127] = Utf8(kHousePicture);
    iconv_t cd = iconv_open("UTF-8", "CP437");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("code page 437 is not available from iconv");
    for (int b = 128; b < 256; ++b) {
      char in = static_cast<char>(b);
      char outBytes[8];
      char* inPtr = &in;
      char* outPtr = outBytes;
      std::size_t inLeft = 1, outLeft = sizeof outBytes;
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) {
        iconv_close(cd);
        throw std::runtime_error("iconv cannot convert a byte of code page 437");
      }
      texts_[static_cast<std::size_t>(b)].assign(outBytes, outPtr);
    }
    iconv_close(cd);
  }
  const std::string& operator[](unsigned char b) const { return texts_[b]; }

 private:
  std::array<std::string, 256> texts_;  // empty for printable ASCII, which stays as it is
};

// A byte that is not printable ASCII: a control, 127 or 128..255.
bool NotPlain(unsigned char b) {
  return b < 0x20 || b >= 0x7F;
}

const Cp437Table& TheCp437Table() {
  static const Cp437Table table;
  return table;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two places, "0" in front of a single digit; v < 100.
char* TwoPlaces(char* at, unsigned v) {
  std::memcpy(at, kDigitPairs + 2 * v, 2);
  return at + 2;
}

}  // namespace

char* PutReal(char* at, float v) {
  return PutRealText(at, v);
}
char* PutReal(char* at, double v) {
  return PutRealText(at, v);
}

void AppendReal(Text& out, float v) {
  AppendShortest(out, v);
}
void AppendReal(Text& out, double v) {
  AppendShortest(out, v);
}

void AppendJsonReal(Text& out, float v) {
  if (std::isfinite(v))
    AppendShortest(out, v);
  else
    out.Append("null");
}
void AppendJsonReal(Text& out, double v) {
  if (std::isfinite(v))
    AppendShortest(out, v);
  else
    out.Append("null");
}

namespace {

constexpr std::int64_t kPowersOfTen[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000};
constexpr int kMostDecimalDigits = 15;  // any decimal of 15 digits is told apart by its double

int DigitCount(std::int64_t n) {
  int count = 1;
  while (count < kMostDecimalDigits + 1 && n >= kPowersOfTen[count]) ++count;
  return count;
}

}  // namespace

bool AppendDecimalReal(Text& out, double v, std::int64_t n, int decimals) {
  if (n < 0 || n >= kPowersOfTen[kMostDecimalDigits] || decimals < 0 ||
      decimals > kMostDecimalDigits)
    return false;
  // Both are exact doubles and the division is rounded correctly, so this is the double nearest
  // to the decimal; as no other decimal of at most 15 digits has that double, the decimal's own
  // digits are the shortest that read back to it.
  const double nearest = static_cast<double>(n) / static_cast<double>(kPowersOfTen[decimals]);
  if (std::memcmp(&nearest, &v, sizeof v) != 0) return false;
  while (decimals > 0 && n % 10 == 0) {
    n /= 10;
    --decimals;
  }
  const std::int64_t whole = n / kPowersOfTen[decimals];
  const std::int64_t fraction = n % kPowersOfTen[decimals];
  // The exponent form where it is shorter, as AppendReal chooses ("1e+05" for 100000).
  if (n != 0) {
    int significant = DigitCount(n), trailing = 0;
    for (std::int64_t m = n; m % 10 == 0; m /= 10) ++trailing;
    significant -= trailing;
    const int scientific = significant + (significant > 1 ? 1 : 0) + 4;  // "e+NN": |exp| < 16
    const int fixed = DigitCount(whole) + (decimals > 0 ? 1 + decimals : 0);
    if (fixed > scientific) return false;
  }
  out.Integer(whole, 0);
  out.Append('.');
  if (decimals == 0) {
    out.Append('0');
  } else {
    const int digits = DigitCount(fraction);
    for (int i = digits; i < decimals; ++i) out.Append('0');
    out.Integer(fraction, 0);
  }
  return true;
}

namespace {

// Whether the bytes are UTF-8 as a JSON writer takes it.
bool IsUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = recording::Utf8Length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

void AppendJsonString(Text& out, std::string_view utf8) {
  if (!IsUtf8(utf8)) {
    // Rare (a host file name in another encoding): the library's own rule for what to replace.
    out.Append(nlohmann::json(std::string(utf8))
                   .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return;
  }
  out.Append('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.Append(utf8.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out.Append("\\\"");
        break;
      case '\\':
        out.Append("\\\\");
        break;
      case '\b':
        out.Append("\\b");
        break;
      case '\f':
        out.Append("\\f");
        break;
      case '\n':
        out.Append("\\n");
        break;
      case '\r':
        out.Append("\\r");
        break;
      case '\t':
        out.Append("\\t");
        break;
      default: {
        constexpr char kHex[] = "0123456789abcdef";
        out.Append("\\u00");
        out.Append(kHex[c >> 4]);
        out.Append(kHex[c & 0xF]);
      }
    }
  }
  out.Append(utf8.substr(run));
  out.Append('"');
}

char* PutClock(char* at, std::uint16_t seconds) {
  at = TwoPlaces(at, seconds / 3600u);  // at most 18
  *at++ = ':';
  at = TwoPlaces(at, seconds % 3600u / 60u);
  *at++ = ':';
  return TwoPlaces(at, seconds % 60u);
}

void AppendClock(Text& out, std::uint16_t seconds) {
  out.Close(PutClock(out.Open(kClockLength), seconds));
}

void AppendCsvField(Text& out, std::string_view utf8) {
  // One pass over the bytes: a search for a set of characters calls a library search for each
  // byte. The events CSV went from 4.2-5.0x a plain write of its bytes to 2.2-2.3x so
  // (bench/rectool_bench, BM_WriterEventsCsv/3).
  bool quote = !utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' ');
  for (std::size_t i = 0; i < utf8.size() && !quote; ++i) {
    const char c = utf8[i];
    quote = c == ',' || c == '"' || c == '\r' || c == '\n';
  }
  if (!quote) {
    out.Append(utf8);
    return;
  }
  out.Append('"');
  for (char c : utf8) {
    if (c == '"') out.Append('"');
    out.Append(c);
  }
  out.Append('"');
}

void AppendCp437AsUtf8(Text& out, std::string_view bytes) {
  // Runs of printable ASCII go over as they are; most texts are nothing else, which eight bytes
  // at a time tell quickly: a byte of 128 or more, one below 32 or one of 127 sets its top bit
  // in `odd`.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kTops = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    const std::uint64_t low = word & ~kTops;  // each byte's low seven bits
    const std::uint64_t below32 = ~(low + (0x80 - 0x20) * kOnes);
    const std::uint64_t is127 = low + kOnes;  // only 0x7F carries into the top bit
    const std::uint64_t odd = (word | below32 | is127) & kTops;
    if (odd != 0) break;
  }
  std::size_t run = 0;
  for (; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (!NotPlain(b)) continue;
    out.Append(bytes.substr(run, i - run));
    out.Append(TheCp437Table()[b]);
    run = i + 1;
  }
  out.Append(bytes.substr(run));
}

std::string Cp437ToUtf8(std::string_view bytes) {
  Text out;
  AppendCp437AsUtf8(out, bytes);
  return out.String();
}

std::string_view ControlPicture(unsigned char b) noexcept {
  const Picture* p = b < kControlUtf8.size() ? &kControlUtf8[b] : b == 0x7F ? &kHouseUtf8 : nullptr;
  return p == nullptr ? std::string_view() : std::string_view(p->bytes.data(), p->size);
}

std::string ControlsAsPictures(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (char c : name) {
    const std::string_view picture = ControlPicture(static_cast<unsigned char>(c));
    if (picture.empty())
      shown += c;
    else
      shown += picture;
  }
  return shown;
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

void AppendPadded(std::string& out, std::string_view utf8, std::size_t width) {
  out += utf8;
  for (std::size_t w = DisplayWidth(utf8); w < width; ++w) out += ' ';
}

}  // namespace rectool
