#pragma once
// rectool's command line: the commands, their options, the names of signs and drugs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording/vital_signs.hpp"

namespace rectool {

enum class Command { List, Vitals, Drug, Events, Plot, Export, Dataset, Signs, Drugs, Figure, Report };
enum class Format { Text, Table, Csv, Json };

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

struct Options {
  Command command = Command::List;
  std::string dir;        // the directory that holds Recorder/; empty: the current one
  std::string recording;  // REC
  int drug = 0;           // 1..27
  SignSet signs{};
  Format format = Format::Text;
  std::string output;  // -o; empty or "-": standard output
  std::string outDir;  // export --out
  bool details = false;
  int scale = 1;
  ChartOptions chart;        // figure and report
  unsigned jobs = 0;         // --jobs of the batch commands; 0: every core rectool may run on
  std::uint64_t memory = 0;  // their --memory, in bytes; 0: the default budget
  // dataset
  std::vector<std::string> recordings;  // none: every recording, in the list's order
  bool allDrugs = true;                 // every drug usable in any chosen recording
  std::vector<int> drugs;               // otherwise these, in drug-number order
  double interval = 0;                  // seconds between rows; 0: a row per sample
  std::optional<double> from, to;       // seconds
  std::optional<std::string> around;    // the text of the events to cut windows around
  double before = 60, after = 300;      // the window around each event, in seconds
  bool longForm = false;
  bool force = false;  // a table however large
};

struct Parsed {
  // -1: go on and run the command; otherwise end at once with this exit code after writing
  // `out` to standard output and `err` to standard error (help, version, usage errors).
  int exitCode = -1;
  std::string out;
  std::string err;
  Options options;
  std::string usage;  // the chosen command's help, for a usage error found later
};

// args[0] is the program's name. Each command's options are read by its own part of the table
// of commands.
Parsed ParseCommandLine(const std::vector<std::string>& args);

}  // namespace rectool
