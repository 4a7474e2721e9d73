// rectool edf against rectool dataset on the same grid: the file holds the dataset's value
// columns as signals, every sample within half a step of the table's value, the events as
// annotations; and what the command refuses.
#include <edflib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rectool/rectool.hpp"
#include "tests/support/bench_recording.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

struct Result {
  int code;
  std::string err;
};

Result Rectool(const std::vector<std::string>& words) {
  std::vector<std::string> args = {"rectool"};
  args.insert(args.end(), words.begin(), words.end());
  std::ostringstream out, err;
  const int code = rectool::Run(args, out, err);
  return {code, err.str()};
}

// A CSV's rows split at the commas (the dataset's fields hold none).
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream l(line);
    for (std::string f; std::getline(l, f, ',');) fields.push_back(f);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    rows.push_back(fields);
  }
  return rows;
}

class EdfCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 600 patient-like samples a second apart with an event every 30, and two drugs.
    dir.Write("Recorder/RLONG.DAT",
              samples::RecorderHeaderBytes({}) + testsupport::PatientBodyBytes(600));
    dir.Write("Recorder/DLONG.DAT", testsupport::BenchDrugBytes(600, 120));
  }
  testsupport::WorkDir dir;
};

TEST_F(EdfCommandTest, HoldsTheDatasetsColumnsWithinHalfAStepAndTheEvents) {
  for (const std::string name : {"out.edf", "out.bdf"}) {
    ASSERT_EQ(Rectool({"edf", "RLONG.DAT", "--interval", "5", "-o", name}).code, 0);
    ASSERT_EQ(Rectool({"dataset", "RLONG.DAT", "--interval", "5", "-o", "d.csv"}).code, 0);
    const std::vector<std::vector<std::string>> rows = CsvRows(dir.Read("d.csv"));
    const std::vector<std::string>& head = rows.front();
    const std::size_t lead = 6;  // file, name, date, incident, time_s, clock
    edf_hdr_struct hdr{};
    ASSERT_EQ(edfopen_file_readonly((dir.path() / name).c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS),
              0);
    ASSERT_EQ(static_cast<std::size_t>(hdr.edfsignals), head.size() - lead) << name;
    for (int s = 0; s < hdr.edfsignals; ++s) {
      const edf_param_struct& p = hdr.signalparam[s];
      const std::string& column = head[lead + static_cast<std::size_t>(s)];
      EXPECT_EQ(std::string(p.label).substr(0, std::string(p.label).find_last_not_of(' ') + 1),
                column.substr(0, 16));
      ASSERT_EQ(static_cast<std::size_t>(p.smp_in_file), rows.size() - 1) << column;
      std::vector<double> read(rows.size() - 1);
      ASSERT_EQ(edfread_physical_samples(hdr.handle, s, static_cast<int>(read.size()), read.data()),
                static_cast<int>(read.size()));
      const double step = (p.phys_max - p.phys_min) / (p.dig_max - p.dig_min);
      for (std::size_t r = 0; r < read.size(); ++r) {
        const std::string& cell = rows[r + 1][lead + static_cast<std::size_t>(s)];
        if (cell.empty()) continue;  // no value: the digital minimum, which reads as phys_min
        // The table's text reads back to the value the file was given, a single's within
        // half a single's step.
        const double value = std::stod(cell);
        EXPECT_LE(std::fabs(read[r] - value), step / 2 * (1 + 1e-9) + std::fabs(value) * 0x1p-24)
            << name << " " << column << " row " << r << ": " << cell << " read " << read[r];
      }
    }
    EXPECT_EQ(hdr.datarecord_duration, 5 * EDFLIB_TIME_DIMENSION);
    EXPECT_EQ(hdr.annotations_in_file, 20);  // an event every 30 of 600 samples
    edf_annotation_struct first{};
    ASSERT_EQ(edf_get_annotation(hdr.handle, 0, &first), 0);
    EXPECT_GT(std::string(first.annotation).size(), 0u);
    edfclose_file(hdr.handle);
  }
}

TEST_F(EdfCommandTest, ExportWritesOneFileForEachRecording) {
  for (const std::string format : {"edf", "bdf"}) {
    ASSERT_EQ(Rectool({"export", "--format", format, "--out", "ex"}).code, 0);
    const std::string path = (dir.path() / "ex" / "RLONG" / ("recording." + format)).string();
    edf_hdr_struct hdr{};
    ASSERT_EQ(edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS), 0) << path;
    EXPECT_EQ(hdr.filetype, format == "edf" ? EDFLIB_FILETYPE_EDFPLUS : EDFLIB_FILETYPE_BDFPLUS);
    EXPECT_EQ(hdr.datarecord_duration, EDFLIB_TIME_DIMENSION);  // the recording's own step
    EXPECT_EQ(hdr.datarecords_in_file, 600);
    edfclose_file(hdr.handle);
  }
}

// A recorder file cut short gives the file of what could be read, said, and exit code 1, as the
// tables of a cut recording are written.
TEST_F(EdfCommandTest, ACutRecordingGivesWhatWasReadAndSaysSo) {
  const std::string whole = dir.Read("Recorder/RLONG.DAT");
  dir.Write("Recorder/RLONG.DAT", whole.substr(0, whole.size() / 2 + 7));
  const Result r = Rectool({"edf", "RLONG.DAT", "-o", "cut.edf"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("RLONG.DAT: Error in reading recorder file!"), std::string::npos) << r.err;
  edf_hdr_struct hdr{};
  ASSERT_EQ(
      edfopen_file_readonly((dir.path() / "cut.edf").c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS),
      0);
  EXPECT_GT(hdr.datarecords_in_file, 100);
  EXPECT_LT(hdr.datarecords_in_file, 600);
  edfclose_file(hdr.handle);
}

TEST_F(EdfCommandTest, RefusesWhatNoFileCanHold) {
  const struct {
    std::vector<std::string> words;
    int code;
    const char* message;
  } cases[] = {
      {{"edf", "RLONG.DAT", "-o", "out.txt"}, 2, "must end in .edf or .bdf"},
      {{"edf", "RLONG.DAT", "--interval", "90", "-o", "out.edf"}, 2, "at most 60 s"},
      {{"edf", "RNONE.DAT", "-o", "out.edf"}, 1, "RNONE.DAT: no such recorder file"},
  };
  for (const auto& c : cases) {
    const Result r = Rectool(c.words);
    EXPECT_EQ(r.code, c.code) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(dir.Exists("out.edf"));
  }
}

}  // namespace
