// drugdata from start to end: the drug list, picking, plotting and Output Data.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "shell/regions.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace hl = platform::headless;
using Samples = std::vector<std::pair<float, float>>;

constexpr int kWhite = 15;
constexpr int kBlue = 1;     // panel fill
constexpr int kYellow = 14;  // headings; curves
constexpr int kGrey = 8;     // plot fill

int BoxLeft(int column) {
  return column == 1 ? 148 : 432;
}
int Baseline(int row) {
  return 40 + 12 * row;
}

// Whether the check square of list cell (column, row) is drawn: a white outline, nothing white
// inside but a mark.
bool BoxShown(int column, int row) {
  const int x = BoxLeft(column), y = Baseline(row);
  return AllColour(x, y - 10, x + 10, y - 10, kWhite) && AllColour(x, y, x + 10, y, kWhite) &&
         AllColour(x, y - 10, x, y, kWhite) && AllColour(x + 10, y - 10, x + 10, y, kWhite);
}
bool NothingWhiteAt(int column, int row) {
  const int x = BoxLeft(column), y = Baseline(row);
  return CountColour(x, y - 10, x + 10, y, kWhite) == 0;
}
bool Marked(int column, int row) {
  const int x = BoxLeft(column) + 1, y = Baseline(row);
  return CountColour(x, y - 9, x + 8, y - 1, kWhite) > 0;
}
bool Plotted() {
  return shell::regions[shell::kPlotPanel].active && Pixel(11, 241) == kGrey;
}
bool OptionsShown() {
  return shell::regions[shell::kOptionsPanel].active;
}
std::string PlotPixels() {
  std::string out;
  for (int y = 240; y <= 340; ++y)
    for (int x = 10; x <= 630; ++x) out += static_cast<char>(Pixel(x, y));
  return out;
}

class DrugDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    dir.Write("config.asc", "MONITOR COLOR\r\n");
  }
  // A recording; its drug data file, when given, under the name `drugFile`.
  void Recording(const std::string& file, long time, const std::string& drugFile,
                 const std::string& drugBytes) {
    samples::HeaderFields h;
    h.name = "Case " + file;
    dir.Write("Recorder/" + file, samples::RecorderHeaderBytes(h));
    dir.SetTime("Recorder/" + file, time);
    if (!drugFile.empty()) dir.Write("Recorder/" + drugFile, drugBytes);
  }
  // Halothane, Fentanyl and Methohexital usable; Propofol with one sample; entries for drugs 0
  // and 28, which no cell shows.
  static std::string ThreeDrugs() {
    return samples::DrugFileBytes(600,
                                  {{2, 0, {{0.02f, 0.01f}, {0.01f, 0.005f}}},
                                   {16, 60, {{0.002f, 0.001f}, {0.004f, 0.003f}, {0.001f, 0.004f}}},
                                   {5, 0, {{1, 1}, {2, 2}}},
                                   {11, 0, {{1, 1}}},
                                   {0, 0, {{1, 1}, {1, 1}}},
                                   {28, 0, {{1, 1}, {1, 1}}}});
  }
  static void LoadRecording(int line) {
    ClickMain(1);
    ClickRecording(line);
  }
  static void Away() { hl::Poll(620, 345); }
  WorkDir dir;
};

TEST_F(DrugDataTest, ListShowsEveryNameAndBoxesForUsableDrugsOnly) {
  // The drug data file's name is matched without regard to case.
  Recording("RCASE1.DAT", 1000, "dcase1.dat", ThreeDrugs());
  LoadRecording(1);
  ClickMain(2);
  Away();
  hl::Check([] {
    EXPECT_TRUE(shell::regions[shell::kListPanel].active);
    EXPECT_EQ(Pixel(140, 20), kWhite);
    EXPECT_EQ(Pixel(600, 230), kWhite);
    EXPECT_EQ(Pixel(141, 21), kBlue);
    // Headings in yellow at 148 and 432, names in white 24 pixels further right.
    EXPECT_GT(CountColour(148, 33, 283, 39, kYellow), 40);    // "INHALATION AGENTS"
    EXPECT_GT(CountColour(148, 105, 259, 111, kYellow), 40);  // "IV ANESTHETICS"
    EXPECT_GT(CountColour(432, 33, 503, 39, kYellow), 20);    // "NARCOTICS"
    EXPECT_GT(CountColour(432, 129, 591, 135, kYellow), 40);  // "NEUROMUSCULAR AGENTS"
    for (int row = 1; row <= 15; ++row) {
      const int y = Baseline(row);
      if (row != 5 && row != 6) {
        EXPECT_GT(CountColour(172, y - 7, 260, y, kWhite), 8) << row;
      }
      if (row != 8) {
        EXPECT_GT(CountColour(456, y - 7, 540, y, kWhite), 8) << row;
      }
    }
    const std::set<std::pair<int, int>> boxes = {{1, 2}, {1, 11}, {3, 2}};
    for (int column : {1, 3}) {
      for (int row = 1; row <= 15; ++row) {
        if (boxes.count({column, row}))
          EXPECT_TRUE(BoxShown(column, row) && !Marked(column, row)) << column << "," << row;
        else
          EXPECT_TRUE(NothingWhiteAt(column, row)) << column << "," << row;
      }
    }
    EXPECT_FALSE(Plotted());
    EXPECT_FALSE(OptionsShown());
  });
  EXPECT_EQ(RunDrugData(), 0);
}

