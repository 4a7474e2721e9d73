#pragma once
// The commands over every recording of the working directory.
#include <ostream>

#include "rectool/command_support.hpp"
#include "rectool/parallel.hpp"

namespace rectool {

int RunList(const Options& o, Messages& messages);
// Export on `threads` threads.
int RunExport(const Options& o, std::ostream& out, Messages& messages, bool progress,
              unsigned threads);

}  // namespace rectool
