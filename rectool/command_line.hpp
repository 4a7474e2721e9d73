#pragma once
// What each command adds to rectool's command line, and the pieces the commands share there.
// Each command's file has its Add… beside its Run…; the table of commands joins them.
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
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

struct CommandEntry {
  const char* name;
  const char* description;
  Command command;
  // Adds the command's options, read into `o`; the check reads what needs more than CLI11.
  Check (*add)(CLI::App& command, Options& o);
  int (*run)(const Options& o, const RunContext& context);
  // Whether the command lists the working directory's recordings, which must then be there.
  bool (*listsFolder)(const Options& o);
};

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
void AddRecording(CLI::App& command, Options& o);
void AddOutput(CLI::App& command, Options& o);  // the file to write, standard output by default
void AddFormat(CLI::App& command, std::string& format, const std::vector<std::string>& names);
void AddSigns(CLI::App& command, std::string& signs);
void AddDrug(CLI::App& command, std::string& drug);
void AddBudget(CLI::App& command, Options& o);  // --jobs and --memory
Format FormatNamed(const std::string& name);
// The checks of those: the error, or nothing.
std::string ReadSigns(const std::string& list, SignSet& signs);
std::string ReadDrug(const std::string& name, int& drug);
// A time option's text (`option` names it) into seconds from the start; nothing when empty.
std::string ReadTime(const char* option, const std::string& text, std::optional<double>& value);
// "1200x800", each side within reason for a figure.
bool ParseSize(std::string_view text, int& width, int& height);
// --from and --to, the end not before the start.
std::string ReadWindow(const std::string& from, const std::string& to, std::optional<double>& start,
                       std::optional<double>& end);

}  // namespace rectool
