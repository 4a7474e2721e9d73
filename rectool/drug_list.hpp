#pragma once
// drugs: every drug of the simulator's table, with its key, group, unit and the columns it
// gives in rectool's tables.
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/options.hpp"

namespace rectool {

struct DrugsOptions : CommonOptions, OutputOption {
  Format format = Format::Text;
};

Check AddDrugsCommand(CLI::App& command, DrugsOptions& o);
int RunDrugs(const DrugsOptions& o, Messages& messages);

}  // namespace rectool
