// Which cells of the drug list can be picked, and the names the panel shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "drugview/drugdata_program.hpp"
#include "platform/graphics.hpp"
#include "shell/colours.hpp"
#include "shell/frame.hpp"
#include "tests/support/scenario.hpp"

namespace {

TEST(DrugList, OnlyTheBoxesOfPresentDrugsCanBePicked) {
  drugview::ClearDrugIndex();
  drugview::drugIndex.present.fill(true);  // drugs 0 and 28 included
  std::set<std::pair<int, int>> available;
  for (int column = -1; column <= 5; ++column)
    for (int row = -1; row <= 22; ++row)
      if (drugview::DrugCellAvailable(static_cast<std::int16_t>(column),
                                      static_cast<std::int16_t>(row)))
        available.insert({column, row});
  std::set<std::pair<int, int>> expected;
  for (int row = 1; row <= 15; ++row) {
    if (row != 5 && row != 6) expected.insert({1, row});
    if (row != 8) expected.insert({3, row});
  }
  EXPECT_EQ(available, expected);

  // Each real drug in exactly one of them; the groups keep their own order.
  std::set<int> drugs;
  for (const auto& [column, row] : expected) drugs.insert(drugview::DrugCellAt(column, row).drug);
  EXPECT_EQ(drugs.size(), 27u);
  EXPECT_EQ(*drugs.begin(), 1);
  EXPECT_EQ(*drugs.rbegin(), 27);
  EXPECT_EQ(drugview::DrugCellAt(1, 11).drug, 5);  // Methohexital between Ketamine and Midazolam
  EXPECT_EQ(drugview::DrugCellAt(3, 2).drug, 16);  // Fentanyl before Meperidine
  EXPECT_EQ(drugview::DrugCellAt(3, 3).drug, 15);

  drugview::drugIndex.present[16] = false;
  EXPECT_FALSE(drugview::DrugCellAvailable(3, 2));
  bool selected = true;
  drugview::DrugCellAt(3, 3).selected = true;
  EXPECT_TRUE(drugview::DrugListCell(3, 3, selected));
  EXPECT_TRUE(selected);
  EXPECT_FALSE(drugview::DrugListCell(3, 16, selected));
  EXPECT_FALSE(drugview::DrugListCell(2, 3, selected));
  drugview::DrugDataProgram().resetState();
  EXPECT_FALSE(drugview::DrugCellAt(3, 3).selected);
}

// The pixels that `text` sets in the default font with its baseline at (x, y).
std::set<std::pair<int, int>> TextPixels(int x, int y, std::string_view text) {
  const std::string saved = testsupport::ScreenCopy();
  platform::TheScreen().pixels.fill(0);
  platform::SetColour(15);
  platform::OutTextXY(x, y, text);
  std::set<std::pair<int, int>> lit;
  for (int py = y - 7; py <= y; ++py)
    for (int px = x; px < x + 8 * static_cast<int>(text.size()); ++px)
      if (testsupport::Pixel(px, py) == 15) lit.insert({px, py});
  std::copy(saved.begin(), saved.end(), platform::TheScreen().pixels.begin());
  return lit;
}

// The pixels of `colour` on line `line` of the panel, in the 20 characters from x.
std::set<std::pair<int, int>> Shown(int x, int line, int colour) {
  std::set<std::pair<int, int>> lit;
  const int y = 40 + 12 * line;
  for (int py = y - 7; py <= y; ++py)
    for (int px = x; px < std::min(x + 8 * 20, 600); ++px)  // the frame stands at 600
      if (testsupport::Pixel(px, py) == colour) lit.insert({px, py});
  return lit;
}

TEST(DrugList, EveryCellShowsItsDrugsNameAndTheHeadingsStandBetween) {
  testsupport::ResetHost();
  shell::blackAndWhite = false;
  shell::ComputeColourScheme();
  shell::UseProgram(drugview::DrugDataProgram());
  platform::ResetGraphicsState();
  drugview::DrugDataProgram().resetState();
  drugview::DrawDrugListPanel();
  constexpr int kNames = 15, kHeadings = 14;  // white names, yellow headings
  for (const auto& [column, x] : {std::pair{1, 148}, std::pair{3, 432}}) {
    for (int row = 1; row <= 15; ++row) {
      const int drug = drugview::DrugCellAt(column, row).drug;
      if (drug == 0) continue;
      EXPECT_EQ(Shown(x + 24, row, kNames),
                TextPixels(x + 24, 40 + 12 * row, recording::DrugTable(drug).name))
          << column << "," << row;
    }
  }
  // A few by name: the list's order is not the drug numbers' order.
  EXPECT_EQ(Shown(172, 11, kNames), TextPixels(172, 172, "Methohexital"));
  EXPECT_EQ(Shown(456, 2, kNames), TextPixels(456, 64, "Fentanyl"));
  EXPECT_EQ(Shown(456, 3, kNames), TextPixels(456, 76, "Meperidine"));
  EXPECT_EQ(Shown(148, 0, kHeadings), TextPixels(148, 40, "INHALATION AGENTS"));
  EXPECT_EQ(Shown(148, 6, kHeadings), TextPixels(148, 112, "IV ANESTHETICS"));
  EXPECT_EQ(Shown(432, 0, kHeadings), TextPixels(432, 40, "NARCOTICS"));
  EXPECT_EQ(Shown(432, 8, kHeadings), TextPixels(432, 136, "NEUROMUSCULAR AGENTS"));
  EXPECT_TRUE(Shown(148, 5, kNames).empty() && Shown(148, 5, kHeadings).empty());
}

}  // namespace
