#pragma once
// Every number the programs show or export is turned into text here, so that the digits follow
// one rule everywhere and never depend on the C library's formatting.
#include <cstddef>
#include <string>
#include <string_view>

namespace recording {

// Fixed-point text of v with `decimals` digits after the point (0..20; 0 gives no point),
// rounded to the nearest such text from v's exact binary value; an exact half goes away from
// zero (4.25L with 1 decimal -> "4.3"; 0.125 -> "0.13" with 2). A magnitude below 1 has "0"
// before the point; a value < 0 carries "-" (even if it rounds to zero: -0.001 with 2 -> "-0.00");
// negative zero is written without a sign. Any finite magnitude is written in full (1e30f with 1
// decimal -> all 31 integer digits exactly as the binary value has them). Not finite: "Nan",
// "+Inf", "-Inf".
// A decimal count outside 0..20 is taken as the nearer end of that range.
std::string FixedText(long double v, int decimals);
// Blanks in front until the text is at least `width` long; never cuts.
std::string PadLeft(std::string_view text, std::size_t width);
// FixedText right-aligned in a field of at least `width`.
std::string FixedField(long double v, int width, int decimals);
// Decimal integer, "-" when negative, right-aligned in at least `width` (0 = no alignment).
std::string IntegerField(long long v, int width);

// The same two fields appended to `out`, for tables of many lines: the same texts, without a
// string made for every number.
void AppendFixedField(std::string& out, long double v, int width, int decimals);
void AppendIntegerField(std::string& out, long long v, int width);

// The same two fields written straight into a buffer, for the longest tables; a float argument
// is taken exactly as it is. The buffer needs room for at least kFieldRoom characters, and for
// `width` when that is more. Gives the end of the field.
constexpr std::size_t kFieldRoom = 64;  // the longest float text: 39 digits, 20 decimals, a sign
char* PutFixedField(char* at, float v, int width, int decimals);
char* PutIntegerField(char* at, long long v, int width);

}  // namespace recording
