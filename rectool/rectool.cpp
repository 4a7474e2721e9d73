#include "rectool/rectool.hpp"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>

#include "platform/threads.hpp"
#include "rectool/batch.hpp"
#include "rectool/command_line.hpp"
#include "rectool/dataset.hpp"
#include "rectool/edf_command.hpp"
#include "rectool/facts.hpp"
#include "rectool/figure.hpp"
#include "rectool/options.hpp"
#include "rectool/report.hpp"
#include "rectool/single.hpp"
#include "rectool/summary.hpp"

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

// --jobs 1, or RECTOOL_JOBS=1 in the environment whatever the command line says, keeps the whole
// command on this thread: not even a writer's helper is started.
bool OneThread(const ChosenCommand& command) {
  const char* jobs = std::getenv("RECTOOL_JOBS");
  return command.Jobs() == 1 || (jobs != nullptr && std::string_view(jobs) == "1");
}

unsigned Threads(const ChosenCommand& command) {
  return OneThread(command) ? 1 : command.Jobs() != 0 ? command.Jobs() : AllCores();
}

}  // namespace

const std::vector<CommandEntry>& Commands() {
  static const std::vector<CommandEntry> commands = {
      MakeCommand(
          "list", "One line per recording, newest first", AddList,
          [](const ListOptions& o, const RunContext& c) { return RunList(o, c.messages); },
          [](const ListOptions&) { return true; }),
      MakeCommand(
          "vitals", "A recording's vital signs", AddVitals,
          [](const VitalsOptions& o, const RunContext& c) { return RunVitals(o, c.messages); }),
      MakeCommand("drug", "A drug's concentrations in a recording", AddDrugCommand,
                  [](const DrugOptions& o, const RunContext& c) { return RunDrug(o, c.messages); }),
      MakeCommand(
          "events", "A recording's event messages", AddEvents,
          [](const EventsOptions& o, const RunContext& c) { return RunEvents(o, c.messages); }),
      MakeCommand("plot", "drugdata's screen with a drug's plot, as PNG", AddPlot,
                  [](const PlotOptions& o, const RunContext& c) { return RunPlot(o, c.messages); }),
      MakeCommand(
          "export", "Every table of every recording into a directory", AddExport,
          [](const ExportOptions& o, const RunContext& c) {
            return RunExport(o, c.out, c.messages, c.errIsTerminal, c.threads);
          },
          [](const ExportOptions&) { return true; }),
      MakeCommand("figure", "Trend chart of vital signs, drugs and events, as SVG or PNG",
                  AddFigure,
                  [](const FigureOptions& o, const RunContext& c) {
                    return RunFigure(o, c.messages, c.threads);
                  }),
      MakeCommand(
          "report", "A debrief page of a recording, or of every recording with --out, as HTML",
          AddReport,
          [](const ReportOptions& o, const RunContext& c) {
            return RunReportCommand(o, c.messages, c.threads);
          },
          [](const ReportOptions& o) { return !o.outDir.empty(); }),
      MakeCommand(
          "dataset", "Vital signs and drug concentrations of many recordings in one table",
          AddDataset,
          [](const DatasetOptions& o, const RunContext& c) {
            return RunDataset(o, c.messages, c.threads);
          },
          [](const DatasetOptions& o) { return o.recordings.empty(); }),
      MakeCommand(
          "signs", "Every vital sign: its key, CSV columns, unit and label", AddNamesCommand,
          [](const SignsOptions& o, const RunContext& c) { return RunSigns(o, c.messages); }),
      MakeCommand("summary",
                  "One row per recording: its facts, and its signs', ranges', drugs' and events' "
                  "figures",
                  AddSummary,
                  [](const SummaryOptions& o, const RunContext& c) {
                    return RunSummary(o, c.messages, c.threads);
                  }),
      MakeCommand("edf", "A recording's signs, drugs and events as an EDF+ or BDF+ file", AddEdf,
                  [](const EdfOptions& o, const RunContext& c) { return RunEdf(o, c.messages); }),
      MakeCommand(
          "drugs", "Every drug: its number, key, name, group, unit and CSV columns",
          AddNamesCommand,
          [](const DrugsOptions& o, const RunContext& c) { return RunDrugs(o, c.messages); }),
  };
  return commands;
}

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
  const ChosenCommand& command = *parsed.command;
  const CommonOptions& o = command.Common();
  // A working directory that is not there is a mistake in the command line, not an empty one.
  std::error_code ec;
  if (!o.dir.empty() && !std::filesystem::is_directory(o.dir, ec)) {
    messages.Say("--dir " + o.dir + ": no such directory");
    err << '\n' << parsed.usage << std::flush;
    return 2;
  }
  const std::string where = o.dir.empty() ? std::string("the current folder") : o.dir;
  if (command.ListsFolder()) {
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
  const platform::OneThreadScope oneThread(OneThread(command));
  try {
    code = command.Run(RunContext{summary, messages, errIsTerminal, Threads(command)});
  } catch (...) {
    messages.SayFailure(command.Subject(), std::current_exception());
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
