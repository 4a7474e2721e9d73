#pragma once
// What each command adds to rectool's command line, and the pieces the commands share there.
// Each command's header has its options struct, its Add… and its Run…; the table of commands
// joins them.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "rectool/options.hpp"

namespace CLI {
class App;
}

namespace rectool {

class Messages;

// Made once the words are parsed: nothing when the command's options hold together, else the
// usage error to give.
using Check = std::function<std::string()>;

// What a command runs with beside its options.
struct RunContext {
  std::ostream& out;  // the summary
  Messages& messages;
  bool errIsTerminal;
  unsigned threads;  // --jobs, or every core rectool may run on
};

// A command's options, of its own struct O, with the functions that run it. What a run needs to
// know of them beyond its own function, it finds by the options O has.
template <class O>
class CommandWith final : public ChosenCommand {
 public:
  using RunFunction = int (*)(const O& o, const RunContext& context);
  using ListsFolderFunction = bool (*)(const O& o);

  CommandWith(const char* name, RunFunction run, ListsFolderFunction listsFolder)
      : name_(name), run_(run), listsFolder_(listsFolder) {}

  O options;

  CommonOptions& Common() override { return options; }
  const CommonOptions& Common() const override { return options; }
  bool ListsFolder() const override { return listsFolder_ != nullptr && listsFolder_(options); }
  unsigned Jobs() const override {
    if constexpr (std::is_base_of_v<BudgetOptions, O>)
      return options.jobs;
    else
      return 0;
  }
  std::string_view Subject() const override {
    // The shared options are bases; a folder and a list of recordings are the own fields of the
    // commands that take them.
    const O& o = options;
    if constexpr (requires { o.outDir; }) {
      if (!o.outDir.empty()) return o.outDir;
    }
    if constexpr (std::is_base_of_v<OutputOption, O>) {
      if (!o.output.empty() && o.output != "-") return o.output;
    }
    if constexpr (std::is_base_of_v<RecordingOption, O>) {
      if (!o.recording.empty()) return o.recording;
    }
    if constexpr (requires { o.recordings; }) {
      if (o.recordings.size() == 1) return o.recordings[0];
    }
    return name_;
  }
  int Run(const RunContext& context) const override { return run_(options, context); }

 private:
  const char* name_;
  RunFunction run_;
  ListsFolderFunction listsFolder_;
};

// A command added to the command line: the object its options are read into, and their check.
struct AddedCommand {
  std::unique_ptr<ChosenCommand> command;
  Check check;
};

struct CommandEntry {
  const char* name;
  const char* description;
  // Adds the command's options, to be read into a new object of the command's own struct.
  std::function<AddedCommand(CLI::App& command)> add;
};

// The entry of a command whose options are an O: `add` adds them and gives the check that reads
// what needs more than CLI11, `run` runs the command, and `listsFolder` (none: never) says
// whether it lists the working directory's recordings.
template <class O>
CommandEntry MakeCommand(const char* name, const char* description, Check (*add)(CLI::App&, O&),
                         typename CommandWith<O>::RunFunction run,
                         typename CommandWith<O>::ListsFolderFunction listsFolder = nullptr) {
  return {name, description, [=](CLI::App& command) {
            auto chosen = std::make_unique<CommandWith<O>>(name, run, listsFolder);
            O& o = chosen->options;
            Check check = add(command, o);
            if constexpr (std::is_base_of_v<OutputOption, O>) {
              // "-o -" is the standard output, as no -o is; the check sees it so.
              return AddedCommand{std::move(chosen), [&o, read = std::move(check)] {
                                    if (o.output == "-") o.output.clear();
                                    return read();
                                  }};
            } else {
              return AddedCommand{std::move(chosen), std::move(check)};
            }
          }};
}

// Every command, in the order the help lists them.
const std::vector<CommandEntry>& Commands();

// The comma-separated items of `list`, without the blanks around each; an empty item stays.
std::vector<std::string_view> SplitList(std::string_view list);
// Small letters, and '-' for a blank: the form names are compared and keyed in.
std::string Folded(std::string_view text);
// Comma-separated drugs, each once in the order given, or "none" for no drug; nothing when one
// is unknown (`error` says which).
std::optional<std::vector<int>> ParseDrugs(std::string_view list, std::string& error);

// The options several commands take alike.
void AddRecording(CLI::App& command, RecordingOption& o);
// The file to write, standard output by default.
// REC…, for the commands over several recordings: none means every recording.
void AddRecordings(CLI::App& command, std::vector<std::string>& recordings);
void AddOutput(CLI::App& command, OutputOption& o);
void AddFormat(CLI::App& command, std::string& format, const std::vector<std::string>& names);
void AddSigns(CLI::App& command, std::string& signs);
void AddDrug(CLI::App& command, std::string& drug);
void AddBudget(CLI::App& command, BudgetOptions& o);  // --jobs and --memory
Format FormatNamed(const std::string& name);
// The checks of those: the error, or nothing.
std::string ReadSigns(const std::string& list, SignSet& signs);
std::string ReadDrug(const std::string& name, int& drug);
// A time option's text (`option` names it) into seconds from the start; nothing when empty.
std::string ReadTime(const char* option, const std::string& text, std::optional<double>& value);
// --range's texts, each of comma-separated bounds, added to `ranges`; the error, or nothing.
std::string ReadRanges(const std::vector<std::string>& texts, std::vector<RangeBound>& ranges);
// --interval's text: a positive number of seconds, bare or with a unit ("10", "2.5s", "1min").
std::string ReadInterval(const std::string& text, double& interval);
// "1200x800", each side within reason for a figure.
bool ParseSize(std::string_view text, int& width, int& height);
// --from and --to, the end not before the start.
std::string ReadWindow(const std::string& from, const std::string& to, std::optional<double>& start,
                       std::optional<double>& end);

}  // namespace rectool
