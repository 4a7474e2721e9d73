// Output Data in vsdata: the file name asked for, the recorder file read afresh, the table
// written, and the reader's failures shown in the error box.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graphics.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;

samples::VitalSignSample At(std::uint16_t time, std::int16_t heartRate) {
  samples::VitalSignSample s;
  s.time = time;
  s.heartRate = heartRate;
  s.abpSys = 120, s.abpDia = 80, s.abpMean = 93;
  s.cvp = -3;
  s.papSys = 25, s.papDia = 10, s.papMean = 15;
  s.pH = 7.4f;
  s.glucose = 95;
  s.temperature = 37.0f;
  return s;
}

// Three samples with events between and after them.
std::string Body() {
  return samples::SampleRecordBytes(At(3725, 72)) + samples::EventRecordBytes(2, 1, "Induction") +
         samples::EventRecordBytes(0, 0, "") + samples::SampleRecordBytes(At(3735, 75)) +
         samples::SampleRecordBytes(At(3745, 101)) + samples::EventRecordBytes(9, 3, "Emergence");
}

// The address space this process takes now, from the kernel's own account.
long AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kib = 0;
  while (status >> key) {
    if (key == "VmSize:") {
      status >> kib;
      return kib * 1024;
    }
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

class VitalSignExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    dir.Write("config.asc", "MONITOR COLOR\r\n");
    samples::HeaderFields h;
    h.name = "Case";
    header = samples::RecorderHeaderBytes(h);
    dir.Write("Recorder/R1.DAT", header + Body());
    hl::OnKeyRead([this] { keyScreens.push_back(ScreenCopy()); });
  }
  void TearDown() override { hl::OnKeyRead(nullptr); }
  static void Load() {
    ClickMain(1);
    ClickRecording(1);
  }
  static void Tick(const std::vector<std::pair<int, int>>& cells) {
    ClickMain(2);
    for (auto [column, row] : cells) ClickListCell(column, row);
  }
  static void Export(std::string_view name) {
    ClickOutputData();
    TypeLine(name);
  }
  // Whether the screen seen at the last key read is the error box with `message`.
  bool ErrorBoxShowed(const std::string& message) const {
    return !keyScreens.empty() && ErrorBoxShows(keyScreens.back(), message);
  }
  // Under a limit of `room` bytes of address space more than now: two exports of R1.DAT, each
  // closed by a key for a box. Ends the process, with 0 when all went as `fits` says.
  [[noreturn]] void ExportInChild(long room, bool fits) {
    const auto limit = static_cast<rlim_t>(AddressSpaceBytes() + room);
    const rlimit both{limit, limit};
    setrlimit(RLIMIT_AS, &both);
    Load();
    Tick({{1, 1}});
    Export("out.txt");
    hl::Key(' ');  // for the box, when there is one
    Export("old.txt");
    hl::Key(' ');
    const int code = RunVsData();
    int boxes = 0;
    for (const std::string& screen : keyScreens)
      boxes += ErrorBoxShows(screen, "Out of memory!") ? 1 : 0;
    const std::string start = " time     Hr  \r\nhr:mn:sc  bpm \r\n 1:02:05  72   \r\n";
    const std::string out = dir.Read("out.txt");
    const bool ok = code == 0 && (fits ? boxes == 0 : boxes == 2) &&
                    out.substr(0, start.size()) == start &&
                    (!fits || out == start + " 1:02:06  73   \r\n");
    std::fprintf(stderr, "exit code %d, %d boxes, table of %zu bytes\n", code, boxes, out.size());
    std::fflush(stderr);
    _exit(ok ? 0 : 1);
  }
  WorkDir dir;
  std::string header;
  std::vector<std::string> keyScreens;
};

TEST_F(VitalSignExportTest, WorkedExampleWithEventsBetweenSamples) {
  Load();
  Tick({{1, 1}, {1, 2}, {3, 5}});
  Export("TABLE.TXT");
  EXPECT_EQ(RunVsData(), 0);
  EXPECT_EQ(dir.Read("TABLE.TXT"),
            " time     Hr       ABP      TEMP  \r\n"
            "hr:mn:sc  bpm sys/dia/mean  deg C \r\n"
            " 1:02:05  72   120 80 93   37.0     \r\n"
            " 1:02:15  75   120 80 93   37.0     \r\n"
            " 1:02:25 101   120 80 93   37.0     \r\n");
  EXPECT_EQ(keyScreens.size(), 10u);  // the name and Enter; no error box
}