TEST_F(DrugDataTest, WithoutADrugDataFileNothingCanBePicked) {
  Recording("RCASE1.DAT", 1000, "", "");
  LoadRecording(1);
  ClickMain(2);
  for (int row = 1; row <= 15; ++row) {
    ClickListCell(1, row);
    ClickListCell(3, row);
  }
  Away();
  hl::Check([] {
    for (int row = 1; row <= 15; ++row) {
      EXPECT_TRUE(NothingWhiteAt(1, row)) << row;
      EXPECT_TRUE(NothingWhiteAt(3, row)) << row;
    }
    EXPECT_GT(CountColour(172, 45, 260, 52, kWhite), 8);  // the names are there
    EXPECT_FALSE(Plotted());
    EXPECT_FALSE(OptionsShown());
    EXPECT_EQ(drugview::PickedDrug(), 0);
  });
  EXPECT_EQ(RunDrugData(), 0);
}

TEST_F(DrugDataTest, PickingPlotsMarksAndMovesThePick) {
  Recording("RCASE1.DAT", 1000, "DCASE1.DAT", ThreeDrugs());
  LoadRecording(1);
  ClickMain(2);
  ClickListCell(1, 2);  // Halothane
  Away();
  hl::Check([] {
    EXPECT_TRUE(Marked(1, 2));
    EXPECT_TRUE(Plotted());
    EXPECT_TRUE(OptionsShown());
    EXPECT_EQ(drugview::drugSeries.loadedDrug, 2);
  });
  ClickAt(200, Baseline(11) - 4);  // Methohexital's name, not its box: nothing
  ClickListCell(1, 13);            // Propofol, one sample: not offered
  ClickAt(153, Baseline(6) - 4);   // the heading line
  Away();
  hl::Check([] {
    EXPECT_EQ(drugview::PickedDrug(), 2);
    EXPECT_EQ(drugview::drugSeries.loadedDrug, 2);
  });
  ClickListCell(3, 2);  // Fentanyl
  Away();
  hl::Check([] {
    EXPECT_FALSE(Marked(1, 2));
    EXPECT_TRUE(BoxShown(1, 2));
    EXPECT_TRUE(Marked(3, 2));
    EXPECT_EQ(drugview::PickedDrug(), 16);
    EXPECT_EQ(drugview::drugSeries.loadedDrug, 16);
    // Fentanyl's curve, from minute 1 on: nothing yellow left of it inside the area.
    EXPECT_EQ(CountColour(43, 241, 96, 319, kYellow), 0);
    EXPECT_GT(CountColour(97, 241, 629, 339, kYellow), 100);
  });
  EXPECT_EQ(RunDrugData(), 0);
}

