#include "rectool/rectool.hpp"

#include <exception>
#include <filesystem>
#include <new>

#include "rectool/batch.hpp"
#include "rectool/dataset.hpp"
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
  const Options& o = parsed.options;
  // A working directory that is not there is a mistake in the command line, not an empty one.
  std::error_code ec;
  if (!o.dir.empty() && !std::filesystem::is_directory(o.dir, ec)) {
    err << "rectool: --dir " << o.dir << ": no such directory\n\n" << parsed.usage << std::flush;
    return 2;
  }
  Messages messages(err);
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
      case Command::Dataset:
        return RunDataset(o, messages, AllCores());
      case Command::Signs:
        return RunSigns(o, messages);
    }
  } catch (const std::bad_alloc&) {
    messages.Say("Out of memory!");
  } catch (const std::exception& e) {
    messages.Say(e.what());
  }
  return 1;
}

}  // namespace rectool
