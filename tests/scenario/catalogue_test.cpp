// The recording panel, its paging and loading, in both programs.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/recording_list.hpp"
#include "catalogue/recording_panel.hpp"
#include "drugview/drug_file.hpp"
#include "shell/menus.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;

// Click, poll and check helpers queue steps, which play back in order once RunDrugData or
// RunVsData is called at the end of a test. A local captured by reference in a check must
// therefore outlive that call, and its result can be read only afterwards.
class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    dir.Write("config.asc", "MONITOR COLOR\r\n");
  }
  // `count` recordings, R00.DAT oldest; the list shows the newest first.
  void Recordings(int count) {
    // File times rise with the number, so the highest number heads the list: with 40 files,
    // R39.DAT comes first and R00.DAT last.
    for (int i = 0; i < count; ++i) {
      char file[16];
      std::snprintf(file, sizeof file, "R%02d.DAT", i);
      samples::HeaderFields h;
      // Longer than the 14 characters the name column shows, so that PanelLayout can see the cut.
      h.name = std::string("Case number ") + std::to_string(i) + " with a long name";
      h.datePart1 = 1;
      h.datePart2 = 2;
      h.datePart3 = 3;
      dir.Write(std::string("Recorder/") + file, samples::RecorderHeaderBytes(h));
      dir.SetTime(std::string("Recorder/") + file, 1000 + i);
    }
  }
  // Whether line i (0..17) of the recording panel shows a check square.
  static bool LineShown(int i) {
    const int y = 50 + 14 * i;
    // Only the square's left and right edges are tested, so an "x" inside it makes no difference.
    return AllColour(148, y - 10, 148, y, 15) && AllColour(158, y - 10, 158, y, 15);
  }
  static int ShownLines() {
    int n = 0;
    for (int i = 0; i < 18; ++i) n += LineShown(i);
    return n;
  }
  // An unset page top gives an empty name instead of a null dereference.
  static std::string PageTop() { return catalogue::pageTop ? catalogue::pageTop->fileName : ""; }
  WorkDir dir;
};

TEST_F(CatalogueTest, PanelLayout) {
  Recordings(1);
  ClickMain(1);
  // This point lies below the panel, whose frame ends at y 300.
  hl::Poll(400, 330);
  hl::Check([] {
    EXPECT_EQ(Pixel(140, 20), 15);
    EXPECT_EQ(Pixel(600, 300), 15);
    EXPECT_EQ(Pixel(141, 21), 1);
    EXPECT_EQ(Pixel(599, 299), 1);
    EXPECT_GT(CountColour(162, 27, 193, 33, 14), 10);  // "Name"
    EXPECT_GT(CountColour(482, 27, 513, 33, 14), 10);  // "File"
    EXPECT_TRUE(LineShown(0));
    EXPECT_FALSE(LineShown(1));
    // The name is cut to 14 characters: nothing between x 274 and 289.
    EXPECT_GT(CountColour(162, 43, 273, 49, 15), 30);
    // Characters are 8 pixels wide, so 14 of them from x 162 end at x 273.
    EXPECT_EQ(CountColour(274, 40, 289, 50, 15), 0);
    // Date "1/2/3  " from x 290; incident "None" from 374; file from 482.
    EXPECT_GT(CountColour(290, 43, 345, 49, 15), 10);
    // The date field is 7 characters from x 290, which ends at x 345; the gap up to the incident
    // column must stay blank.
    EXPECT_EQ(CountColour(346, 40, 373, 50, 15), 0);
    EXPECT_GT(CountColour(374, 43, 405, 49, 15), 10);
    EXPECT_GT(CountColour(482, 43, 537, 49, 15), 10);
    // File options panel: Next Page offered, Previous Page not.
    EXPECT_GT(CountColour(14, 274, 130, 280, 15), 10);
    // A strip of pure panel fill means that no text was drawn for the withdrawn item.
    EXPECT_TRUE(AllColour(14, 287, 130, 294, 1));
  });
  EXPECT_EQ(RunDrugData(), 0);
}

