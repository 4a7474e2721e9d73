#pragma once
// dataset: the vital signs and drug concentrations of many recordings as one tidy table on one
// time grid, cut to time windows or to windows around events.
#include <optional>
#include <string>
#include <vector>

#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/options.hpp"

namespace rectool {

struct DatasetOptions : CommonOptions, OutputOption, BudgetOptions {
  std::vector<std::string> recordings;  // none: every recording, in the list's order
  SignSet signs{};
  Format format = Format::Text;
  bool allDrugs = true;               // every drug usable in any chosen recording
  std::vector<int> drugs;             // otherwise these, in drug-number order
  double interval = 0;                // seconds between rows; 0: a row per sample
  std::optional<double> from, to;     // seconds
  std::optional<std::string> around;  // the text of the events to cut windows around
  double before = 60, after = 300;    // the window around each event, in seconds
  bool longForm = false;
  bool force = false;  // a table however large
};

// The recordings are made on `threads` threads; the output keeps their order and holds no more
// than the recordings in flight.
Check AddDataset(CLI::App& command, DatasetOptions& o);
int RunDataset(const DatasetOptions& o, Messages& messages, unsigned threads);

// `text` with its letters small, for a search without regard to case: ASCII and the Latin and
// Greek capitals of the PC's code page, which are all there is in an event's text.
std::string FoldedUtf8(std::string_view text);

}  // namespace rectool
