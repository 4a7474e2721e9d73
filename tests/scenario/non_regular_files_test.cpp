// Names that are not regular files, in every role a file is read in: the configuration, the
// recorder files (scan and body) and the drug data file. None may block, be read for ever, or
// stop the program; each counts as a file that is not there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/recording_list.hpp"
#include "drugview/drug_file.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;
namespace fs = std::filesystem;

enum class Kind { kFifo, kZeroDevice, kDirectory, kDanglingLink, kLinkLoop };
const struct {
  Kind kind;
  const char* what;
} kKinds[] = {{Kind::kFifo, "FIFO"},
              {Kind::kZeroDevice, "link to /dev/zero"},
              {Kind::kDirectory, "directory"},
              {Kind::kDanglingLink, "dangling link"},
              {Kind::kLinkLoop, "link loop"}};

// Puts the special file under `path`, in place of whatever was there.
void MakeSpecial(Kind kind, const fs::path& path) {
  fs::remove_all(path);
  switch (kind) {
    case Kind::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Kind::kZeroDevice:
      fs::create_symlink("/dev/zero", path);
      break;
    case Kind::kDirectory:
      fs::create_directory(path);
      break;
    case Kind::kDanglingLink:
      fs::create_symlink("no-such-file", path);
      break;
    case Kind::kLinkLoop:
      fs::create_symlink(path.filename(), path);
      break;
  }
}

class SpecialFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("config.asc", "MONITOR COLOR\r\n");
    samples::HeaderFields h;
    h.name = "Case";
    samples::VitalSignSample s;
    s.time = 60;
    s.heartRate = 72;
    recorder = samples::RecorderHeaderBytes(h) + samples::SampleRecordBytes(s);
    dir.Write("Recorder/RGOOD.DAT", recorder);
    dir.Write("Recorder/DGOOD.DAT", samples::DrugFileBytes(600, {{16, 0, {{1, 1}, {2, 2}}}}));
  }
  fs::path In(const std::string& relative) const { return dir.path() / relative; }
  static std::vector<std::string> Listed() {
    std::vector<std::string> files;
    for (auto* e = catalogue::listHead; e != nullptr; e = e->next) files.push_back(e->fileName);
    return files;
  }
  WorkDir dir;
  std::string recorder;
};

TEST_F(SpecialFileTest, ConfigurationCountsAsMissing) {
  for (const auto& k : kKinds) {
    ResetHost();
    MakeSpecial(k.kind, In("config.asc"));
    hl::Key('k');  // for the missing-configuration box
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunVsData(), 0) << k.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error - Configuration file config.asc not found.\n")
        << k.what;
    EXPECT_EQ(hl::StepsLeft(), 0u) << k.what;
  }
}

TEST_F(SpecialFileTest, RecorderFilesArePassedOverAndCannotBeReadAsBodies) {
  for (const auto& k : kKinds) {
    ResetHost();
    dir.Write("Recorder/RGOOD.DAT", recorder);
    MakeSpecial(k.kind, In("Recorder/RSPECIAL.DAT"));
    std::vector<std::string> listed;
    hl::Check([&] { listed = Listed(); });
    ClickMain(1);
    ClickRecording(1);
    ClickMain(2);
    ClickListCell(1, 1);
    // The recording turns into the special file between loading and the export.
    hl::Check([&] { MakeSpecial(k.kind, In("Recorder/RGOOD.DAT")); });
    std::vector<std::string> keyScreens;
    hl::OnKeyRead([&] { keyScreens.push_back(ScreenCopy()); });
    ClickOutputData();
    TypeLine("out.txt");
    hl::Key(' ');
    EXPECT_EQ(RunVsData(), 0) << k.what;
    hl::OnKeyRead(nullptr);
    EXPECT_EQ(listed, std::vector<std::string>{"RGOOD.DAT"}) << k.what;
    ASSERT_FALSE(keyScreens.empty()) << k.what;
    EXPECT_TRUE(ErrorBoxShows(keyScreens.back(), "cannot openrecorder\\RGOOD.DAT")) << k.what;
    EXPECT_EQ(dir.Read("out.txt"), " time     Hr  \r\nhr:mn:sc  bpm \r\n") << k.what;
    fs::remove_all(In("Recorder/RGOOD.DAT"));
    fs::remove_all(In("Recorder/RSPECIAL.DAT"));
  }
}

TEST_F(SpecialFileTest, DrugDataFileHoldsNoDrugs) {
  for (const auto& k : kKinds) {
    ResetHost();
    MakeSpecial(k.kind, In("Recorder/DGOOD.DAT"));
    bool anyDrug = true;
    ClickMain(1);
    ClickRecording(1);
    hl::Check([&] { anyDrug = !recording::UsableDrugs(drugview::drugIndex).empty(); });
    ClickMain(2);
    ClickListCell(3, 2);  // where Fentanyl's box would be
    EXPECT_EQ(RunDrugData(), 0) << k.what;
    EXPECT_FALSE(anyDrug) << k.what;
  }
}

}  // namespace