TEST_F(CatalogueTest, FortyRecordingsPageByPage) {
  Recordings(40);
  // One entry per look: first file on the page, lines shown, Next Page enabled, Previous Page
  // enabled.
  std::vector<std::tuple<std::string, int, bool, bool>> seen;
  auto look = [&] {
    seen.emplace_back(PageTop(), ShownLines(), shell::fileOptionsItems[1].enabled,
                      shell::fileOptionsItems[2].enabled);
  };
  ClickMain(1);
  hl::Check(look);
  ClickNextPage();
  hl::Check(look);
  ClickNextPage();
  hl::Check(look);
  ClickNextPage();  // withdrawn: nothing
  hl::Check(look);
  ClickPreviousPage();
  hl::Check(look);
  ClickPreviousPage();
  hl::Check(look);
  ClickPreviousPage();  // withdrawn: nothing
  hl::Check(look);
  EXPECT_EQ(RunDrugData(), 0);
  using T = std::tuple<std::string, int, bool, bool>;
  // Pages hold 18 lines: R39 to R22, R21 to R04, then the 4 left, R03 to R00. The repeated third
  // and last entries show that a press on a withdrawn item changes neither the page nor the flags.
  EXPECT_EQ(seen, (std::vector<T>{T{"R39.DAT", 18, true, false}, T{"R21.DAT", 18, true, true},
                                  T{"R03.DAT", 4, false, true}, T{"R03.DAT", 4, false, true},
                                  T{"R21.DAT", 18, true, true}, T{"R39.DAT", 18, true, false},
                                  T{"R39.DAT", 18, true, false}}));
}

TEST_F(CatalogueTest, FewRecordingsStillPage) {
  Recordings(3);
  std::vector<std::pair<bool, bool>> flags;
  auto look = [&] {
    flags.emplace_back(shell::fileOptionsItems[1].enabled, shell::fileOptionsItems[2].enabled);
    EXPECT_EQ(ShownLines(), 3);
  };
  // Next Page is on offer even though all three recordings fit. Pressing it shows the same three
  // lines and swaps which of the two items is enabled.
  ClickMain(1);
  ClickNextPage();
  hl::Check(look);
  ClickPreviousPage();
  hl::Check(look);
  EXPECT_EQ(RunDrugData(), 0);
  EXPECT_EQ(flags, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));
}

TEST_F(CatalogueTest, NoRecordings) {
  ClickMain(1);
  // A press where the first line would be must neither close the panel nor enable the second main
  // item.
  ClickRecording(1);
  hl::Check([] {
    EXPECT_EQ(ShownLines(), 0);
    EXPECT_TRUE(shell::regions[shell::kRecordingPanel].active);
    EXPECT_FALSE(shell::mainItems[2].enabled);
  });
  EXPECT_EQ(RunVsData(), 0);
}

TEST_F(CatalogueTest, LoadingShowsTheWaitBoxAndOffersTheSecondItem) {
  Recordings(20);
  for (bool vs : {false, true}) {
    SCOPED_TRACE(vs ? "vsdata" : "drugdata");
    ResetHost();
    ClickMain(1);
    // Of 20 recordings, 18 fill the first page, leaving R01.DAT and R00.DAT on this one.
    ClickNextPage();
    // Presses that load nothing: heading line, name strip, empty line, below the last line.
    ClickAt(153, 30);
    ClickAt(300, 44);
    ClickRecording(5);
    // The last line's square ends at y 288, so y 295 is just past it.
    ClickAt(153, 295);
    hl::Check([] { EXPECT_EQ(catalogue::loadedFileName, ""); });
    ClickRecording(2);  // R00.DAT, the second line of page 2
    hl::Check([] {
      EXPECT_EQ(catalogue::loadedFileName, "R00.DAT");
      EXPECT_TRUE(shell::mainItems[2].enabled);
      EXPECT_FALSE(shell::regions[shell::kRecordingPanel].active);
      EXPECT_FALSE(shell::regions[shell::kFileOptionsPanel].active);
      EXPECT_EQ(Pixel(300, 170), 7);                    // the wait box is gone
      EXPECT_GT(CountColour(11, 63, 129, 69, 15), 20);  // second item now drawn
    });
    hl::Poll(300, 330);
    ClickMain(1);  // the page last shown, the mark on the loaded recording only
    hl::Poll(300, 330);
    hl::Check([] {
      // Reopening keeps the second page; a return to the start of the list would give R19.DAT.
      EXPECT_EQ(PageTop(), "R01.DAT");
      EXPECT_GT(CountColour(149, 55, 157, 63, 15), 3);  // "x" in line 2's square
      EXPECT_EQ(CountColour(149, 41, 157, 49, 15), 0);  // none in line 1's
    });
    EXPECT_EQ(vs ? RunVsData() : RunDrugData(), 0);
    // One load waits 500 ms, so this total also shows that the presses that missed started no
    // load.
    EXPECT_EQ(hl::DelayTotal(), 500);
  }
}

