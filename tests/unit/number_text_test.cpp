#include "recording/number_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/shortest_reference.hpp"

namespace {

using namespace recording;

// Formats into a fresh Text, so no earlier piece affects the result. A float or double argument
// widens to long double without changing its value, which keeps the error it already had.
std::string Fixed(long double v, int width, int decimals) {
  Text text;
  text.Fixed(v, width, decimals);
  return text.String();
}
std::string Integer(long long v, int width) {
  Text text;
  text.Integer(v, width);
  return text.String();
}

struct FixedCase {
  long double value;
  int decimals;
  const char* text;
};

// Every expected text is the exact binary value of the argument rounded by hand; float
// arguments keep their float error, which decides several of these.
const FixedCase kFixedCases[] = {
    {4.25L, 1, "4.3"},  // exact half, away from zero
    {-4.25L, 1, "-4.3"},
    {0.125, 2, "0.13"},
    {0.5, 0, "1"},
    {-0.5, 0, "-1"},
    {2.5, 0, "3"},
    {1.5, 0, "2"},
    {0.49999999999999999L, 0, "0"},
    {-3.0, 1, "-3.0"},
    {0.0, 0, "0"},
    {0.0, 3, "0.000"},
    {-0.0, 2, "0.00"},     // negative zero has no sign
    {-0.001, 2, "-0.00"},  // a negative value keeps its sign when it rounds to zero
    {35.6f, 0, "36"},
    {7.4f, 2, "7.40"},
    {123456.0, 0, "123456"},
    // 0.005f is 0.004999999888241291046142578125: just below the half at 2 decimals.
    {0.005f, 4, "0.0050"},
    {0.005f, 3, "0.005"},
    {0.005f, 2, "0.00"},
    {0.005f, 20, "0.00499999988824129105"},
    // 0.02f * 43.5 = 0.86999998055398464202880859375 exactly in long double.
    {0.02f * 43.5L, 2, "0.87"},
    {0.02f * 43.5L, 20, "0.86999998055398464203"},
    // 0.02f * 12.5 lies just below 0.25, so it does not round up to 0.3.
    {0.02f * 12.5L, 1, "0.2"},
    {0.02f * 12.5L, 20, "0.24999999441206455231"},
    {1e30f, 1, "1000000015047466219876688855040.0"},
    {3e38L, 4, "299999999999999999997937801345797980160.0000"},
    {std::ldexp(1.0L, -67), 20, "0.00000000000000000001"},  // 6.8e-21 rounds up
    {std::ldexp(1.0L, -68), 20, "0.00000000000000000000"},  // 3.4e-21 rounds down
    {std::numeric_limits<long double>::denorm_min(), 20, "0.00000000000000000000"},
    {-std::numeric_limits<long double>::denorm_min(), 1, "-0.0"},
    {99.995L, 2, "100.00"},  // carry into a new integer digit (99.995L is slightly above)
    {9.96, 1, "10.0"},
    // Out-of-range decimal counts are clamped.
    {1.25, -3, "1"},
    {0.1, 25, "0.10000000000000000555"},
    {std::numeric_limits<long double>::quiet_NaN(), 2, "Nan"},
    {std::numeric_limits<long double>::infinity(), 2, "+Inf"},
    {-std::numeric_limits<long double>::infinity(), 0, "-Inf"},
};

// Width 0 asks for no padding, so the whole text is compared.
TEST(FixedTextTest, RoundsTheExactBinaryValue) {
  for (const auto& c : kFixedCases)
    EXPECT_EQ(Fixed(c.value, 0, c.decimals), c.text)
        << "decimals " << c.decimals << ", expected " << c.text;
}

// Decimal digits of 2^k by repeated doubling: an independent check of the wide-integer path
// across many limb boundaries.
TEST(FixedTextTest, PowersOfTwoAreWrittenInFull) {
  // Holds 2^k at the start of each round and is doubled after the check. From "8", the digit gives
  // 16, so '6' is stored and 1 carried, which makes "16".
  std::string expected = "1";  // most significant digit first
  for (int k = 0; k <= 1100; ++k) {
    ASSERT_EQ(Fixed(std::ldexp(1.0L, k), 0, 0), expected) << "2^" << k;
    int carry = 0;
    for (auto it = expected.rbegin(); it != expected.rend(); ++it) {
      const int d = (*it - '0') * 2 + carry;
      *it = static_cast<char>('0' + d % 10);
      carry = d / 10;
    }
    // The carry is at most 1, since 9 * 2 + 1 is 19, so a new leading digit can only be '1'.
    if (carry != 0) expected.insert(expected.begin(), '1');
  }
}

TEST(FixedTextTest, LargestLongDoubleIsExactAndQuick) {
  const long double max = std::numeric_limits<long double>::max();
  const std::string text = Fixed(max, 0, 2);
  // 4933 digits before the point, then the point and two decimals.
  ASSERT_EQ(text.size(), 4933u + 3u);
  EXPECT_EQ(text.substr(0, 20), "11897314953572317650");
  // These last digits belong to the 80-bit extended format; a long double of another format has a
  // different largest value.
  EXPECT_EQ(text.substr(text.size() - 23), "19552086811989770240.00");
  EXPECT_EQ(Fixed(-max, 0, 0)[0], '-');
}

// The sign counts towards the width: -0.001 at width 6 gives the five characters "-0.00" and one
// blank. A text longer than its field, such as the 31 digits of 1e30f at width 5, comes out whole,
// and a negative width acts like 0.
TEST(FieldTest, AlignsRightAndNeverCuts) {
  EXPECT_EQ(Fixed(7.4f, 8, 2), "    7.40");
  EXPECT_EQ(Fixed(-0.001, 6, 2), " -0.00");
  EXPECT_EQ(Fixed(1e30f, 5, 0), "1000000015047466219876688855040");
  EXPECT_EQ(Fixed(2.5, -4, 0), "3");
  EXPECT_EQ(Fixed(0.25, 4, 2), "0.25");
  EXPECT_EQ(Fixed(std::numeric_limits<long double>::quiet_NaN(), 6, 1), "   Nan");
  EXPECT_EQ(Fixed(-std::numeric_limits<float>::infinity(), 2, 1), "-Inf");
}

TEST(TextTest, PiecesFollowOneAnother) {
  Text line;
  line.Append("ab");
  // Each width covers its own piece and not the line so far: 1.5 at width 5 adds two blanks and
  // "1.5" after "ab".
  line.Fixed(1.5, 5, 1);
  line.Integer(-7, 3);
  line.Fixed(std::numeric_limits<float>::infinity(), 5, 1);
  line.Append('|');
  line.Blanks(2);
  line.Fixed(3e38L, 0, 0);
  EXPECT_EQ(line.View(), "ab  1.5 -7 +Inf|  299999999999999999997937801345797980160");
  line.Cut(4);
  // Cutting to more than the current length changes nothing: the four characters left by the first
  // cut stay, and no blanks are added.
  line.Cut(10);
  EXPECT_EQ(line.String(), "ab  ");
  line.Clear();
  for (int i = 0; i < 1000; ++i) line.Integer(i % 10, 2);  // grows past any first capacity
  // Each of the 1000 numbers takes two characters, so the last ten characters hold the last five
  // numbers, 5 to 9.
  EXPECT_EQ(line.Size(), 2000u);
  EXPECT_EQ(line.View().substr(1990), " 5 6 7 8 9");
}

TEST(FieldTest, IntegersInAllRanges) {
  EXPECT_EQ(Integer(0, 0), "0");
  EXPECT_EQ(Integer(42, 5), "   42");
  EXPECT_EQ(Integer(-42, 5), "  -42");
  EXPECT_EQ(Integer(INT16_MIN, 6), "-32768");
  EXPECT_EQ(Integer(INT16_MIN, 4), "-32768");
  EXPECT_EQ(Integer(INT16_MAX, 7), "  32767");
  EXPECT_EQ(Integer(123456, 0), "123456");
  EXPECT_EQ(Integer(7, -3), "7");
  // The smallest value has no positive counterpart in long long, so its digits cannot be had by
  // simply negating it.
  EXPECT_EQ(Integer(std::numeric_limits<long long>::min(), 0), "-9223372036854775808");
  EXPECT_EQ(Integer(std::numeric_limits<long long>::max(), 0), "9223372036854775807");
  // Every digit count, against the standard library's integer text.
  for (const long long v :
       {0ll, 7ll, -7ll, 9ll, 10ll, -10ll, 99ll, 100ll, 32767ll, -32768ll, 99999999ll, 100000000ll,
        999999999999999999ll, 1000000000000000000ll, std::numeric_limits<long long>::max(),
        std::numeric_limits<long long>::min()})
    for (const int width : {-1, 0, 1, 2, 5, 16, 17, 30}) {
      const std::string text = std::to_string(v);
      // The sign of the width is tested before the cast, because -1 as an unsigned size would be
      // enormous. The text "-10" at width 5 gets two blanks.
      const std::size_t blanks = width > 0 && static_cast<std::size_t>(width) > text.size()
                                     ? static_cast<std::size_t>(width) - text.size()
                                     : 0;
      ASSERT_EQ(Integer(v, width), std::string(blanks, ' ') + text) << v << " " << width;
    }
}

// A field written into a row's room takes its own bytes and not one more: what lies after it
// is a neighbour's.
TEST(FieldTest, PutWritesNothingPastItsField) {
  for (const long long v : {0ll, -5ll, 10ll, -32768ll, std::numeric_limits<long long>::min()}) {
    char room[kIntegerRoom + 1];
    std::memset(room, '#', sizeof room);
    char* const end = PutInteger(room, v);
    EXPECT_EQ(std::string(room, end), std::to_string(v));
    EXPECT_TRUE(std::all_of(end, room + sizeof room, [](char c) { return c == '#'; })) << v;
  }
  for (const double v : {0.1, -2.2250738585072014e-308, 72.0, 1e300}) {
    char room[kShortestRoom + 8];
    std::memset(room, '#', sizeof room);
    char* const end = PutShortest(room, v);
    EXPECT_TRUE(std::all_of(end, room + sizeof room, [](char c) { return c == '#'; })) << v;
  }
}

TEST(FieldTest, ZerosInFrontUpToThePlaces) {
  for (const auto& [v, places, text] : std::vector<std::tuple<unsigned, int, std::string>>{
           {7, 2, "07"}, {1999, 4, "1999"}, {12345, 4, "12345"}, {0, 3, "000"}, {5, 0, "5"}}) {
    Text t;
    t.ZeroPadded(v, places);
    EXPECT_EQ(t.String(), text) << v << " " << places;
  }
}

// One rule for what is UTF-8, for the JSON strings and the pages alike.
TEST(Utf8Test, SequencesAndWhatIsNotOne) {
  for (const auto& [bytes, length] : std::vector<std::pair<std::string, std::size_t>>{
           {"a", 1},
           {"\x7F", 1},
           {"\xC3\xA9", 2},
           {"\xE2\x96\x91", 3},
           {"\xF0\x9F\x98\x80", 4},
           {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF, the last code point
           {"\x80", 0},              // a continuation on its own
           {"\xC0\xAF", 0},          // overlong
           {"\xE0\x9F\xBF", 0},      // overlong in three
           {"\xF0\x8F\xBF\xBF", 0},  // overlong in four
           {"\xED\xA0\x80", 0},      // a surrogate
           {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
           {"\xE2\x96", 0},          // cut short
           {"\xE2\x41\x41", 0},      // a continuation missing
           {"\xFF", 0}})
    EXPECT_EQ(Utf8Length(bytes, 0), length) << testing::PrintToString(bytes);
  // A sequence is read where it starts, up to the text's end.
  EXPECT_EQ(Utf8Length("ab\xC3\xA9", 2), 2u);
  EXPECT_EQ(Utf8Length("ab\xC3", 2), 0u);
}

}  // namespace

namespace {

using namespace recording;

// The reference: the value's exact decimal expansion (glibc prints every digit of a binary
// value exactly when asked for enough of them), rounded by hand, halves away from zero.
std::string ReferenceFixed(long double v, int decimals) {
  // Room for the largest 80-bit long double: 4933 digits, the point, 200 decimals and the closing
  // zero make 5135 bytes.
  char exact[6000];
  // 200 decimals lose nothing of a float, as even the smallest, 2^-149, ends at its 149th decimal.
  // The sign is dropped here and put back at the end.
  std::snprintf(exact, sizeof exact, "%.*Lf", 200, std::fabs(v));
  std::string digits(exact);
  const std::size_t point = digits.find('.');
  std::string whole = digits.substr(0, point);
  std::string fraction = digits.substr(point + 1);
  // The digits are joined without the point, so that a carry can run from the decimals into the
  // whole part.
  std::string kept = whole + fraction.substr(0, static_cast<std::size_t>(decimals));
  // One digit decides: with halves going away from zero, a next digit of 5 or more means at least
  // half, whatever follows it.
  if (fraction[static_cast<std::size_t>(decimals)] >= '5') {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9')
      kept[static_cast<std::size_t>(i--)] = '0';
    // Only nines were kept, so a digit is added in front. For 99.995f at 2 decimals, "9999"
    // becomes "0000" and then "10000", which is split into "100.00".
    if (i < 0)
      kept.insert(0, 1, '1');
    else
      ++kept[static_cast<std::size_t>(i)];
  }
  // Split by counting from the right, because a carry may have made the whole part one digit
  // longer.
  std::string text = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0) {
    text += '.';
    text += kept.substr(kept.size() - static_cast<std::size_t>(decimals));
  }
  // The sign follows the value and not the rounded digits: -0.001 at 2 decimals gives "-0.00",
  // while negative zero is not below zero and gets none.
  return (v < 0 ? "-" : "") + text;
}

std::string ReferenceField(long double v, int width, int decimals) {
  // Applies the same limits as the table above expects, where -3 decimals act as 0 and 25 as 20.
  // ReferenceFixed uses the count as an index and a length, so it must not be negative.
  const std::string text = ReferenceFixed(v, std::clamp(decimals, 0, 20));
  const std::size_t blanks = width > 0 && static_cast<std::size_t>(width) > text.size()
                                 ? static_cast<std::size_t>(width) - text.size()
                                 : 0;
  return std::string(blanks, ' ') + text;
}

TEST(FixedTextReference, FloatsAtTheEdgesAgreeWithTheExactExpansion) {
  const float special[] = {0.0f,
                           -0.0f,
                           -0.001f,
                           0.005f,
                           4.25f,
                           -4.25f,
                           99.995f,
                           1e30f,
                           -std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::min(),
                           std::numeric_limits<float>::denorm_min(),
                           -std::numeric_limits<float>::denorm_min(),
                           16777215.0f,
                           1099511627776.0f};
  // The decimal counts run one past either limit, -1 and 21, to cover the clamping as well.
  for (const float v : special)
    for (int decimals = -1; decimals <= 21; ++decimals)
      for (const int width : {-2, 0, 3, 8, 16, 17, 40})
        ASSERT_EQ(Fixed(v, width, decimals), ReferenceField(v, width, decimals))
            << v << " " << width << " " << decimals;

  // Floats at and next to every decimal half in the range the tables use.
  for (int n = -20000; n <= 20000; ++n) {
    for (int decimals = 0; decimals <= 4; ++decimals) {
      // With n = 42 and one decimal this is 4.25, a true half. With n = 0 and two decimals it is
      // 0.005f, which already lies just below the half, so the reference has to decide from the
      // exact value.
      const float half = static_cast<float>((n + 0.5L) / std::pow(10.0L, decimals));
      for (const float v : {half, std::nextafter(half, 0.0f), std::nextafter(half, 1e9f)})
        ASSERT_EQ(Fixed(v, 6, decimals), ReferenceField(v, 6, decimals)) << v << " " << decimals;
    }
  }

  // Any float at any decimal count.
  std::mt19937 random(7);
  // Drawing bit patterns instead of values spreads the floats over all exponents, tiny and huge
  // ones included.
  std::uniform_int_distribution<std::uint32_t> floatBits;
  std::uniform_int_distribution<int> decimalsOf(0, 20);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t bits = floatBits(random);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    // Some patterns are infinities or NaNs, which the reference cannot handle, as it expects
    // digits and a point.
    if (!std::isfinite(v)) continue;
    const int decimals = decimalsOf(random);
    ASSERT_EQ(Fixed(v, 10, decimals), ReferenceField(v, 10, decimals)) << v << " " << decimals;
  }
}

TEST(FixedTextReference, RandomFloatsAndDoublesAgreeWithTheExactExpansion) {
  std::mt19937_64 random(20261222);
  std::uniform_int_distribution<std::uint32_t> floatBits;
  std::uniform_int_distribution<int> decimalsOf(0, 6);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    float f;
    const std::uint32_t bits = floatBits(random);
    std::memcpy(&f, &bits, sizeof f);
    // Keeps magnitudes up to 1e30; skipped patterns are not counted as checked.
    if (!std::isfinite(f) || std::fabs(f) > 1e30f) continue;
    const int decimals = decimalsOf(random);
    ASSERT_EQ(Fixed(f, 12, decimals), ReferenceField(f, 12, decimals)) << f << " " << decimals;
    ++checked;
  }
  // Values with a decimal half right at the rounding place, and their neighbours.
  for (int n = -2000; n <= 2000; ++n) {
    for (int decimals = 0; decimals <= 3; ++decimals) {
      const long double half = (n + 0.5L) / std::pow(10.0L, decimals);
      for (long double v : {half, std::nextafter(half, 0.0L), std::nextafter(half, 1e9L)}) {
        // Both sides get this same double, so any rounding in the conversion affects them alike.
        // For 1.25 the half is exact and gives "1.3" at one decimal; 0.15 as a double lies just
        // below its half and gives "0.1".
        const double d = static_cast<double>(v);
        ASSERT_EQ(Fixed(d, 0, decimals), ReferenceFixed(d, decimals)) << d << " " << decimals;
        ++checked;
      }
    }
  }
  // The loop over halves alone makes 4001 * 4 * 3 = 48012 comparisons, so the bound holds however
  // many random floats were skipped.
  EXPECT_GT(checked, 40000);
}

}  // namespace

