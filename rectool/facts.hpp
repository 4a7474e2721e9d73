#pragma once
// signs and drugs: every vital sign and every drug of the simulator's table, with the keys the
// other commands take, their units and the columns they give in rectool's tables.
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/options.hpp"

namespace rectool {

struct SignsOptions : CommonOptions, OutputOption {
  Format format = Format::Text;
};
struct DrugsOptions : CommonOptions, OutputOption {
  Format format = Format::Text;
};

Check AddSignsCommand(CLI::App& command, SignsOptions& o);
int RunSigns(const SignsOptions& o, Messages& messages);
Check AddDrugsCommand(CLI::App& command, DrugsOptions& o);
int RunDrugs(const DrugsOptions& o, Messages& messages);

}  // namespace rectool
