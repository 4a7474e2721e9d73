#include "rectool/text.hpp"

#include <iconv.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "recording/number_text.hpp"

namespace rectool {
namespace {

template <class Real>
void AppendShortest(Text& out, Real v) {
  if (std::isnan(v)) {
    out.Append("nan");  // whatever its sign and payload
    return;
  }
  char text[64];
  char* end = std::to_chars(text, text + sizeof text, v).ptr;
  // A whole value still shows it is a real, so that a column read back has one type and -0 keeps
  // its sign: "72.0", "-0.0". The infinities and the exponent forms say so already.
  if (std::isfinite(v) && std::memchr(text, '.', static_cast<std::size_t>(end - text)) == nullptr &&
      std::memchr(text, 'e', static_cast<std::size_t>(end - text)) == nullptr) {
    *end++ = '.';
    *end++ = '0';
  }
  out.Append(std::string_view(text, static_cast<std::size_t>(end - text)));
}

// The UTF-8 text of each byte 128..255, made once through iconv; a table can be read from any
// number of threads, where one iconv descriptor could not.
class Cp437Table {
 public:
  Cp437Table() {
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
      texts_[static_cast<std::size_t>(b - 128)].assign(outBytes, outPtr);
    }
    iconv_close(cd);
  }
  const std::string& operator[](unsigned char b) const { return texts_[b - 128u]; }

 private:
  std::array<std::string, 128> texts_;
};

const Cp437Table& TheCp437Table() {
  static const Cp437Table table;
  return table;
}

// Two places, "0" in front of a single digit.
void TwoPlaces(Text& out, unsigned v) {
  if (v < 10) out.Append('0');
  out.Integer(v, 0);
}

}  // namespace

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

std::string IntegerText(long long v) {
  Text text;
  text.Integer(v, 0);
  return text.String();
}

void AppendClock(Text& out, std::uint16_t seconds) {
  const unsigned hours = seconds / 3600u;
  TwoPlaces(out, hours);  // at most 18
  out.Append(':');
  TwoPlaces(out, seconds % 3600u / 60u);
  out.Append(':');
  TwoPlaces(out, seconds % 60u);
}

void AppendCsvField(Text& out, std::string_view utf8) {
  const bool quote = utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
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
  // Runs of ASCII go over as they are; most texts are nothing else, which eight bytes at a time
  // tell quickly.
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  std::size_t run = 0;
  for (; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 128) continue;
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
