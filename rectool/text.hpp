#pragma once
// The small texts rectool's CSV, JSON and plain-text output are made of: full-precision reals,
// clock times, CSV fields, and the PC's code page 437 turned into UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "recording/number_text.hpp"

namespace rectool {

// Everything is appended to a number Text, the one place number texts are made; integers go
// in through its own Integer.
using recording::Text;

// The shortest text that reads back to exactly the same value (a single as a single), always
// with a point or an exponent ("72.0", "-0.0", "1e+30"); "nan" for every NaN, "inf" and "-inf"
// for the infinities.
void AppendReal(Text& out, float v);
void AppendReal(Text& out, double v);
// The same written at `at`, which has kRealRoom bytes of room; gives the text's end.
inline constexpr std::size_t kRealRoom = recording::kShortestRoom + 2;
char* PutReal(char* at, float v);
char* PutReal(char* at, double v);
// The same as a JSON number: a finite real as above ("72.0" reads back as a real in every JSON
// reader that tells the two apart, and keeps -0), `null` for NaN and the infinities, which JSON
// cannot hold.
void AppendJsonReal(Text& out, float v);
void AppendJsonReal(Text& out, double v);
// AppendReal's text of v, made from the integer n where v is the double nearest to
// n / 10^decimals (0 <= n < 10^15, decimals <= 15), with no search for digits; false, and
// nothing appended, where it is not or where the exponent form is the shorter.
bool AppendDecimalReal(Text& out, double v, std::int64_t n, int decimals);
// A JSON string of UTF-8 text, quoted, escaped as nlohmann::json's dump does it without
// ensure_ascii; bytes that are not UTF-8 come out as U+FFFD, as its `replace` handler has them.
void AppendJsonString(Text& out, std::string_view utf8);
using recording::IntegerText;
// "hh:mm:ss", hours with two places: 65535 s is "18:12:15".
inline constexpr std::size_t kClockLength = 8;
void AppendClock(Text& out, std::uint16_t seconds);
char* PutClock(char* at, std::uint16_t seconds);
// A CSV field of UTF-8 text, quoted when it holds a comma, a quote, a line end or a blank at an
// edge (quotes doubled inside).
void AppendCsvField(Text& out, std::string_view utf8);

// Bytes of the PC's code page 437 as UTF-8, as its screen shows them: printable ASCII stays as
// it is, the control bytes 1 to 31 and 127 become the code page's pictures (U+263A ... U+2302)
// and byte 0 a blank. Safe from any thread.
void AppendCp437AsUtf8(Text& out, std::string_view bytes);
std::string Cp437ToUtf8(std::string_view bytes);
// A host name as a text: its control bytes as the same pictures, everything else as it is, so
// that a file's name can neither obey nor break the output it is shown in.
std::string ControlsAsPictures(std::string_view name);
// The picture of one control byte (0 to 31, 127) as UTF-8; empty for every other byte. Takes no
// room, for showing a message where memory may have run out.
std::string_view ControlPicture(unsigned char b) noexcept;
// How many characters a UTF-8 text shows as, for lining up columns.
std::size_t DisplayWidth(std::string_view utf8);
// The text, then blanks up to `width` characters.
void AppendPadded(std::string& out, std::string_view utf8, std::size_t width);

}  // namespace rectool
