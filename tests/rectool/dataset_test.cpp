// rectool dataset on small hand-made recordings, with the rows it must give written out, and on
// every sample recording against rectool's own vitals and drug; rectool signs.
#include "rectool/dataset.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/alloc.hpp"
#include "recording/recording_list.hpp"
#include "rectool/options.hpp"
#include "rectool/rectool.hpp"
#include "tests/support/rectool_run.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using testsupport::WorkDir;

using Result = testsupport::RectoolResult;

// rectool dataset with `args`; what it writes with -o out.csv comes back in `out`.
Result Dataset(std::vector<std::string> args) {
  // The command goes in front and the output file at the end, so the tests list just the options
  // they are about.
  args.insert(args.begin(), "dataset");
  args.insert(args.end(), {"-o", "out.csv"});
  Result r = testsupport::RunRectool(std::move(args));
  // What went to standard output is dropped, so that out holds the file's bytes or nothing. A run
  // that stops before writing leaves it empty.
  r.out.clear();
  if (std::ifstream file("out.csv", std::ios::binary); file) {
    std::ostringstream bytes;
    bytes << file.rdbuf();
    r.out = bytes.str();
  }
  // Several tests call this more than once. A file left behind would be taken for the output of a
  // later run that wrote none.
  std::remove("out.csv");
  return r;
}

// The two reals are there for their printed form: 4.0 must keep its decimal and -0.0 its sign,
// while the integer signs print without a point. Signs not set here keep the sample's defaults.
samples::VitalSignSample At(std::uint16_t time, std::int16_t heartRate) {
  samples::VitalSignSample s;
  s.time = time;
  s.heartRate = heartRate;
  s.cardiacOutput = 4.0f;  // a whole real
  s.temperature = -0.0f;
  return s;
}

// RA.DAT: samples at 0, 10 and 25 s with events before the first, after the second and after
// the third; propofol sampled at 5, 15, 25 and 35 s. RB.DAT, older: two samples, no drug file.
class DatasetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetHost();
    samples::HeaderFields a;
    a.name = "Case A, \"first\"";
    a.incident = 3;
    a.datePart1 = 3, a.datePart2 = 14, a.datePart3 = 1994;
    // Events carry no time of their own here; their place among the samples decides it. The first
    // stands before any sample and gets the first sample's time, 0 s. The two after the second
    // sample share 10 s, and the last gets 25 s. Moving a record in this sum changes the expected
    // rows of several tests.
    dir.Write(
        "Recorder/RA.DAT",
        samples::RecorderHeaderBytes(a) + samples::EventRecordBytes(2, 0, "Start intubation") +
            samples::SampleRecordBytes(At(0, 70)) + samples::SampleRecordBytes(At(10, 80)) +
            samples::EventRecordBytes(2, 0, "Intubated") +
            samples::EventRecordBytes(2, 0, "Tube taped") + samples::SampleRecordBytes(At(25, 90)) +
            samples::EventRecordBytes(2, 1, "INTUBATION checked"));
    // Each pair is the plasma and then the effect site concentration of drug 11, propofol, with
    // the first pair at 5 s and the others 10 s apart. The values don't rise evenly, so a wrong
    // neighbour in the interpolation shows.
    dir.Write("Recorder/DA.DAT",
              samples::DrugFileBytes(45, {{11, 5, {{1, 0.5f}, {2, 1}, {4, 1.5f}, {8, 2}}}}));
    samples::HeaderFields b;
    b.name = "Case B";
    // With 13 in the month's place the date can't be put in year-month-day form, and the rows show
    // its parts as they stand: 13/1/1994.
    b.datePart1 = 13;  // no month
    dir.Write("Recorder/RB.DAT", samples::RecorderHeaderBytes(b) +
                                     samples::SampleRecordBytes(At(0, 60)) +
                                     samples::SampleRecordBytes(At(7, 61)));
    // The list is ordered by file time, so these two calls put RA.DAT first however fast the files
    // were written.
    dir.SetTime("Recorder/RB.DAT", 1000);
    dir.SetTime("Recorder/RA.DAT", 2000);
  }

  WorkDir dir;
};

