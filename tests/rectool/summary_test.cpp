// rectool summary against a reference written here: random recordings, every cell of their rows
// worked out in the test from the samples it wrote, and compared with what the command gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rectool/rectool.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

struct Result {
  int code;
  std::string out, err;
};

// The command in the working folder, its table written to a file and read back.
Result Rectool(const testsupport::WorkDir& dir, const std::vector<std::string>& words) {
  std::vector<std::string> args = {"rectool"};
  args.insert(args.end(), words.begin(), words.end());
  args.insert(args.end(), {"-o", "summary.out"});
  std::ostringstream out, err;
  const int code = rectool::Run(args, out, err);
  return {code, dir.Exists("summary.out") ? dir.Read("summary.out") : "", err.str()};
}

// What the test wrote of one recording: each sample's time and the signs the test checks.
struct Written {
  std::string file, name;
  std::vector<double> times, hr, spo2, temp;
  std::vector<std::pair<double, std::string>> events;  // the time of the sample before, text
};

// The reference: a sign's figures as a teacher would work them out by hand. Each value holds
// until the next sample, the last as long as the one before it did.
struct Figures {
  double first, min, minAt, max, maxAt, median, lowMinutes = 0, highMinutes = 0;
  int lowRuns = 0, highRuns = 0;
};

Figures Reference(const std::vector<double>& t, const std::vector<double>& v, double low,
                  double high) {
  Figures f{};
  f.first = v[0];
  f.min = f.max = v[0];
  f.minAt = f.maxAt = t[0];
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (v[i] < f.min) f.min = v[i], f.minAt = t[i];
    if (v[i] > f.max) f.max = v[i], f.maxAt = t[i];
  }
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  f.median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  int side = 0;  // of the sample before: -1 low, 1 high, 0 inside
  for (std::size_t i = 0; i < n; ++i) {
    const double holds = i + 1 < n ? t[i + 1] - t[i] : n > 1 ? t[i] - t[i - 1] : 0;
    const int now = v[i] < low ? -1 : v[i] > high ? 1 : 0;
    if (now == -1) f.lowMinutes += holds / 60;
    if (now == 1) f.highMinutes += holds / 60;
    if (now != 0 && now != side) (now == -1 ? f.lowRuns : f.highRuns)++;
    side = now;
  }
  return f;
}

// Random recordings of 2 to 60 samples, a few seconds apart, whose heart rate, saturation and
// temperature wander across the ranges' bounds, with events now and then.
std::vector<Written> WriteRandomRecordings(const testsupport::WorkDir& dir, int count) {
  std::mt19937 random(20270105);
  std::vector<Written> written;
  for (int r = 0; r < count; ++r) {
    Written w;
    w.file = "R" + std::to_string(100 + r) + ".DAT";
    w.name = "Case " + std::to_string(r);
    samples::HeaderFields header;
    header.name = w.name;
    header.incident = static_cast<std::uint8_t>(r % 14);
    header.datePart1 = static_cast<std::uint16_t>(1 + r % 12);
    header.datePart2 = static_cast<std::uint16_t>(1 + r % 28);
    header.datePart3 = 1996;
    std::string bytes = samples::RecorderHeaderBytes(header);
    const int n = std::uniform_int_distribution<int>(2, 60)(random);
    std::uint16_t time =
        static_cast<std::uint16_t>(std::uniform_int_distribution<int>(0, 30)(random));
    int hr = 80, spo2 = 95;
    for (int i = 0; i < n; ++i) {
      samples::VitalSignSample s;
      s.time = time;
      hr = std::clamp(hr + std::uniform_int_distribution<int>(-25, 25)(random), 20, 200);
      spo2 = std::clamp(spo2 + std::uniform_int_distribution<int>(-6, 6)(random), 60, 100);
      s.heartRate = static_cast<std::int16_t>(hr);
      s.o2Sat = static_cast<std::int16_t>(spo2);
      s.temperature = 35.0f + std::uniform_real_distribution<float>(0, 3)(random);
      bytes += samples::SampleRecordBytes(s);
      w.times.push_back(time);
      w.hr.push_back(hr);
      w.spo2.push_back(spo2);
      w.temp.push_back(static_cast<double>(s.temperature));
      if (std::uniform_int_distribution<int>(0, 5)(random) == 0) {
        const std::string text = i % 2 == 0 ? "Propofol 120 mg IV" : "INTUBATED, 7 tube";
        bytes += samples::EventRecordBytes(2, 0, text);
        w.events.emplace_back(time, text);
      }
      time = static_cast<std::uint16_t>(time + std::uniform_int_distribution<int>(1, 20)(random));
    }
    dir.Write("Recorder/" + w.file, bytes);
    dir.SetTime("Recorder/" + w.file, 1000000 + r);  // the list's order: newest first
    written.push_back(std::move(w));
  }
  std::reverse(written.begin(), written.end());
  return written;
}

std::optional<double> FirstEvent(const Written& w, std::string_view folded) {
  for (const auto& [time, text] : w.events) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find(folded) != std::string::npos) return time;
  }
  return std::nullopt;
}

