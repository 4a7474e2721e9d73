#pragma once
// signs and drugs: every vital sign and every drug of the simulator's table, with the keys the
// other commands take, their units and the columns they give in rectool's tables.
#include <string>
#include <string_view>
#include <vector>

#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/options.hpp"

namespace rectool {

// Both lists take a format and a file, nothing else.
struct NamesOptions : CommonOptions, OutputOption {
  Format format = Format::Text;
};
using SignsOptions = NamesOptions;
using DrugsOptions = NamesOptions;

// A drug as the drugs command lists it.
struct DrugFacts {
  int number;
  std::string key;         // as --drugs and the columns name it: "nitrous-oxide"
  std::string name;        // the table's: "Nitrous Oxide"
  std::string_view group;  // "inhaled agent" or "intravenous"
  std::string unit;
  std::vector<std::string> columns;  // as the dataset and the summary name them
};
// Drugs 1 to 27, in their numbers' order.
std::vector<DrugFacts> DrugList();

Check AddNamesCommand(CLI::App& command, NamesOptions& o);
int RunSigns(const SignsOptions& o, Messages& messages);
int RunDrugs(const DrugsOptions& o, Messages& messages);

}  // namespace rectool