TEST_F(DatasetTest, GridHoldsTheSignsAndInterpolatesTheDrugs) {
  // Every 5 s from each recording's first sample to its last; the sign of the sample at or before,
  // propofol exact at its samples, on the straight line between them, empty outside them and in
  // a recording without it. Recordings in the list's order, newest first.
  const Result r = Dataset({"--signs", "hr,co,temp", "--interval", "5"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "file,name,date,incident,time_s,clock,hr,co,temp,propofol_plasma,propofol_effect\n"
            "RA.DAT,\"Case A, \"\"first\"\"\",1994-03-14,3,0,00:00:00,70,4.0,-0.0,,\n"
            "RA.DAT,\"Case A, \"\"first\"\"\",1994-03-14,3,5,00:00:05,70,4.0,-0.0,1.0,0.5\n"
            "RA.DAT,\"Case A, \"\"first\"\"\",1994-03-14,3,10,00:00:10,80,4.0,-0.0,1.5,0.75\n"
            "RA.DAT,\"Case A, \"\"first\"\"\",1994-03-14,3,15,00:00:15,80,4.0,-0.0,2.0,1.0\n"
            "RA.DAT,\"Case A, \"\"first\"\"\",1994-03-14,3,20,00:00:20,80,4.0,-0.0,3.0,1.25\n"
            "RA.DAT,\"Case A, \"\"first\"\"\",1994-03-14,3,25,00:00:25,90,4.0,-0.0,4.0,1.5\n"
            "RB.DAT,Case B,13/1/1994,0,0,00:00:00,60,4.0,-0.0,,\n"
            "RB.DAT,Case B,13/1/1994,0,5,00:00:05,60,4.0,-0.0,,\n");

  // A grid that is not whole seconds has real times; the clock is the whole second.
  EXPECT_EQ(Dataset({"RB.DAT", "--signs", "hr", "--drugs", "none", "--interval", "2.5"}).out,
            "file,name,date,incident,time_s,clock,hr\n"
            "RB.DAT,Case B,13/1/1994,0,0.0,00:00:00,60\n"
            "RB.DAT,Case B,13/1/1994,0,2.5,00:00:02,60\n"
            "RB.DAT,Case B,13/1/1994,0,5.0,00:00:05,60\n");
}

TEST_F(DatasetTest, WindowsKeepTheirEdges) {
  // Without --interval there is one row per sample, so the rows come from 0, 10 and 25 s. Both
  // ends of a window belong to it: from 10 to 25 keeps both samples, while 10.5 and 9.999 just
  // miss the one at 10 s. A window past the last sample gives the header alone, and that is still
  // a success.
  const std::string head = "file,name,date,incident,time_s,clock,hr\n";
  const std::string a = "RA.DAT,\"Case A, \"\"first\"\"\",1994-03-14,3,";
  struct Case {
    std::vector<std::string> window;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {{"--from", "10", "--to", "0:00:25"}, a + "10,00:00:10,80\n" + a + "25,00:00:25,90\n"},
      {{"--from", "10.5"}, a + "25,00:00:25,90\n"},
      {{"--to", "9.999"}, a + "0,00:00:00,70\n"},
      {{"--from", "0:00:26"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"RA.DAT", "--signs", "hr", "--drugs", "none"};
    // The window is appended to fixed options that leave one sign column and no drugs, so the rows
    // differ in nothing but the times chosen.
    args.insert(args.end(), c.window.begin(), c.window.end());
    const Result r = Dataset(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, head + c.rows) << c.window[1];
  }
}

TEST_F(DatasetTest, AroundEveryMatchingEventARowOnceForEach) {
  // "intubat" in any case: the event before the first sample (at 0 s, the first sample's time),
  // the one after the 10 s sample and the one after the 25 s sample. Their windows overlap.
  const Result r = Dataset({"RA.DAT", "--signs", "hr", "--drugs", "none", "--interval", "5",
                            "--around", "INTUBAT", "--before", "10", "--after", "10"});
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string a = "RA.DAT,\"Case A, \"\"first\"\"\",1994-03-14,3,";
  const std::string start = "Start intubation,0,", intubated = "Intubated,10,",
                    checked = "INTUBATION checked,25,";
  EXPECT_EQ(r.out,
            "file,name,date,incident,time_s,clock,event,event_time_s,t_rel_s,hr\n" +  //
                a + "0,00:00:00," + start + "0,70\n" +                                //
                a + "0,00:00:00," + intubated + "-10,70\n" +                          //
                a + "5,00:00:05," + start + "5,70\n" +                                //
                a + "5,00:00:05," + intubated + "-5,70\n" +                           //
                a + "10,00:00:10," + start + "10,80\n" +                              //
                a + "10,00:00:10," + intubated + "0,80\n" +                           //
                a + "15,00:00:15," + intubated + "5,80\n" +                           //
                a + "15,00:00:15," + checked + "-10,80\n" +                           //
                a + "20,00:00:20," + intubated + "10,80\n" +                          //
                a + "20,00:00:20," + checked + "-5,80\n" +                            //
                a + "25,00:00:25," + checked + "0,90\n");
  // No event of that text: no rows.
  EXPECT_EQ(Dataset({"--signs", "hr", "--around", "extubat"}).out,
            "file,name,date,incident,time_s,clock,event,event_time_s,t_rel_s,hr,propofol_plasma,"
            "propofol_effect\n");
}

TEST_F(DatasetTest, AroundAnyOfSeveralTextsOrEachRecordingsFirst) {
  // RA.DAT's events: "Start intubation" before the first sample (0 s), "Intubated" and "Tube
  // taped" at 10 s, "INTUBATION checked" at 25 s. Two texts in other cases take the first and
  // the third; --first only the first of those.
  const std::string head = "file,name,date,incident,time_s,clock,event,event_time_s,t_rel_s,hr\n";
  const std::string a = "RA.DAT,\"Case A, \"\"first\"\"\",1994-03-14,3,";
  // A REC after --around is a REC, not a third text.
  std::vector<std::string> args = {"--signs",  "hr",      "--drugs",  "none",       "--before",
                                   "0",        "--after", "5",        "--interval", "5",
                                   "--around", "TUBE",    "--around", "start",      "RA.DAT"};
  Result r = Dataset(args);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, head + a + "0,00:00:00,Start intubation,0,0,70\n" +  //
                       a + "5,00:00:05,Start intubation,0,5,70\n" +     //
                       a + "10,00:00:10,Tube taped,10,0,80\n" +         //
                       a + "15,00:00:15,Tube taped,10,5,80\n");
  args.push_back("--first");
  r = Dataset(args);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, head + a + "0,00:00:00,Start intubation,0,0,70\n" +  //
                       a + "5,00:00:05,Start intubation,0,5,70\n");
}