namespace {

using namespace recording;

using testsupport::LibraryShortest;

template <class Real>
void ExpectShortestAsTheLibrary(Real v) {
  char mine[kShortestRoom];
  const std::string_view made(mine, static_cast<std::size_t>(PutShortest(mine, v) - mine));
  ASSERT_EQ(made, LibraryShortest(v)) << std::hexfloat << v;
}

TEST(ShortestTextTest, SinglesAreConvertedAsSingles) {
  EXPECT_EQ(LibraryShortest(std::bit_cast<float>(0x4cbebc1fu)), "99999990");
  EXPECT_EQ(LibraryShortest(-123456789.0f), "-123456790");
  EXPECT_EQ(LibraryShortest(1e8f), "1e+08");
  EXPECT_EQ(LibraryShortest(16777216.0f), "16777216");
  EXPECT_EQ(LibraryShortest(99999992.0), "99999992");  // a double keeps its binary digits
}

// Both ends of every binary exponent's mantissas and their neighbours, the subnormals, every
// power of ten and its neighbours, and whole numbers around the last exact integer, where the
// form, the digit count or the exponent's width changes.
template <class Real, class Bits>
void ExpectEveryEdge() {
  constexpr int kMantissa = std::numeric_limits<Real>::digits - 1;
  constexpr int kExponents = sizeof(Real) == 4 ? 0xFF : 0x7FF;
  const Bits top = (Bits{1} << kMantissa) - 1;
  for (Bits biased = 0; biased < static_cast<Bits>(kExponents); ++biased)
    for (const Bits mantissa : {Bits{0}, Bits{1}, Bits{2}, Bits{3}, top / 2, top - 1, top})
      for (const Bits sign : {Bits{0}, Bits{1}}) {
        const Bits bits = sign << (sizeof(Bits) * 8 - 1) | biased << kMantissa | mantissa;
        ExpectShortestAsTheLibrary(std::bit_cast<Real>(bits));
      }
  for (int p = std::numeric_limits<Real>::min_exponent10 - 8;
       p <= std::numeric_limits<Real>::max_exponent10; ++p) {
    const Real ten = static_cast<Real>(std::pow(10.0L, p));
    ExpectShortestAsTheLibrary(ten);
    ExpectShortestAsTheLibrary(std::nextafter(ten, Real{0}));
    ExpectShortestAsTheLibrary(std::nextafter(ten, std::numeric_limits<Real>::infinity()));
  }
  const Real lastExact = std::ldexp(Real{1}, std::numeric_limits<Real>::digits);
  Real whole = lastExact - 64, step = 1;
  for (int i = 0; i < 80; ++i) {
    ExpectShortestAsTheLibrary(std::nearbyint(whole));
    whole += step;
    step *= Real{1.3};
  }
  for (const Real v :
       {Real{0}, -Real{0}, std::numeric_limits<Real>::infinity(),
        -std::numeric_limits<Real>::infinity(), std::numeric_limits<Real>::quiet_NaN()})
    ExpectShortestAsTheLibrary(v);
}

TEST(ShortestTextTest, EveryExponentsEdgesAsTheLibraryHasThem) {
  ExpectEveryEdge<float, std::uint32_t>();
  ExpectEveryEdge<double, std::uint64_t>();
}

// Any bits, and values such as a recording holds: a few decimal places, nearly all distinct.
TEST(ShortestTextTest, RandomRealsAsTheLibraryHasThem) {
  std::mt19937_64 random(20270104);
  for (int i = 0; i < 1000000; ++i) {
    const std::uint64_t bits = random();
    ExpectShortestAsTheLibrary(std::bit_cast<double>(bits));
    ExpectShortestAsTheLibrary(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    const double decimal = static_cast<double>(bits % 10000000) / 1000.0;
    ExpectShortestAsTheLibrary(decimal);
    ExpectShortestAsTheLibrary(static_cast<float>(decimal));
  }
}

}  // namespace
