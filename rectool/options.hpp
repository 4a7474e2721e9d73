#pragma once
// rectool's command line: the commands, their options, the names of signs and drugs.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/vital_signs.hpp"

namespace rectool {

enum class Format { Text, Table, Csv, Json, Edf, Bdf };

using SignSet = recording::VitalSignSet;

// A comma-separated list of sign keys, CSV column names ("abp_sys" is "abp") or "all", in any
// case and any order, blanks around the commas allowed; nothing when a name is unknown (`error`
// then says which, and the nearest known name).
std::optional<SignSet> ParseSigns(std::string_view list, std::string* error = nullptr);
// A drug by its table name (any case, a blank or a '-' alike) or its number 1..27; 0 when none.
int ParseDrug(std::string_view text);
// The drug's name in small letters with '-' for blanks: "nitrous-oxide".
std::string DrugKey(int drug);
// A time: seconds as a decimal number ("90", "1.5"), h:mm:ss ("0:01:30"), or a number with a
// unit of s, min or h ("90s", "5min", "1.5h"); nothing otherwise.
std::optional<double> ParseTime(std::string_view text);

// A bound of a normal range: the sign's CSV column (a pressure's key stands for its mean) is
// outside when below or above `value`.
struct RangeBound {
  std::string column;
  bool below = true;
  double value = 0;
};

// What figure and report draw.
struct ChartOptions {
  SignSet signs{};                        // default: hr, abp, spo2, etco2
  std::optional<std::vector<int>> drugs;  // nothing: every drug the recording holds
  bool events = false;
  std::string eventText;           // only the events whose text holds it
  std::optional<double> from, to;  // seconds from the start
  int width = 1200, height = 800;
  std::vector<RangeBound> ranges;  // replace the default bounds of their columns
};

// "spo2<90", "hr<50,hr>120": comma-separated bounds; nothing when one is not a bound of a known
// sign (`bad` then holds it).
std::optional<std::vector<RangeBound>> ParseRanges(std::string_view text, std::string* bad);

struct RunContext;

// What every command takes.
struct CommonOptions {
  std::string dir;  // the directory that holds Recorder/; empty: the current one
};

// The options several commands take alike, each added by its own Add… (rectool/command_line.hpp);
// a command's struct has those it takes among its bases.
struct RecordingOption {
  std::string recording;  // REC
};
struct OutputOption {
  std::string output;  // -o; empty or "-": standard output
};
struct BudgetOptions {
  unsigned jobs = 0;         // --jobs of the batch commands; 0: every core rectool may run on
  std::uint64_t memory = 0;  // their --memory, in bytes; 0: the default budget
};

// The command the words chose, holding its own options as read: what running it needs to know.
class ChosenCommand {
 public:
  ChosenCommand() = default;
  ChosenCommand(const ChosenCommand&) = delete;
  ChosenCommand& operator=(const ChosenCommand&) = delete;
  virtual ~ChosenCommand() = default;

  virtual CommonOptions& Common() = 0;
  virtual const CommonOptions& Common() const = 0;
  // Whether the command lists the working directory's recordings, which must then be there.
  virtual bool ListsFolder() const = 0;
  // --jobs; 0 when not given, or when the command takes none.
  virtual unsigned Jobs() const = 0;
  // What a failure of the run is about: the output the command makes where it has one, else
  // the recording, else the command.
  virtual std::string_view Subject() const = 0;
  virtual int Run(const RunContext& context) const = 0;
};

// A command's options of type O and the functions that run it (rectool/command_line.hpp).
template <class O>
class CommandWith;

struct Parsed {
  // -1: go on and run the command; otherwise end at once with this exit code after writing
  // `out` to standard output and `err` to standard error (help, version, usage errors).
  int exitCode = -1;
  std::string out;
  std::string err;
  std::unique_ptr<ChosenCommand> command;  // when exitCode is -1
  std::string usage;  // the chosen command's help, for a usage error found later

  // The chosen command's options when they are an O; nothing otherwise.
  template <class O>
  const O* OptionsOf() const {
    const auto* with = dynamic_cast<const CommandWith<O>*>(command.get());
    return with != nullptr ? &with->options : nullptr;
  }
};

// args[0] is the program's name. Each command's options are read by its own part of the table
// of commands.
Parsed ParseCommandLine(const std::vector<std::string>& args);

}  // namespace rectool
