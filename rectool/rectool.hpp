#pragma once
// rectool as a function, so that tests run it in-process.
#include <ostream>
#include <string>
#include <vector>

namespace rectool {

// Runs rectool with `args` (args[0] is the program's name) and gives its exit code: 0 done,
// 1 a recording or an output failed, 2 usage. Help, version and export's summary go to `out`,
// messages and progress to `err` (progress only when `errIsTerminal`). Output meant for the
// standard output goes to file descriptor 1.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool errIsTerminal = false);

}  // namespace rectool
