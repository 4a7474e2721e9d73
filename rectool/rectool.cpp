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
bool Deliver(std::ostream& out, std::string_view text, std::ostream& err) {
  errno = 0;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.flush();
  if (out) return true;
  const int error = errno;
  err << "rectool: standard output: " << (error != 0 ? SystemText(error) : "cannot be written")
      << '\n'
      << std::flush;
  return false;
}

// Fixed room for a stream: what passes its end is dropped, and nothing is ever allocated.
class FixedRoom : public std::streambuf {
 public:
  FixedRoom() { setp(room_, room_ + sizeof room_); }
  std::string_view View() const { return {pbase(), static_cast<std::size_t>(pptr() - pbase())}; }

 private:
  char room_[1024];
};

// The room comes first among the bases, so that it is made before the stream that writes to it.
class FixedStream : private FixedRoom, public std::ostream {
 public:
  FixedStream() : std::ostream(static_cast<FixedRoom*>(this)) {}
  using FixedRoom::View;
};

std::string_view CommandWord(Command command) {
  switch (command) {
    case Command::List:
      return "list";
    case Command::Vitals:
      return "vitals";
    case Command::Drug:
      return "drug";
    case Command::Events:
      return "events";
    case Command::Plot:
      return "plot";
    case Command::Export:
      return "export";
    case Command::Dataset:
      return "dataset";
    case Command::Signs:
      return "signs";
    case Command::Figure:
      return "figure";
    case Command::Report:
      return "report";
  }
  return "rectool";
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
      return RunDataset(o, messages, o.jobs != 0 ? o.jobs : AllCores());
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
  // A name given on the command line may hold control bytes too: every message goes through
  // the one place that shows them.
  Messages messages(err);
  if (parsed.exitCode >= 0) {
    const bool delivered = Deliver(out, parsed.out, err);
    messages.Pass(parsed.err);
    return delivered ? parsed.exitCode : 1;
  }
  const Options& o = parsed.options;
  // A working directory that is not there is a mistake in the command line, not an empty one.
  std::error_code ec;
  if (!o.dir.empty() && !std::filesystem::is_directory(o.dir, ec)) {
    messages.Say("--dir " + o.dir + ": no such directory");
    err << '\n' << parsed.usage << std::flush;
    return 2;
  }
  const std::string where = o.dir.empty() ? std::string("the current folder") : o.dir;
  if (o.command == Command::List || o.command == Command::Export ||
      (o.command == Command::Dataset && o.recordings.empty()) ||
      (o.command == Command::Report && !o.outDir.empty())) {
    // Listing a folder that holds no recordings at all is a wrong folder, not an empty list.
    const std::string recorder = RecorderDirectory(o.dir);
    if (recorder.empty()) {
      messages.Say(where +
                   " holds no Recorder folder (name the folder that holds it with --dir DIR)");
      return 2;
    }
    DIR* d = opendir(recorder.c_str());
    if (d == nullptr) {
      const int error = errno;
      messages.Say(recorder + ": " + SystemText(error));
      return 1;
    }
    closedir(d);
  }
  // The summary is kept in room of its own, to be delivered even when memory has run out.
  FixedStream summary;
  int code = 1;
  try {
    code = RunCommand(o, summary, messages, errIsTerminal);
  } catch (...) {
    // What failed is named: the output the command was making where it has one, else the
    // recording, else the command.
    const std::string_view what = !o.outDir.empty() ? std::string_view(o.outDir)
                                  : !o.output.empty() && o.output != "-"
                                      ? std::string_view(o.output)
                                  : !o.recording.empty()     ? std::string_view(o.recording)
                                  : o.recordings.size() == 1 ? std::string_view(o.recordings[0])
                                                             : CommandWord(o.command);
    messages.SayFailure(what, std::current_exception());
  }
  try {
    if (!summary.View().empty() && !Deliver(out, summary.View(), err)) return 1;
  } catch (...) {
    messages.SayFailure("standard output", std::current_exception());
    return 1;
  }
  return code;
}

}  // namespace rectool