TEST_F(CatalogueTest, WaitBoxStandsForHalfASecond) {
  Recordings(1);
  int delays = 0;
  // The box is gone once loading ends, so its pixels have to be examined from inside the delay.
  hl::OnDelay([&](int ms) {
    ++delays;
    EXPECT_EQ(ms, 500);
    // "Loading R00.DAT" is 15 characters, narrower than the box's least width.
    EXPECT_EQ(Pixel(255, 150), 14);
    EXPECT_EQ(Pixel(385, 190), 14);
    EXPECT_EQ(Pixel(300, 152), 5);
    EXPECT_GT(CountColour(260, 175, 380, 182, 14), 30);
    // The list entry is already marked when the wait begins.
    EXPECT_TRUE(catalogue::listHead->loaded);
  });
  ClickMain(1);
  ClickRecording(1);
  EXPECT_EQ(RunDrugData(), 0);
  EXPECT_EQ(delays, 1);
}

}  // namespace

namespace {

using namespace testsupport;
namespace hl = platform::headless;

class CatalogueLoadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    dir.Write("config.asc", "MONITOR COLOR\r\n");
  }
  WorkDir dir;
};

TEST_F(CatalogueLoadingTest, PageBoundaryAtEighteen) {
  for (int count : {18, 19}) {
    SCOPED_TRACE(count);
    ResetHost();
    std::filesystem::remove_all(dir.path() / "Recorder");
    for (int i = 0; i < count; ++i) {
      const std::string file = "Recorder/R" + std::to_string(100 + i) + ".DAT";
      dir.Write(file, samples::RecorderHeaderBytes({}));
      dir.SetTime(file, 1000 + i);
    }
    // Both starting values fail the expectations below, so a check that never ran cannot pass
    // unnoticed.
    int linesOnSecondPage = -1;
    bool nextAfter = true;
    ClickMain(1);
    ClickNextPage();
    hl::Check([&] {
      linesOnSecondPage = 0;
      for (int i = 0; i < 18; ++i) {
        const int y = 50 + 14 * i;
        // Each line is counted by the left edge of its square alone.
        linesOnSecondPage += AllColour(148, y - 10, 148, y, 15);
      }
      nextAfter = shell::fileOptionsItems[1].enabled;
    });
    EXPECT_EQ(RunVsData(), 0);
    // 18 make one page, which Next Page shows again; a 19th is alone on the second page.
    EXPECT_EQ(linesOnSecondPage, count == 18 ? 18 : 1);
    EXPECT_FALSE(nextAfter);
  }
}

TEST_F(CatalogueLoadingTest, LoadingTwiceRepeatsEveryStep) {
  dir.Write("Recorder/RONE.DAT", samples::RecorderHeaderBytes({}));
  // Loading closes the recording panel, so it has to be opened again before the second press.
  ClickMain(1);
  ClickRecording(1);
  ClickMain(1);
  ClickRecording(1);
  hl::Check([] {
    EXPECT_EQ(catalogue::loadedFileName, "RONE.DAT");
    EXPECT_TRUE(catalogue::listHead->loaded);
  });
  EXPECT_EQ(RunDrugData(), 0);
  // Two waits of 500 ms: choosing the recording that is already loaded goes through the whole load
  // again.
  EXPECT_EQ(hl::DelayTotal(), 1000);
}

TEST_F(CatalogueLoadingTest, DrugDataFileFollowsTheRecorderFileInEitherCase) {
  // Drug 11 with two samples; the same number indexes the presence table checked below.
  const std::string drugFile =
      samples::DrugFileBytes(600, {{11, 0, {{0.004f, 0.001f}, {0.003f, 0.002f}}}});
  for (const auto& [recorder, drug] :
       {std::pair<std::string, std::string>{"rcase1.dat", "dcase1.dat"},
        {"RCASE2.DAT", "DCASE2.DAT"}}) {
    SCOPED_TRACE(recorder);
    ResetHost();
    // The directory outlives the round, and the earlier pair would otherwise still be listed
    // beside the new one.
    std::filesystem::remove_all(dir.path() / "Recorder");
    dir.Write("Recorder/" + recorder, samples::RecorderHeaderBytes({}));
    dir.Write("Recorder/" + drug, drugFile);
    bool present = false;
    std::string name;
    ClickMain(1);
    ClickRecording(1);
    hl::Check([&] {
      present = drugview::drugIndex.present[11];
      name = catalogue::drugFileName;
    });
    EXPECT_EQ(RunDrugData(), 0);
    // The first letter changes from r to d in its own case, and the rest is kept: rcase1.dat gives
    // dcase1.dat, RCASE2.DAT gives DCASE2.DAT.
    EXPECT_EQ(name, drug);
    EXPECT_TRUE(present);
  }
}

}  // namespace