TEST_F(DatasetTest, LongFormHasARowPerValueWithItsUnit) {
  // Naming abp_mean brings in the whole pressure group, so three rows come from one key. A value
  // that is missing has no row in this form: propofol starts at 5 s and is absent at 0 s, where
  // the wide table has empty cells. A sign without a unit, such as ph, ends its row with the
  // comma.
  const Result r =
      Dataset({"RA.DAT", "--signs", "hr,abp_mean,ph", "--interval", "5", "--to", "5", "--long"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "file,time_s,variable,value,unit\n"
            "RA.DAT,0,hr,70,bpm\n"
            "RA.DAT,0,abp_sys,0,mmHg\n"
            "RA.DAT,0,abp_dia,0,mmHg\n"
            "RA.DAT,0,abp_mean,0,mmHg\n"
            "RA.DAT,0,ph,0.0,\n"
            "RA.DAT,5,hr,70,bpm\n"
            "RA.DAT,5,abp_sys,0,mmHg\n"
            "RA.DAT,5,abp_dia,0,mmHg\n"
            "RA.DAT,5,abp_mean,0,mmHg\n"
            "RA.DAT,5,ph,0.0,\n"
            "RA.DAT,5,propofol_plasma,1.0,mg/cc\n"
            "RA.DAT,5,propofol_effect,0.5,mg/cc\n");
  // "tube" matches "Tube taped" but not "Intubated", which has an a after the b. A window of no
  // width keeps just the sample at the event's own time.
  const Result around = Dataset({"RA.DAT", "--signs", "hr", "--drugs", "none", "--around", "tube",
                                 "--before", "0", "--after", "0", "--long"});
  EXPECT_EQ(around.out,
            "file,time_s,event,event_time_s,t_rel_s,variable,value,unit\n"
            "RA.DAT,10,Tube taped,10,0,hr,80,bpm\n");
}

TEST_F(DatasetTest, JsonReadsBackWithItsUnits) {
  samples::VitalSignSample odd = At(30, 100);
  odd.co2Et = std::numeric_limits<float>::quiet_NaN();
  // This replaces the older recording by one with a single sample at 30 s. Writing the file gives
  // it a new time, which would move it to the front of the list, so the old time has to be set
  // again.
  dir.Write("Recorder/RB.DAT", samples::RecorderHeaderBytes({}) + samples::SampleRecordBytes(odd));
  dir.SetTime("Recorder/RB.DAT", 1000);
  const Result r = Dataset({"--signs", "hr,temp,etco2,abp", "--format", "json"});
  EXPECT_EQ(r.code, 0) << r.err;
  const nlohmann::json j = nlohmann::json::parse(r.out);
  // The signs are asked for as hr, temp, etco2, abp, but the columns keep rectool's own order,
  // with the pressures second and the temperature last among the signs. Pairing names with units
  // checks both in one comparison.
  std::vector<std::pair<std::string, std::string>> columns;
  for (const auto& c : j["columns"]) columns.emplace_back(c["name"], c["unit"]);
  EXPECT_EQ(columns,
            (std::vector<std::pair<std::string, std::string>>{{"time_s", "s"},
                                                              {"clock", ""},
                                                              {"hr", "bpm"},
                                                              {"abp_sys", "mmHg"},
                                                              {"abp_dia", "mmHg"},
                                                              {"abp_mean", "mmHg"},
                                                              {"etco2", "mmHg"},
                                                              {"temp", "deg C"},
                                                              {"propofol_plasma", "mg/cc"},
                                                              {"propofol_effect", "mg/cc"}}));
  ASSERT_EQ(j["recordings"].size(), 2u);
  const nlohmann::json& a = j["recordings"][0];
  EXPECT_EQ(a["file"], "RA.DAT");
  EXPECT_EQ(a["name"], "Case A, \"first\"");
  EXPECT_EQ(a["date"], "1994-03-14");
  EXPECT_EQ(a["incident"], 3);
  // The values are stored by column, one array entry per sample, so the arrays of a recording have
  // equal length and an index means the same row in all of them.
  EXPECT_EQ(a["values"]["time_s"], nlohmann::json::parse("[0, 10, 25]"));
  EXPECT_EQ(a["values"]["clock"], nlohmann::json::parse(R"(["00:00:00", "00:00:10", "00:00:25"])"));
  EXPECT_EQ(a["values"]["hr"], nlohmann::json::parse("[70, 80, 90]"));
  // Comparing numbers doesn't tell 70 from 70.0, so the JSON type is checked separately: integer
  // signs stay integers and reals stay reals.
  EXPECT_TRUE(a["values"]["hr"][0].is_number_integer());
  EXPECT_TRUE(a["values"]["temp"][0].is_number_float());
  // Zero and minus zero compare equal, so the sign bit is looked at directly.
  EXPECT_TRUE(std::signbit(a["values"]["temp"][0].get<double>()));
  // Null stands for a time outside the drug's samples: 0 s comes before the first at 5 s. 10 s is
  // interpolated and 25 s is a sample itself.
  EXPECT_EQ(a["values"]["propofol_plasma"], nlohmann::json::parse("[null, 1.5, 4.0]"));
  const nlohmann::json& b = j["recordings"][1];
  EXPECT_EQ(b["values"]["etco2"], nlohmann::json::parse("[null]"));  // NaN has no JSON number
  // This recording has no drug file, yet the column is there with one null for its one row, which
  // keeps the array as long as the others.
  EXPECT_EQ(b["values"]["propofol_effect"], nlohmann::json::parse("[null]"));
}

TEST_F(DatasetTest, SignsListsEveryKeyWithItsColumnsUnitAndLabel) {
  std::ostringstream out, err;
  ASSERT_EQ(rectool::Run({"rectool", "signs", "--format", "csv", "-o", "signs.csv"}, out, err), 0);
  const std::string csv = dir.Read("signs.csv");
  // The nested finds step from one line end to the next, up to the third, so the comparison takes
  // the header and the first two keys. A key with several columns lists them with semicolons,
  // which need no quoting in CSV.
  EXPECT_EQ(csv.substr(0, csv.find('\n', csv.find('\n', csv.find('\n') + 1) + 1) + 1),
            "key,columns,unit,label\n"
            "hr,hr,bpm,Heart Rate\n"
            "abp,abp_sys;abp_dia;abp_mean,mmHg,ABP\n");
  EXPECT_NE(csv.find("\nph,ph,,pH\n"), std::string::npos);
  EXPECT_NE(csv.find("\ntemp,temp,deg C,Temperature\n"), std::string::npos);
  // One header line and 20 keys; the JSON list below, which has no header, must have 20 entries.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 21);
  ASSERT_EQ(rectool::Run({"rectool", "signs", "--format", "json", "-o", "signs.json"}, out, err),
            0);
  const nlohmann::json j = nlohmann::json::parse(dir.Read("signs.json"));
  ASSERT_EQ(j.size(), 20u);
  EXPECT_EQ(j[3]["key"], "pap");
  EXPECT_EQ(j[3]["columns"], nlohmann::json::parse(R"(["pap_sys", "pap_dia", "pap_mean"])"));
  EXPECT_EQ(j[3]["unit"], "mmHg");
}

TEST_F(DatasetTest, MistakesAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--signs", "hr, abp_sistolic"},
       "unknown vital sign 'abp_sistolic' (the nearest is 'abp_sys'"},
      {{"--drugs", "propofol,aspirin"}, "unknown drug 'aspirin'"},
      {{"--interval", "0"}, "--interval takes a positive number of seconds, not '0'"},
      {{"--interval", "-1"}, "--interval"},
      {{"--interval", "1:00"}, "--interval"},
      {{"--from", "1:2:3"},
       "--from takes a time: seconds (300, 12.5), h:mm:ss or a number with a unit (90s, 5min, 1h), "
       "not '1:2:3'"},
      {{"--to", "ten"}, "--to"},
      {{"--before", "10"}, "--around"},
      {{"--first"}, "--around"},
      {{"--around", "x", "--after", "-5"}, "--after"},
      {{"--long", "--format", "json"}, "--long"},
  };
  for (const Case& c : cases) {
    const Result r = Dataset(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  const Result missing = Dataset({"RA.DAT", "RNONE.DAT", "--signs", "hr", "--drugs", "none"});
  EXPECT_EQ(missing.code, 1);
  // The message offers the nearest recorder file, as an unknown sign gets the nearest sign.
  EXPECT_EQ(missing.err, "rectool: RNONE.DAT: no such recorder file (the nearest is RA.DAT)\n");
  EXPECT_EQ(std::count(missing.out.begin(), missing.out.end(), '\n'), 4);  // RA's rows all the same
}

// A grid finer than 1 ms, or a table of more than 10^9 rows, is refused with the rows it would
// have, found before any is written; --force makes it all the same.
TEST_F(DatasetTest, ATableTooLargeIsRefusedWithItsRowCount) {
  const Result fine = Dataset({"RB.DAT", "--interval", "0.0005"});
  EXPECT_EQ(fine.code, 2);
  EXPECT_EQ(fine.err,
            "rectool: --interval finer than 0.001 s: the table would have 14001 rows; give --force "
            "to make it all the same\n");
  EXPECT_EQ(fine.out, "");
  const Result forced =
      Dataset({"RB.DAT", "--interval", "0.0005", "--force", "--signs", "hr", "--drugs", "none"});
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(std::count(forced.out.begin(), forced.out.end(), '\n'), 14002);
  const Result millisecond = Dataset({"RB.DAT", "--interval", "0.001", "--drugs", "none"});
  EXPECT_EQ(millisecond.code, 0) << millisecond.err;
  EXPECT_EQ(std::count(millisecond.out.begin(), millisecond.out.end(), '\n'), 7002);

  // 16 recordings from 0 to 65535 s: 65,535,001 rows each at 1 ms, besides RA's and RB's.
  for (int i = 0; i < 16; ++i)
    dir.Write("Recorder/RL" + std::to_string(10 + i) + ".DAT",
              samples::RecorderHeaderBytes(samples::HeaderFields{}) +
                  samples::SampleRecordBytes(At(0, 60)) +
                  samples::SampleRecordBytes(At(65535, 61)));
  const Result many = Dataset({"--interval", "0.001"});
  EXPECT_EQ(many.code, 2);
  EXPECT_EQ(many.err, "rectool: the table would have " +
                          std::to_string(16 * 65535001LL + 25001 + 7001) +
                          " rows, more than 1000000000; give --force to make it all the same\n");
}

// A drug data file that gives no drug, cut at its end or no file at all, is named with the
// reason, and the table's exit code says it is incomplete.
TEST_F(DatasetTest, AnUnreadableDrugDataFileIsNamed) {
  const std::string whole = samples::DrugFileBytes(45, {{11, 5, {{1, 0.5f}, {2, 1}}}});
  struct Case {
    std::function<void()> make;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {[&] { dir.Write("Recorder/DA.DAT", whole.substr(0, whole.size() - 2)); },
       "its index of drugs cannot be read: the file is cut or damaged at its end"},
      {[&] {
         std::remove("Recorder/DA.DAT");
         ASSERT_EQ(mkfifo("Recorder/DA.DAT", 0600), 0);
       },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    std::remove("Recorder/DA.DAT");
    c.make();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"RA.DAT"}, std::vector<std::string>{}}) {
      const Result r = Dataset(args);
      EXPECT_EQ(r.code, 1) << c.reason;
      EXPECT_EQ(r.err, "rectool: DA.DAT (the drug data of RA.DAT): " + c.reason + "\n");
    }
  }
}

