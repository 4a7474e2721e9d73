// The small texts of rectool's CSV, JSON and plain-text output.
#include "rectool/text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <tuple>
#include <vector>

#include "rectool/output_names.hpp"

namespace {

std::string Real(float v) {
  rectool::Text s;
  rectool::AppendReal(s, v);
  return s.String();
}
std::string Real(double v) {
  rectool::Text s;
  rectool::AppendReal(s, v);
  return s.String();
}

TEST(RectoolText, RealsAreShortestAndReadBackToTheSameBits) {
  // A whole real keeps a point, -0 its sign; an exponent needs no point.
  for (const auto& [v, text] :
       std::vector<std::pair<float, std::string>>{{0.1f, "0.1"},
                                                  {37.0f, "37.0"},
                                                  {-3.25f, "-3.25"},
                                                  {1e30f, "1e+30"},
                                                  {-0.0f, "-0.0"},
                                                  {0.0f, "0.0"},
                                                  {16777216.0f, "16777216.0"},
                                                  {99999992.0f, "99999990.0"},
                                                  {1e-40f, "1e-40"}})
    EXPECT_EQ(Real(v), text);
  EXPECT_EQ(Real(0.1), "0.1");
  EXPECT_EQ(Real(1830.0), "1830.0");
  EXPECT_EQ(Real(-0.0), "-0.0");
  EXPECT_EQ(Real(1e300), "1e+300");
  EXPECT_EQ(Real(0.1f * 43.5), "4.350000064820051");  // a computed double keeps its digits
  for (const float v : {0.1f, 1.0f / 3.0f, 7.40f, 123456.7f, 1e-40f,
                        std::numeric_limits<float>::max(), std::nextafter(0.05f, 1.0f)}) {
    const std::string text = Real(v);
    float back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    // The very bits must come back, not merely an equal value.
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
  }
}

TEST(RectoolText, NotFiniteRealsHaveOneTextEach) {
  EXPECT_EQ(Real(std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(Real(-std::numeric_limits<float>::quiet_NaN()), "nan");
  EXPECT_EQ(Real(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(Real(-std::numeric_limits<float>::infinity()), "-inf");
}

// The decimal path must give exactly the text of the search for the shortest digits, or stand
// aside: checked on decimals of every length and place count, on their neighbours, and on the
// times of a drug's grid.
TEST(RectoolText, DecimalRealsAreTheShortestTextOrNothing) {
  std::uint64_t state = 12345;
  const auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 11;
  };
  int taken = 0, tried = 0;
  const auto check = [&](double v, std::int64_t n, int decimals) {
    rectool::Text fast;
    ++tried;
    if (!rectool::AppendDecimalReal(fast, v, n, decimals)) {
      EXPECT_EQ(fast.Size(), 0u);
      return;
    }
    ++taken;
    ASSERT_EQ(fast.String(), Real(v)) << n << " / 10^" << decimals;
  };
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(next() % 15);
    std::int64_t n = static_cast<std::int64_t>(next() % 1000000000000000ull);
    for (int k = digits; k < 15; ++k) n /= 10;
    const int decimals = static_cast<int>(next() % 16);
    double power = 1;
    for (int k = 0; k < decimals; ++k) power *= 10;
    const double v = static_cast<double>(n) / power;
    check(v, n, decimals);
    check(std::nextafter(v, 1e300), n, decimals);  // never the decimal's text
    check(-v, n, decimals);
  }
  for (std::int64_t k = 0; k < 100000; ++k)
    check(static_cast<double>(k) * 7200 / 100000, 72 * k, 3);
  for (const auto& [v, n, d, text] :
       std::vector<std::tuple<double, std::int64_t, int, std::string>>{
           {0.0, 0, 3, "0.0"},
           {1830.0, 1830000, 3, "1830.0"},
           {0.012, 12, 3, "0.012"},
           {100000.0, 100000, 0, ""},
           {0.001, 1, 3, "0.001"},  // as long as "1e-03": the plain form
           {0.0001, 1, 4, ""}}) {   // "1e-04" is the shorter
    rectool::Text fast;
    EXPECT_EQ(rectool::AppendDecimalReal(fast, v, n, d), !text.empty()) << text;
    EXPECT_EQ(fast.String(), text);
  }
  EXPECT_GT(taken, tried / 3);  // the path is taken where it can be
}

// Every escape, text that is not UTF-8 (a stray continuation byte, a cut sequence, an overlong
// form, a surrogate) and plain text, against the JSON library's own dump of the same string.
TEST(RectoolText, JsonStringsAreTheLibrarysBytes) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  for (const std::string& text :
       {std::string(), std::string("plain"), std::string("say \"hi\" \\ back"), controls,
        std::string("\x7F caf\xC3\xA9 \xE2\x96\x91 \xF0\x9F\x98\x80"),
        std::string("a\x80"
                    "b"),
        std::string("cut \xE2\x96"),
        std::string("\xC0\xAF"
                    " over"),
        std::string("\xED\xA0\x80"
                    " sur"),
        std::string("\xF4\x90\x80\x80 high"), std::string("\xFF\xFE")}) {
    rectool::Text s;
    rectool::AppendJsonString(s, text);
    EXPECT_EQ(s.String(),
              nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        << text;
  }
}

TEST(RectoolText, JsonRealsAreValidJsonNumbers) {
  const auto json = [](auto v) {
    rectool::Text s;
    rectool::AppendJsonReal(s, v);
    return s.String();
  };
  EXPECT_EQ(json(72.0f), "72.0");
  EXPECT_EQ(json(-0.0), "-0.0");
  EXPECT_EQ(json(1e30f), "1e+30");
  EXPECT_EQ(json(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(json(-std::numeric_limits<double>::infinity()), "null");
}

TEST(RectoolText, ClockHasTwoPlacesForEveryPart) {
  for (const auto& [seconds, text] : std::vector<std::pair<std::uint16_t, std::string>>{
           {0, "00:00:00"}, {3725, "01:02:05"}, {36000, "10:00:00"}, {65535, "18:12:15"}}) {
    rectool::Text s;
    rectool::AppendClock(s, seconds);
    EXPECT_EQ(s.String(), text);
  }
}

TEST(RectoolText, CsvFieldsAreQuotedOnlyWhereNeeded) {
  for (const auto& [field, text] :
       std::vector<std::pair<std::string, std::string>>{{"plain", "plain"},
                                                        {"", ""},
                                                        {"a,b", "\"a,b\""},
                                                        {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                                        {"two\nlines", "\"two\nlines\""},
                                                        {"cr\r", "\"cr\r\""},
                                                        {" edge", "\" edge\""}}) {
    rectool::Text s;
    rectool::AppendCsvField(s, field);
    EXPECT_EQ(s.String(), text) << field;
  }
}

TEST(RectoolText, CodePage437BecomesUtf8) {
  EXPECT_EQ(rectool::Cp437ToUtf8("ASCII stays"), "ASCII stays");
  EXPECT_EQ(rectool::Cp437ToUtf8("\x82t\xE1"), "\xC3\xA9t\xC3\x9F");    // é t ß
  EXPECT_EQ(rectool::Cp437ToUtf8("\xB0\xF8"), "\xE2\x96\x91\xC2\xB0");  // ░ °
  EXPECT_EQ(rectool::DisplayWidth(rectool::Cp437ToUtf8("\x82\xB0x")), 3u);
}

// Control bytes are the code page's pictures, never controls, wherever they stand (the quick
// path takes eight bytes at a time, so each byte is tried at the start of a long text too).
TEST(RectoolText, ControlBytesBecomeTheCodePagesPictures) {
  const std::vector<std::pair<char, std::string>> pictures = {
      {'\x00', " "},      {'\x01', "\u263A"}, {'\x07', "\u2022"}, {'\x0A', "\u25D9"},
      {'\x0D', "\u266A"}, {'\x1B', "\u2190"}, {'\x1F', "\u25BC"}, {'\x7F', "\u2302"},
      {' ', " "},         {'~', "~"}};
  for (const auto& [byte, text] : pictures) {
    const std::string padding(9, 'x');
    EXPECT_EQ(rectool::Cp437ToUtf8(std::string(1, byte)), text) << int(byte);
    EXPECT_EQ(rectool::Cp437ToUtf8(std::string(1, byte) + padding), text + padding) << int(byte);
    EXPECT_EQ(rectool::Cp437ToUtf8(padding + std::string(1, byte)), padding + text) << int(byte);
  }
  EXPECT_EQ(rectool::ControlsAsPictures("R\x1B[2J\x82.dat"), "R\u2190[2J\x82.dat");
}

TEST(RectoolOutputNames, EveryRecordingGetsItsOwnStem) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> stems;
  };
  const std::vector<Case> cases = {
      {{"RCASE1.DAT", "rcase2.dat", "Rx.Dat", "R.dat.DAT", "RNODOT"},
       {"RCASE1", "rcase2", "Rx", "R.dat", "RNODOT"}},
      // Equal stems, and stems equal without regard to case: numbered by the names' byte order.
      {{"RCASE.dat", "RCASE.DAT"}, {"RCASE~2", "RCASE~1"}},
      {{"rcase.dat", "RCASE.DAT", "RCase.dat"}, {"rcase~3", "RCASE~1", "RCase~2"}},
      // A number that another recording's stem already has is passed over.
      {{"RA.DAT", "ra.dat", "RA~1.DAT", "ra~2.dat"}, {"RA~3", "ra~4", "RA~1", "ra~2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rectool::OutputStems(c.names), c.stems) << c.names.front();
    std::vector<std::string> reversed(c.names.rbegin(), c.names.rend());
    std::vector<std::string> stems = rectool::OutputStems(reversed);
    EXPECT_EQ(std::vector<std::string>(stems.rbegin(), stems.rend()), c.stems)
        << "the order of the listing changes nothing";
  }
}

}  // namespace
