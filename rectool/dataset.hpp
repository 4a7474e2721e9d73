#pragma once
// dataset: the vital signs and drug concentrations of many recordings as one tidy table on one
// time grid, cut to time windows or to windows around events.
#include <optional>
#include <string>
#include <vector>

#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/listing.hpp"
#include "rectool/options.hpp"
#include "values/dataset.hpp"

namespace rectool {

struct DatasetOptions : CommonOptions, OutputOption, BudgetOptions {
  std::vector<std::string> recordings;  // none: every recording, in the list's order
  SignSet signs{};
  Format format = Format::Text;
  bool allDrugs = true;             // every drug usable in any chosen recording
  std::vector<int> drugs;           // otherwise these, in drug-number order
  double interval = 0;              // seconds between rows; 0: a row per sample
  std::optional<double> from, to;   // seconds
  std::vector<std::string> around;  // the events to cut windows around hold any of these texts
  bool first = false;               // only each recording's first such event
  double before = 60, after = 300;  // the window around each event, in seconds
  bool longForm = false;
  bool force = false;  // a table however large
};

// The dataset's words as given, read into its options with the command's checks: for the
// command line and for the Python module alike.
struct DatasetWords {
  std::string signs = "all", drugs = "all", interval, from, to, before = "60", after = "300";
  std::optional<std::string> around;  // one text, as the Python module gives it
  std::vector<std::string> arounds;   // or several, as the command line gives them
  bool first = false;
};
// The error, or nothing.
std::string ReadDatasetWords(const DatasetWords& w, DatasetOptions& o);

// The recordings are made on `threads` threads; the output keeps their order and holds no more
// than the recordings in flight.
Check AddDataset(CLI::App& command, DatasetOptions& o);
int RunDataset(const DatasetOptions& o, Messages& messages, unsigned threads);

// The dataset as values, whole, for a program that keeps the table (the Python module); the
// command itself streams. Every chosen recording's rows, in the list's order, made on
// `threads` threads.
struct DatasetTable {
  std::vector<values::ColumnHead> columns;  // after the recording's facts
  std::vector<Listed> recordings;           // each with its rows below
  std::vector<values::DatasetBlock> rows;
  bool whole = true;  // false: something could not be read, and was said
};
// False, said, when no table can be made (a drug data file's index that cannot be read).
bool MakeDatasetTable(const DatasetOptions& o, Messages& messages, unsigned threads,
                      DatasetTable& table);

// `text` with its letters small, for a search without regard to case: ASCII and the Latin and
// Greek capitals of the PC's code page, which are all there is in an event's text.
std::string FoldedUtf8(std::string_view text);

// Whether an event's text holds any of the texts given, without regard to case; every text
// does when none is given. For every command that picks events by their text.
class EventMatch {
 public:
  EventMatch() = default;
  explicit EventMatch(const std::vector<std::string>& texts);
  bool operator()(std::string_view utf8) const;

 private:
  std::vector<std::string> folded_;
};

}  // namespace rectool