// Memory that runs out from the n-th allocation on, for every n, on several threads: the table
// is whole, or the command exits 1 naming the recordings left out and leaves no table.
TEST_F(DatasetTest, RunningOutOfMemoryGivesTheWholeTableOrNamesWhatIsMissing) {
  const Result full = Dataset({"--jobs", "3"});
  ASSERT_EQ(full.code, 0);
  for (long n = 1; n <= 40; ++n) {
    platform::FailAllocationsFrom(n);
    const Result r = Dataset({"--jobs", "3"});
    platform::FailAllocationsFrom(0);
    if (r.code == 0) {
      EXPECT_EQ(r.out, full.out) << n;
      continue;
    }
    EXPECT_EQ(r.code, 1) << n;
    EXPECT_EQ(r.out, "") << n;
    EXPECT_NE(r.err.find("RB.DAT: "), std::string::npos) << n << r.err;
  }
}

TEST(DatasetTimes, SecondsOrHoursMinutesSeconds) {
  // In the form with colons, 1:02:05 is 3600 + 120 + 5 = 3725. The fractions used are halves,
  // which a double holds exactly, so plain equality is enough.
  for (const auto& [text, seconds] :
       std::vector<std::pair<std::string, double>>{{"90", 90},
                                                   {"1.5", 1.5},
                                                   {"-2", -2},
                                                   {"0:01:30", 90},
                                                   {"1:02:05", 3725},
                                                   {"10:00:00.5", 36000.5},
                                                   {".5", 0.5}}) {
    EXPECT_EQ(rectool::ParseTime(text), seconds) << text;
  }
  // Minutes and seconds have to be below 60, and two fields are refused because they could mean
  // either h:mm or mm:ss. Forms that the C library's number parsing would take, such as 1e3, nan
  // and inf, are refused as well.
  for (const char* bad : {"", "-", ".", "1..2", "1e3", "1:2:3", "0:60:00", "0:00:60", "1:00",
                          "0:00:0x", "0::00", "nan", "inf"})
    EXPECT_FALSE(rectool::ParseTime(bad)) << bad;
  // Folding works on whole characters, not bytes: capital sigma is CE A3 and its small form CF 83,
  // so the lead byte changes along with the second.
  EXPECT_EQ(rectool::FoldedUtf8("Ab\xC3\x89\xCE\xA3\xCE\x93 intub"),
            "ab\xC3\xA9\xCF\x83\xCE\xB3 intub");  // É, Σ, Γ
}

