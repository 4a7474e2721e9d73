// rectool against the programs themselves: over every sample recording, its tables are the
// bytes that vsdata's and drugdata's Output Data write for the same choices, and its plot is
// drugdata's screen after the same clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "drugview/drug_list_panel.hpp"
#include "platform/graphics.hpp"
#include "recording/drug_file.hpp"
#include "recording/recording_list.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/options.hpp"
#include "rectool/rectool.hpp"
#include "tests/support/png_read.hpp"
#include "tests/support/rectool_run.hpp"
#include "tests/support/scenario.hpp"

namespace {

using namespace testsupport;

// Standard error has to match exactly, so by default an unexpected warning fails the test even
// when the exit code is 0. The check is an EXPECT because gtest's ASSERT macros can't be used in a
// function that returns a value. args must not be empty, as its first element labels a failure.
int Rectool(const std::vector<std::string>& args, const std::string& expectedErr = "") {
  const RectoolResult r = RunRectool(args);
  EXPECT_EQ(r.err, expectedErr) << args[0];
  return r.code;
}

// The sample recordings, made once in the working directory of each test.
class AgreeTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can index the list and
  // take its front without checking again.
  void SetUp() override {
    const std::string command =
        std::string(MAKE_SAMPLES) + " " + dir.path().string() + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The order of this list is relied on throughout: Load turns an index in it into a page and a
    // line on the programs' screens.
    list = recording::ListRecordings("Recorder");
    ASSERT_TRUE(list.ok());
    ASSERT_GT(list.entries.size(), 18u);  // paging is part of the way there
  }

  // Load File, the pages before the recording's, and its line.
  static void Load(std::size_t index) {
    ClickMain(1);
    for (std::size_t page = 0; page < index / 18; ++page) ClickNextPage();
    ClickRecording(static_cast<int>(index % 18) + 1);
  }

  WorkDir dir;
  recording::RecordingList list;
};

// Finds the drug's place by asking every cell of the 3 by 15 list. If none has it, the failure is
// recorded and a valid cell is still returned, so the caller can go on without a special case.
std::pair<int, int> DrugCell(int drug) {
  for (int column = 1; column <= 3; ++column)
    for (int row = 1; row <= 15; ++row)
      if (drugview::DrugCellAt(column, row).drug == drug) return {column, row};
  ADD_FAILURE() << "no cell for drug " << drug;
  return {1, 1};
}

TEST_F(AgreeTest, VitalSignTablesAreVsDatasBytes) {
  const std::vector<std::string> signSets = {
      "all", "hr,abp,temp", "PAP,co,agin,etco2,ph",
      "cvp,paop,rr,tv,pip,eep,spo2,fio2,aget,pco2,po2,glucose"};
  for (const std::string& signs : signSets) {
    // The same text steers both sides: parsed here it picks the cells to click, and rectool gets
    // it unparsed below. The result is dereferenced unchecked, so a set added above must consist
    // of keys that ParseSigns accepts.
    const rectool::SignSet ticked = *rectool::ParseSigns(signs);
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      // Each round sets up a complete script of its own, so the host has to be reset before the
      // first click.
      ResetHost();
      Load(i);
      ClickMain(2);
      for (const recording::VitalSignFacts& f : recording::kVitalSigns)
        if (ticked.test(static_cast<std::size_t>(f.sign))) ClickListCell(f.panelColumn, f.panelRow);
      // The file name is typed as the answer to Output Data, so it has to follow this click.
      ClickOutputData();
      TypeLine("vsdata.txt");
      ASSERT_EQ(RunVsData(), 0);
      const std::string& file = list.entries[i].fileName;
      ASSERT_EQ(Rectool({"vitals", file, "--signs", signs, "-o", "rectool.txt"}), 0);
      const std::string expected = dir.Read("vsdata.txt");
      // Without this, two empty tables would count as agreement.
      ASSERT_FALSE(expected.empty());
      ASSERT_EQ(dir.Read("rectool.txt"), expected) << file << " " << signs;
    }
  }
}

