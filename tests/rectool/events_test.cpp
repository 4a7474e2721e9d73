// rectool events over one recording or many: the recordings in the list's order, the events
// picked by their texts in any case, each recording's first, and a recording cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/rectool_run.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using testsupport::WorkDir;

samples::VitalSignSample At(std::uint16_t time) {
  samples::VitalSignSample s;
  s.time = time;
  return s;
}

// RA.DAT, the newest: an event before its first sample, then events after its samples at 0 and
// 10 s. RB.DAT: events after its sample at 5 s, the same texts in other cases. RC.DAT, the
// oldest, has no events.
class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::ResetHost();
    dir.Write(
        "Recorder/RA.DAT",
        samples::RecorderHeaderBytes({}) + samples::EventRecordBytes(2, 0, "Start") +
            samples::SampleRecordBytes(At(0)) + samples::EventRecordBytes(2, 1, "Propofol 100 mg") +
            samples::SampleRecordBytes(At(10)) + samples::EventRecordBytes(2, 0, "Intubated") +
            samples::EventRecordBytes(2, 1, "propofol 20 mg"));
    dir.Write("Recorder/RB.DAT", samples::RecorderHeaderBytes({}) +
                                     samples::SampleRecordBytes(At(5)) +
                                     samples::EventRecordBytes(2, 0, "INTUBATION, \"hard\"") +
                                     samples::EventRecordBytes(2, 1, "PROPOFOL 50 mg"));
    dir.Write("Recorder/RC.DAT",
              samples::RecorderHeaderBytes({}) + samples::SampleRecordBytes(At(0)));
    dir.SetTime("Recorder/RC.DAT", 1000);
    dir.SetTime("Recorder/RB.DAT", 2000);
    dir.SetTime("Recorder/RA.DAT", 3000);
  }

  testsupport::RectoolResult Events(std::vector<std::string> args) {
    args.insert(args.begin(), "events");
    args.insert(args.end(), {"-o", "out"});
    testsupport::RectoolResult r = testsupport::RunRectool(std::move(args));
    r.out = dir.Exists("out") ? dir.Read("out") : std::string();
    std::remove("out");
    return r;
  }

  WorkDir dir;
};

TEST_F(EventsTest, ManyRecordingsInOneTableInTheListsOrder) {
  const std::string head = "file,time_s,clock,type,subtype,text\n";
  const std::string a1 = "RA.DAT,,,2,0,Start\n", a2 = "RA.DAT,0,00:00:00,2,1,Propofol 100 mg\n",
                    a3 = "RA.DAT,10,00:00:10,2,0,Intubated\n",
                    a4 = "RA.DAT,10,00:00:10,2,1,propofol 20 mg\n",
                    b1 = "RB.DAT,5,00:00:05,2,0,\"INTUBATION, \"\"hard\"\"\"\n",
                    b2 = "RB.DAT,5,00:00:05,2,1,PROPOFOL 50 mg\n";
  const struct {
    std::vector<std::string> args;
    std::string rows;
  } cases[] = {
      // Named in any order, they come newest first, as without any name.
      {{"RB.DAT", "rc.dat", "RA.DAT"}, a1 + a2 + a3 + a4 + b1 + b2},
      {{}, a1 + a2 + a3 + a4 + b1 + b2},
      // Any of the texts, in any case, each event once however many texts it holds.
      {{"--match", "PROPOFOL", "--match", "intub", "--match", "mg"}, a2 + a3 + a4 + b1 + b2},
      {{"--match", "propofol", "--first"}, a2 + b2},
      // Without --match, each recording's first event, one before the first sample included.
      {{"--first"}, a1 + b1},
      {{"--match", "no such text"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--format", "csv"});
    const testsupport::RectoolResult r = Events(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, head + c.rows) << testing::PrintToString(c.args);
  }

  // One recording keeps today's columns, picked as well; a REC after --match is a REC.
  EXPECT_EQ(Events({"--match", "Propofol", "rb.dat", "--format", "csv"}).out,
            "time_s,clock,type,subtype,text\n5,00:00:05,2,1,PROPOFOL 50 mg\n");
  // In text, each recording's block under its name.
  EXPECT_EQ(Events({"RB.DAT", "RA.DAT", "--first"}).out,
            "RA.DAT\n"
            "time_s  clock     type  subtype  text\n"
            "                     2        0  Start\n"
            "\n"
            "RB.DAT\n"
            "time_s  clock     type  subtype  text\n"
            "     5  00:00:05     2        0  INTUBATION, \"hard\"\n");
}

TEST_F(EventsTest, JsonHasTheCsvsNamesAsKeys) {
  const testsupport::RectoolResult r = Events({"--first", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(nlohmann::json::parse(r.out), nlohmann::json::parse(R"([
      {"file": "RA.DAT", "time_s": null, "clock": null, "type": 2, "subtype": 0, "text": "Start"},
      {"file": "RB.DAT", "time_s": 5, "clock": "00:00:05", "type": 2, "subtype": 0,
       "text": "INTUBATION, \"hard\""}])"));
  // Laid out as the list's JSON is, a JSON library's own indented form.
  EXPECT_EQ(nlohmann::ordered_json::parse(r.out).dump(2) + "\n", r.out);
  EXPECT_EQ(nlohmann::json::parse(Events({"--match", "nothing", "--format", "json"}).out),
            nlohmann::json::array());
  EXPECT_EQ(nlohmann::json::parse(Events({"RC.DAT", "--format", "json"}).out),
            nlohmann::json::array());
}

TEST_F(EventsTest, ARecordingCutShortKeepsWhatWasReadAndFails) {
  // RB.DAT's last event is cut in the middle of its text.
  const std::string cut = dir.Read("Recorder/RB.DAT");
  dir.Write("Recorder/RB.DAT", cut.substr(0, cut.size() - 4));
  dir.SetTime("Recorder/RB.DAT", 2000);
  const testsupport::RectoolResult r = Events({"--match", "intub", "--format", "csv"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("RB.DAT"), std::string::npos) << r.err;
  EXPECT_EQ(r.out,
            "file,time_s,clock,type,subtype,text\n"
            "RA.DAT,10,00:00:10,2,0,Intubated\n"
            "RB.DAT,5,00:00:05,2,0,\"INTUBATION, \"\"hard\"\"\"\n");
  // A name that is no recording is said and the others are still given.
  const testsupport::RectoolResult missing = Events({"RA.DAT", "RX.DAT", "--first"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("RX.DAT"), std::string::npos) << missing.err;
  EXPECT_EQ(
      missing.out,
      "RA.DAT\ntime_s  clock     type  subtype  text\n                     2        0  Start\n");
}

}  // namespace