// The dataset of every sample recording, read back: every sign cell is what vitals gives for
// the sample, every drug cell at one of the drug's sample times what drug gives there.
TEST(DatasetSamples, AgreesWithVitalsAndDrug) {
  WorkDir dir;
  ASSERT_EQ(
      std::system((std::string(MAKE_SAMPLES) + " " + dir.path().string() + " >/dev/null").c_str()),
      0);
  // Without arguments the dataset covers every recording with all signs and drugs, one row per
  // sample, which is what makes the comparison row by row below possible.
  const Result all = Dataset({});
  ASSERT_EQ(all.code, 0) << all.err;
  // Rows of cells, no cell of the sample recordings quoted but the name.
  const auto read = [](const std::string& text) {
    // Splits at commas outside quotes. The quote marks themselves are dropped, doubled ones too,
    // which does for these files because the name is not among the cells compared. A row starts
    // with one cell, so an empty line still has a first cell and a trailing comma gives an empty
    // last one.
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> cells(1);
      bool quoted = false;
      for (char c : line) {
        if (c == '"')
          quoted = !quoted;
        else if (c == ',' && !quoted)
          cells.emplace_back();
        else
          cells.back() += c;
      }
      rows.push_back(std::move(cells));
    }
    return rows;
  };
  const auto rows = read(all.out);
  ASSERT_FALSE(rows.empty());
  const std::vector<std::string>& head = rows.front();
  // Columns are looked up by name because vitals and dataset don't have them at the same
  // positions. A name that is missing makes at() throw, which fails the test.
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < head.size(); ++i) column[head[i]] = i;

  const recording::RecordingList list = recording::ListRecordings("Recorder");
  // row starts behind the header and runs on across all recordings. It isn't reset in the loop, so
  // a row too many or too few in one recording shifts those that follow and is noticed.
  std::size_t row = 1, drugCells = 0;
  for (const recording::RecordingListing& entry : list.entries) {
    std::ostringstream out, err;
    ASSERT_EQ(rectool::Run({"rectool", "vitals", entry.fileName, "--format", "csv", "-o", "v.csv"},
                           out, err),
              0);
    const auto vitals = read(dir.Read("v.csv"));
    // The recording's rows stand together, in the list's order, one per sample.
    for (std::size_t v = 1; v < vitals.size(); ++v, ++row) {
      // Checked before the access, so that a dataset with too few rows fails here instead of
      // reading past the end.
      ASSERT_LT(row, rows.size());
      ASSERT_EQ(rows[row][0], entry.fileName);
      for (std::size_t c = 0; c < vitals[0].size(); ++c)
        ASSERT_EQ(rows[row][column.at(vitals[0][c])], vitals[v][c])
            << entry.fileName << " " << vitals[0][c] << " at " << vitals[v][0];
    }
    // Gives this recording's rows as a half-open range. If vitals has a header and 100 rows and
    // row began at 1, row is now 101, so start is 101 - 100 = 1 and end is 101.
    const std::size_t end = row, start = row - (vitals.size() - 1);
    for (int drug = 1; drug <= 27; ++drug) {
      const std::string key = rectool::DrugKey(drug);
      // A drug without a column in the dataset has nothing to compare and is passed over.
      if (column.count(key + "_plasma") == 0) continue;
      std::ostringstream o2, e2;
      // A run that fails is taken to mean that the recording lacks the drug. In that case d.csv
      // may still hold the table of an earlier round, so it is read only after a success.
      const bool has =
          rectool::Run({"rectool", "drug", entry.fileName, key, "--format", "csv", "-o", "d.csv"},
                       o2, e2) == 0;
      std::map<double, std::pair<std::string, std::string>> at;  // time: plasma, effect
      if (has)
        for (const auto& d : read(dir.Read("d.csv")))
          if (d[0] != "time_s") at[std::stod(d[0])] = {d[2], d[3]};
      for (std::size_t r = start; r < end; ++r) {
        // Both times are parsed from text by the same function, so equal times give equal doubles
        // and the exact lookup works. A sample that falls between two drug samples isn't found and
        // its interpolated value isn't compared here.
        const double t = std::stod(rows[r][column.at("time_s")]);
        const auto found = at.find(t);
        const std::string& plasma = rows[r][column.at(key + "_plasma")];
        if (!has) {
          ASSERT_EQ(plasma, "") << entry.fileName << " " << key;
        } else if (found != at.end()) {
          // The cells are compared as text, so the number of digits has to agree as well as the
          // value.
          ASSERT_EQ(plasma, found->second.first) << entry.fileName << " " << key << " " << t;
          ASSERT_EQ(rows[r][column.at(key + "_effect")], found->second.second);
          ++drugCells;
        }
      }
    }
  }
  // Equal just when the recordings used up all the rows, so the dataset has none left over at the
  // end.
  EXPECT_EQ(row, rows.size());
  // Cells that match no drug sample are skipped without a word, so this count shows that enough of
  // them were really compared.
  EXPECT_GT(drugCells, 1000u);
}

}  // namespace