TEST_F(AgreeTest, ConcentrationTablesAreDrugDatasBytes) {
  std::size_t tables = 0;
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    const recording::RecordingListing& entry = list.entries[i];
    if (entry.drugFileName.empty()) continue;
    const recording::DrugIndex index = recording::ReadDrugIndex("Recorder/" + entry.drugFileName);
    for (int drug : recording::UsableDrugs(index)) {
      ResetHost();
      Load(i);
      ClickMain(2);
      const auto [column, row] = DrugCell(drug);
      ClickListCell(column, row);
      ClickOutputData();
      TypeLine("drugdata.txt");
      ASSERT_EQ(RunDrugData(), 0);
      // By name or by number, in any case, with a blank or '-' alike.
      const std::string name = tables % 2 == 0 ? rectool::DrugKey(drug) : std::to_string(drug);
      ASSERT_EQ(Rectool({"drug", entry.fileName, name, "-o", "rectool.txt"}), 0);
      ASSERT_EQ(dir.Read("rectool.txt"), dir.Read("drugdata.txt")) << entry.fileName << " " << drug;
      ++tables;
    }
  }
  // Recordings without a drug file are skipped above, so a lower bound on the count shows that the
  // loops did compare tables.
  EXPECT_GT(tables, 60u);
}

TEST_F(AgreeTest, PlotIsDrugDatasScreen) {
  // A few recordings across the pages, inhaled agents and intravenous drugs among them, in
  // colour, in black and white, and without config.asc (drugdata says so in a box first, rectool
  // on standard error).
  const std::string colour = dir.Read("config.asc");
  std::size_t plots = 0;
  bool inhaled = false, intravenous = false;
  for (std::size_t i = 0; i < list.entries.size(); i += 7) {
    const recording::RecordingListing& entry = list.entries[i];
    if (entry.drugFileName.empty()) continue;
    const int look = static_cast<int>(plots / 2 % 3);
    std::filesystem::remove(dir.path() / "config.asc");
    if (look < 2) dir.Write("config.asc", look == 0 ? colour : "MONITOR BW\r\n");
    const std::string said =
        look < 2 ? "" : "rectool: config.asc: not found; the plot has the built-in colours\n";
    const std::vector<int> drugs =
        recording::UsableDrugs(recording::ReadDrugIndex("Recorder/" + entry.drugFileName));
    for (int drug : {drugs.front(), drugs.back()}) {
      ResetHost();
      if (look == 2) platform::headless::Key(13);
      Load(i);
      ClickMain(2);
      const auto [column, row] = DrugCell(drug);
      ClickListCell(column, row);
      platform::headless::Poll(639, 349);
      std::string screen;
      platform::headless::Check([&screen] { screen = ScreenCopy(); });
      ASSERT_EQ(RunDrugData(), 0);
      ASSERT_EQ(Rectool({"plot", entry.fileName, std::to_string(drug), "-o", "plot.png"}, said), 0);
      PngImage png;
      ASSERT_TRUE(ReadPng((dir.path() / "plot.png").string(), png));
      ASSERT_EQ(png.width, 640);
      ASSERT_EQ(png.height, 350);
      EXPECT_EQ(png.palette, platform::Palette());
      EXPECT_EQ(ScreenDiff(std::string(png.indices.begin(), png.indices.end()), screen), "")
          << entry.fileName << " " << drug;
      ++plots;
      (recording::IsInhaled(drug) ? inhaled : intravenous) = true;
    }
  }
  EXPECT_GE(plots, 8u);
  EXPECT_TRUE(inhaled && intravenous);
}

TEST_F(AgreeTest, PlotScaleRepeatsEveryPixel) {
  const recording::RecordingListing& entry = list.entries.front();
  const std::string drug = std::to_string(
      recording::UsableDrugs(recording::ReadDrugIndex("Recorder/" + entry.drugFileName)).front());
  // Found in Recorder/ of --dir, and by its path.
  ASSERT_EQ(Rectool({"--dir", ".", "plot", entry.fileName, drug, "-o", "one.png"}), 0);
  ASSERT_EQ(
      Rectool({"plot", "Recorder/" + entry.fileName, drug, "-o", "three.png", "--scale", "3"}), 0);
  PngImage one, three;
  ASSERT_TRUE(ReadPng((dir.path() / "one.png").string(), one));
  ASSERT_TRUE(ReadPng((dir.path() / "three.png").string(), three));
  ASSERT_EQ(three.width, 3 * 640);
  ASSERT_EQ(three.height, 3 * 350);
  // Each pixel of the small image becomes a block of 3 by 3. Pixel (4, 7) of the large one, for
  // instance, must equal (1, 2) of the small one, which is index 2 * 640 + 1 = 1281.
  for (int y = 0; y < three.height; ++y)
    for (int x = 0; x < three.width; ++x)
      ASSERT_EQ(three.indices[static_cast<std::size_t>(y * three.width + x)],
                one.indices[static_cast<std::size_t>(y / 3 * 640 + x / 3)])
          << x << "," << y;
}

}  // namespace