TEST_F(VitalSignExportTest, ColumnsFollowTheTableNotThePanel) {
  Load();
  Tick({{3, 5}, {1, 3}, {3, 4}, {1, 4}});  // Temperature, PAP, Glucose, CVP
  Export("order.txt");
  EXPECT_EQ(RunVsData(), 0);
  EXPECT_EQ(dir.Read("order.txt").substr(0, 128),
            " time     CVP     PAP     GLUC    TEMP  \r\n"
            "hr:mn:sc  mmHg sys/dia/m  mg/dl   deg C \r\n"
            " 1:02:05 -3     25 10 15   95    37.0     \r\n");
}

TEST_F(VitalSignExportTest, TickingBetweenExportsChangesOnlyTheColumns) {
  Load();
  Tick({{1, 1}});
  Export("first.txt");
  ClickListCell(1, 1);
  ClickListCell(3, 1);
  Export("second.txt   ");  // trailing blanks are not part of the name
  EXPECT_EQ(RunVsData(), 0);
  EXPECT_EQ(dir.Read("first.txt"),
            " time     Hr  \r\nhr:mn:sc  bpm \r\n"
            " 1:02:05  72   \r\n 1:02:15  75   \r\n 1:02:25 101   \r\n");
  EXPECT_EQ(dir.Read("second.txt"),
            " time     pH  \r\nhr:mn:sc      \r\n"
            " 1:02:05 7.40  \r\n 1:02:15 7.40  \r\n 1:02:25 7.40  \r\n");
}

TEST_F(VitalSignExportTest, ReadFailuresAreShownAndTheTableHoldsWhatWasRead) {
  const std::string headings = " time     Hr  \r\nhr:mn:sc  bpm \r\n";
  struct Case {
    const char* what;
    std::string file;  // the recorder file at export time; empty: removed
    std::string message;
    std::string table;
  } cases[] = {
      {"removed", "", "cannot openrecorder\\R1.DAT", headings},
      {"short header", header.substr(0, 100), "cannot read initial data from recorder\\R1.DAT",
       headings},
      {"second byte 5",
       header + samples::SampleRecordBytes(At(3725, 72)) +
           samples::SampleRecordBytes(At(3726, 73), 5),
       "Error in reading recorder file!", headings + " 1:02:05  72   \r\n"},
      {"cut inside a sample", header + Body().substr(0, 100), "Error in reading recorder file!",
       headings + " 1:02:05  72   \r\n"},
  };
  for (const Case& c : cases) {
    ResetHost();
    keyScreens.clear();
    hl::OnKeyRead([this] { keyScreens.push_back(ScreenCopy()); });
    dir.Write("Recorder/R1.DAT", header + Body());
    Load();
    Tick({{1, 1}});
    hl::Check([&] {
      if (c.file.empty()) {
        std::filesystem::remove(dir.path() / "Recorder/R1.DAT");
      } else {
        dir.Write("Recorder/R1.DAT", c.file);
      }
    });
    Export("out.txt");
    hl::Key(' ');
    EXPECT_EQ(RunVsData(), 0) << c.what;
    EXPECT_EQ(keyScreens.size(), 9u) << c.what;  // "out.txt", Enter and the box's key
    EXPECT_TRUE(ErrorBoxShowed(c.message)) << c.what;
    EXPECT_EQ(dir.Read("out.txt"), c.table) << c.what;
  }
}

// An export under a real limit on the address space, in a child process: with room for twice the
// recorder file and a fixed amount it goes through; with less it shows "Out of memory!" once,
// lets go of the timeline and goes back to the main loop, which still works.
TEST_F(VitalSignExportTest, ExportUnderALimitOnTheAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than any limit";
#endif
  constexpr long kMiB = 1024 * 1024;
  struct Case {
    const char* what;
    std::string eventText;  // the body: a sample, then events of this text up to the size
    long bodyBytes;
    long roomBytes;  // the limit, above what the process takes before the export
    bool fits;
  } cases[] = {
      {"many empty events, room for twice the file", "", 16 * kMiB, 2 * 16 * kMiB + 16 * kMiB,
       true},
      {"long events, room for half the file", std::string(255, 'e'), 64 * kMiB, 32 * kMiB, false},
  };
  for (const Case& c : cases) {
    const std::string event = samples::EventRecordBytes(2, 0, c.eventText);
    std::string bytes = header + samples::SampleRecordBytes(At(3725, 72));
    bytes.reserve(bytes.size() + static_cast<std::size_t>(c.bodyBytes) + event.size());
    while (static_cast<long>(bytes.size()) < c.bodyBytes) bytes += event;
    bytes += samples::SampleRecordBytes(At(3726, 73));
    dir.Write("Recorder/R1.DAT", bytes);
    bytes = std::string();
    dir.Write("old.txt", "old table");

    EXPECT_EXIT(ExportInChild(c.roomBytes, c.fits), ::testing::ExitedWithCode(0), "") << c.what;
  }
}

}  // namespace
