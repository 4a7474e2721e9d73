#include "rectool/rectool.hpp"

#include <new>

#include "rectool/batch.hpp"
#include "rectool/options.hpp"
#include "rectool/single.hpp"

namespace rectool {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool errIsTerminal) {
  const Parsed parsed = ParseCommandLine(args);
  if (parsed.exitCode >= 0) {
    out << parsed.out << std::flush;
    err << parsed.err << std::flush;
    return parsed.exitCode;
  }
  Messages messages(err);
  const Options& o = parsed.options;
  try {
    switch (o.command) {
      case Command::List:
        return RunList(o, out, messages);
      case Command::Vitals:
        return RunVitals(o, messages);
      case Command::Drug:
        return RunDrug(o, messages);
      case Command::Events:
        return RunEvents(o, messages);
      case Command::Plot:
        return RunPlot(o, messages);
      case Command::Export:
        return RunExport(o, out, messages, errIsTerminal, AllCores());
    }
  } catch (const std::bad_alloc&) {
    messages.Say("Out of memory!");
  }
  return 1;
}

}  // namespace rectool
