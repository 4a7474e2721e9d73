#include "rectool/rectool.hpp"

#include <dirent.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "rectool/batch.hpp"
#include "rectool/dataset.hpp"
#include "rectool/figure.hpp"
#include "rectool/options.hpp"
#include "rectool/report.hpp"
#include "rectool/single.hpp"

namespace rectool {
namespace {

std::string SystemText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Writes `text` to `out` and tells whether it got there; a stream that cannot take it (a full
// disk, a closed standard output) is said on `err` with the system's reason.
bool Deliver(std::ostream& out, const std::string& text, std::ostream& err) {
  errno = 0;
  out << text << std::flush;
  if (out) return true;
  const int error = errno;
  err << "rectool: standard output: " << (error != 0 ? SystemText(error) : "cannot be written")
      << '\n'
      << std::flush;
  return false;
}

int RunCommand(const Options& o, std::ostream& out, Messages& messages, bool errIsTerminal) {
  switch (o.command) {
    case Command::List:
      return RunList(o, messages);
    case Command::Vitals:
      return RunVitals(o, messages);
    case Command::Drug:
      return RunDrug(o, messages);
    case Command::Events:
      return RunEvents(o, messages);
    case Command::Plot:
      return RunPlot(o, messages);
    case Command::Export:
      return RunExport(o, out, messages, errIsTerminal, o.jobs != 0 ? o.jobs : AllCores());
    case Command::Dataset:
      return RunDataset(o, messages, AllCores());
    case Command::Signs:
      return RunSigns(o, messages);
    case Command::Figure:
      return RunFigure(o, messages, o.jobs != 0 ? o.jobs : AllCores());
    case Command::Report:
      return o.outDir.empty() ? RunReport(o, messages)
                              : RunReportAll(o, messages, o.jobs != 0 ? o.jobs : AllCores());
  }
  return 1;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool errIsTerminal) {
  const Parsed parsed = ParseCommandLine(args);
  if (parsed.exitCode >= 0) {
    const bool delivered = Deliver(out, parsed.out, err);
    err << parsed.err << std::flush;
    return delivered ? parsed.exitCode : 1;
  }
  const Options& o = parsed.options;
  // A working directory that is not there is a mistake in the command line, not an empty one.
  std::error_code ec;
  if (!o.dir.empty() && !std::filesystem::is_directory(o.dir, ec)) {
    err << "rectool: --dir " << o.dir << ": no such directory\n\n" << parsed.usage << std::flush;
    return 2;
  }
  const std::string where = o.dir.empty() ? std::string("the current folder") : o.dir;
  if (o.command == Command::List || o.command == Command::Export ||
      (o.command == Command::Dataset && o.recordings.empty()) ||
      (o.command == Command::Report && !o.outDir.empty())) {
    // Listing a folder that holds no recordings at all is a wrong folder, not an empty list.
    const std::string recorder = RecorderDirectory(o.dir);
    if (recorder.empty()) {
      err << "rectool: " << where
          << " holds no Recorder folder (name the folder that holds it with --dir DIR)\n"
          << std::flush;
      return 2;
    }
    DIR* d = opendir(recorder.c_str());
    if (d == nullptr) {
      const int error = errno;
      err << "rectool: " << recorder << ": " << SystemText(error) << '\n' << std::flush;
      return 1;
    }
    closedir(d);
  }
  Messages messages(err);
  std::ostringstream summary;
  int code = 1;
  try {
    code = RunCommand(o, summary, messages, errIsTerminal);
  } catch (...) {
    messages.Say(FailureText(std::current_exception()));
  }
  if (!summary.str().empty() && !Deliver(out, summary.str(), err)) return 1;
  return code;
}

}  // namespace rectool