void ExpectFigures(const nlohmann::json& row, const std::string& column, const Figures& f, bool low,
                   bool high, const std::string& file) {
  SCOPED_TRACE(file + " " + column);
  EXPECT_DOUBLE_EQ(row[column + "_first"].get<double>(), f.first);
  EXPECT_DOUBLE_EQ(row[column + "_min"].get<double>(), f.min);
  EXPECT_DOUBLE_EQ(row[column + "_min_s"].get<double>(), f.minAt);
  EXPECT_DOUBLE_EQ(row[column + "_max"].get<double>(), f.max);
  EXPECT_DOUBLE_EQ(row[column + "_max_s"].get<double>(), f.maxAt);
  EXPECT_NEAR(row[column + "_median"].get<double>(), f.median, 1e-12);
  if (low) {
    EXPECT_NEAR(row[column + "_minutes_low"].get<double>(), f.lowMinutes, 1e-9);
    EXPECT_EQ(row[column + "_episodes_low"].get<int>(), f.lowRuns);
  }
  if (high) {
    EXPECT_NEAR(row[column + "_minutes_high"].get<double>(), f.highMinutes, 1e-9);
    EXPECT_EQ(row[column + "_episodes_high"].get<int>(), f.highRuns);
  }
}

TEST(SummaryCommand, EveryCellOfRandomRecordingsIsTheReferences) {
  testsupport::WorkDir dir;
  const std::vector<Written> written = WriteRandomRecordings(dir, 25);
  const Result r =
      Rectool(dir, {"summary", "--signs", "hr,spo2,temp", "--range", "hr<50,hr>120", "--event",
                    "induction=PROPOFOL", "--event", "intubation=intubat", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json rows = nlohmann::json::parse(r.out);
  ASSERT_EQ(rows.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    const Written& w = written[i];
    const nlohmann::json& row = rows[i];
    ASSERT_EQ(row["file"], w.file);  // newest first
    EXPECT_EQ(row["name"], w.name);
    EXPECT_EQ(row["samples"], w.times.size());
    EXPECT_EQ(row["events"], w.events.size());
    EXPECT_EQ(row["duration_s"].get<double>(), w.times.back());
    EXPECT_EQ(row["status"], "complete");
    ExpectFigures(row, "hr", Reference(w.times, w.hr, 50, 120), true, true, w.file);
    ExpectFigures(row, "spo2", Reference(w.times, w.spo2, 90, NAN), true, false, w.file);
    // A single's figures are the single's own value, as its shortest text reads back.
    const Figures temp = Reference(w.times, w.temp, NAN, NAN);
    EXPECT_EQ(static_cast<float>(row["temp_min"].get<double>()), static_cast<float>(temp.min));
    EXPECT_EQ(static_cast<float>(row["temp_first"].get<double>()), static_cast<float>(temp.first));
    for (const auto& [name, text] : {std::pair<std::string, std::string>{"induction", "propofol"},
                                     {"intubation", "intubat"}}) {
      const std::optional<double> at = FirstEvent(w, text);
      if (at)
        EXPECT_EQ(row[name + "_s"].get<double>(), *at) << w.file << " " << name;
      else
        EXPECT_TRUE(row[name + "_s"].is_null()) << w.file << " " << name;
    }
    EXPECT_FALSE(row.contains("abp_mean_first"));       // only the chosen signs' figures
    EXPECT_TRUE(row.contains("abp_mean_minutes_low"));  // but every range's
  }
  // CSV: the same row for the same recordings, one line each and the heading.
  const Result csv = Rectool(dir, {"summary", "--signs", "hr"});
  ASSERT_EQ(csv.code, 0);
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 26);
  EXPECT_EQ(csv.out.substr(0, csv.out.find(',')), "file");
}

// report --out writes beside its index the table summary writes of the same recordings and
// ranges, byte for byte.
TEST(SummaryCommand, IsTheReportsIndexForASpreadsheet) {
  testsupport::WorkDir dir;
  WriteRandomRecordings(dir, 5);
  std::ostringstream out, err;
  ASSERT_EQ(rectool::Run({"rectool", "report", "--out", "pages", "--range", "spo2<94"}, out, err),
            0)
      << err.str();
  const Result summary = Rectool(dir, {"summary", "--range", "spo2<94"});
  ASSERT_EQ(summary.code, 0);
  EXPECT_EQ(dir.Read("pages/index.csv"), summary.out);
}

TEST(SummaryCommand, NamedRecordingsComeNewestFirstAndMistakesAreUsageErrors) {
  testsupport::WorkDir dir;
  const std::vector<Written> written = WriteRandomRecordings(dir, 4);
  const Result r = Rectool(dir, {"summary", written[3].file, written[0].file, "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const nlohmann::json rows = nlohmann::json::parse(r.out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["file"], written[0].file);
  EXPECT_EQ(rows[1]["file"], written[3].file);
  const struct {
    std::vector<std::string> words;
    int code;
    const char* message;
  } cases[] = {
      {{"summary", "--event", "induction"}, 2, "--event takes NAME=TEXT"},
      {{"summary", "--range", "spo2<<90"}, 2, "not a range bound"},
      {{"summary", "--signs", "hart"}, 2, "unknown vital sign 'hart'"},
      {{"summary", "R999.DAT"}, 1, "R999.DAT: no such recorder file"},
  };
  for (const auto& c : cases) {
    const Result bad = Rectool(dir, c.words);
    EXPECT_EQ(bad.code, c.code) << c.message;
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
  }
}

}  // namespace