TEST_F(DrugDataTest, DrugListShowsThePickAgainWithoutReading) {
  Recording("RCASE1.DAT", 1000, "DCASE1.DAT", ThreeDrugs());
  auto plot = std::make_shared<std::string>();
  LoadRecording(1);
  ClickMain(2);
  ClickListCell(3, 2);
  Away();
  hl::Check([this, plot] {
    *plot = PlotPixels();
    // From here on the file cannot be read: whatever is plotted comes from memory.
    std::filesystem::remove(dir.path() / "Recorder/DCASE1.DAT");
  });
  ClickMain(2);
  Away();
  hl::Check([plot] {
    EXPECT_TRUE(Marked(3, 2));
    EXPECT_TRUE(Plotted());
    EXPECT_TRUE(OptionsShown());
    EXPECT_EQ(PlotPixels(), *plot);
  });
  // Another drug cannot be loaded now: it is picked, the options come, the plot stays.
  ClickListCell(1, 2);
  Away();
  hl::Check([plot] {
    EXPECT_TRUE(Marked(1, 2));
    EXPECT_FALSE(Marked(3, 2));
    EXPECT_TRUE(OptionsShown());
    EXPECT_EQ(PlotPixels(), *plot);
    EXPECT_EQ(drugview::drugSeries.loadedDrug, 0);
  });
  // ... and Output Data has nothing to write.
  ClickOutputData();
  TypeLine("nothing.txt");
  EXPECT_EQ(RunDrugData(), 0);
  EXPECT_FALSE(dir.Exists("nothing.txt"));
}

TEST_F(DrugDataTest, LoadingARecordingDropsThePick) {
  // Listed newest first: RCASE3 (no drug data file), RCASE2, RCASE1.
  Recording("RCASE1.DAT", 1000, "DCASE1.DAT", ThreeDrugs());
  Recording("RCASE2.DAT", 2000, "DCASE2.DAT", ThreeDrugs());
  Recording("RCASE3.DAT", 3000, "", "");
  LoadRecording(3);
  ClickMain(2);
  ClickListCell(3, 2);
  hl::Check([] { EXPECT_EQ(drugview::drugSeries.loadedDrug, 16); });
  LoadRecording(2);  // the same drugs
  hl::Check([] {
    EXPECT_EQ(drugview::PickedDrug(), 0);
    EXPECT_EQ(drugview::drugSeries.loadedDrug, 0);
    EXPECT_EQ(drugview::drugSeries.samples, nullptr);
  });
  ClickMain(2);
  Away();
  hl::Check([] {
    EXPECT_TRUE(BoxShown(3, 2));
    EXPECT_FALSE(Marked(3, 2));
    EXPECT_FALSE(Plotted());
    EXPECT_FALSE(OptionsShown());
  });
  ClickListCell(3, 2);
  LoadRecording(1);  // no drug data file
  ClickMain(2);
  Away();
  hl::Check([] {
    EXPECT_EQ(drugview::PickedDrug(), 0);
    EXPECT_EQ(drugview::drugSeries.samples, nullptr);
    for (int row = 1; row <= 15; ++row) EXPECT_TRUE(NothingWhiteAt(3, row)) << row;
    EXPECT_FALSE(Plotted());
  });
  EXPECT_EQ(RunDrugData(), 0);
}

TEST_F(DrugDataTest, OutputDataWritesThePickedDrugsTable) {
  Recording("RCASE1.DAT", 1000, "DCASE1.DAT", ThreeDrugs());
  dir.Write("table.txt", std::string(300, 'x'));
  LoadRecording(1);
  ClickMain(2);
  ClickListCell(3, 2);
  ClickOutputData();
  TypeLine("table.txt");
  EXPECT_EQ(RunDrugData(), 0);
  // Fentanyl from 1 min, 3 samples of 3 min each, all small enough for 4 decimals.
  EXPECT_EQ(dir.Read("table.txt"),
            "Fentanyl  mcg/cc\r\n"
            "     Time (min)      Plasma Conc.      Effect Conc. \r\n"
            "       1.0              0.0020              0.0010\r\n"
            "       4.0              0.0040              0.0030\r\n"
            "       7.0              0.0010              0.0040\r\n");
}

TEST_F(DrugDataTest, OutputDataOfAnInhaledAgent) {
  Recording("RCASE1.DAT", 1000, "DCASE1.DAT", ThreeDrugs());
  LoadRecording(1);
  ClickMain(2);
  ClickListCell(1, 2);
  ClickOutputData();
  TypeLine("halo.txt");
  EXPECT_EQ(RunDrugData(), 0);
  // Decimals from the stored 0.02, 0.01 and 0.005; values times 43.5.
  EXPECT_EQ(dir.Read("halo.txt"),
            "Halothane   % \r\n"
            "     Time (min)      Plasma Conc.      Effect Conc. \r\n"
            "       0.0               0.870               0.435\r\n"
            "       5.0               0.435              0.2175\r\n");
}

}  // namespace
