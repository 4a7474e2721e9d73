// Which cells of the drug list can be picked.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "drugview/drugdata_program.hpp"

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

}  // namespace
