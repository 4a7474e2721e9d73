/*
 * Looks up a drug's name in the drug table by number.
 */
#pragma once
#include <string_view>

#include "drugview/drug_file.hpp"

namespace rectool {
inline std::string_view DrugName(int drug) {
  return drugview::DrugTable(drug).name;
}
}  // namespace rectool
