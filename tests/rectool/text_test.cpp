// The small texts of rectool's CSV, JSON and plain-text output.
#include "rectool/text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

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

}  // namespace
