// Output Data in both programs when the table cannot be written: the error box names the file
// as typed, an existing file keeps its content, and an empty name backs out in silence.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_faults.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;

constexpr long kDiskBytes = 16 * 1024;  // the tables below are larger
const std::string kOld = "old table\r\n";

struct Case {
  const char* typed;
  std::string message;  // empty: no box, nothing written
  bool smallDisk = false;
  long inodes = 0;  // of the small disk: 2 leaves no inode for a new file beside the old one
};

const Case kCases[] = {
    {"", ""},
    {"folder", "Cannot write folder !"},
    {"missing/out.txt  ", "Cannot write missing/out.txt !"},
    {"/dev/full", "Cannot write /dev/full !"},
    {"disk/out.txt ", "Cannot write disk/out.txt !", true},
    {"disk/out.txt", "Cannot write disk/out.txt !", true, 2},
};

class OutputFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("config.asc", "MONITOR COLOR\r\n");
    std::filesystem::create_directory(dir.path() / "folder");
    samples::HeaderFields h;
    h.name = "Case";
    std::string body;
    for (int i = 0; i < 2000; ++i) {
      samples::VitalSignSample s;
      s.time = static_cast<std::uint16_t>(i);
      s.heartRate = 70;
      body += samples::SampleRecordBytes(s);
    }
    dir.Write("Recorder/RCASE.DAT", samples::RecorderHeaderBytes(h) + body);
    std::vector<std::pair<float, float>> series(2000, {1.0f, 2.0f});
    dir.Write("Recorder/DCASE.DAT", samples::DrugFileBytes(600, {{16, 0, series}}));
  }

  // Runs one program through an export under `c.typed`, after `choose` has picked what to
  // write; checks what was shown and that the old file in the small disk survived.
  void Run(const Case& c, const std::function<void()>& choose, int (*run)()) {
    ResetHost();
    std::vector<std::string> keyScreens;
    hl::OnKeyRead([&] { keyScreens.push_back(ScreenCopy()); });
    std::unique_ptr<SmallDisk> disk;
    if (c.smallDisk) {
      disk = std::make_unique<SmallDisk>(dir.path() / "disk", kDiskBytes, c.inodes);
      dir.Write("disk/out.txt", kOld);
    }
    ClickMain(1);
    ClickRecording(1);
    choose();
    ClickOutputData();
    TypeLine(c.typed);
    if (!c.message.empty()) hl::Key(' ');
    EXPECT_EQ(run(), 0) << c.typed;
    hl::OnKeyRead(nullptr);
    const std::size_t typedKeys = std::string(c.typed).size() + 1;
    if (c.message.empty()) {
      EXPECT_EQ(keyScreens.size(), typedKeys) << c.typed;  // no box waited for a key
    } else {
      ASSERT_EQ(keyScreens.size(), typedKeys + 1) << c.typed;
      EXPECT_TRUE(ErrorBoxShows(keyScreens.back(), c.message)) << c.typed;
    }
    if (disk) {
      EXPECT_EQ(dir.Read("disk/out.txt"), kOld);
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder"));
    EXPECT_FALSE(dir.Exists("missing"));
  }
  WorkDir dir;
};

TEST_F(OutputFailureTest, VsData) {
  for (const Case& c : kCases) {
    Run(
        c,
        [] {
          ClickMain(2);
          ClickListCell(1, 1);
        },
        RunVsData);
  }
}

TEST_F(OutputFailureTest, DrugData) {
  for (const Case& c : kCases) {
    Run(
        c,
        [] {
          ClickMain(2);
          ClickListCell(3, 2);
        },
        RunDrugData);
  }
}

// A series that could not be loaded has no table: nothing is written and nothing is shown.
TEST_F(OutputFailureTest, DrugDataAfterAFailedSeriesLoadStaysSilent) {
  ResetHost();
  std::size_t keys = 0;
  hl::OnKeyRead([&] { ++keys; });
  ClickMain(1);
  ClickRecording(1);
  ClickMain(2);
  hl::Check([&] { dir.Write("Recorder/DCASE.DAT", "cut"); });
  ClickListCell(3, 2);
  ClickOutputData();
  TypeLine("out.txt");
  EXPECT_EQ(RunDrugData(), 0);
  hl::OnKeyRead(nullptr);
  EXPECT_EQ(keys, 8u);
  EXPECT_FALSE(dir.Exists("out.txt"));
}

}  // namespace
