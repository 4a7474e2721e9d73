#pragma once
// summary: one row per recording, for a cohort: its facts; for each chosen sign's column the
// first value, the lowest and highest with their times and the median; the minutes and the
// runs outside each range; each drug's start and peaks; the times of chosen events.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/listing.hpp"
#include "rectool/options.hpp"

namespace rectool {

struct SummaryOptions : CommonOptions, OutputOption, BudgetOptions {
  std::vector<std::string> recordings;  // none: every recording
  SignSet signs{};                      // default: every sign
  std::vector<RangeBound> ranges;       // replace the report's defaults of their columns
  // NAME=TEXT: the column NAME_s, the time of the first event whose text holds TEXT (folded).
  std::vector<std::pair<std::string, std::string>> events;
  Format format = Format::Csv;
};

Check AddSummary(CLI::App& command, SummaryOptions& o);

// A cell of the table: empty, a text, a whole number, a single as it was stored, a double.
using SummaryCell = std::variant<std::monostate, std::string, std::int64_t, float, double>;
struct SummaryTable {
  std::vector<std::string> names;              // the columns, in their order
  std::vector<std::vector<SummaryCell>> rows;  // one a recording, in the order given
  bool complete = true;  // false: a recording was not read whole, and that was said
};
// The recordings of the table, newest first as the list has them, whatever the order given: the
// named ones, or all of them; false when one could not be found or listed (said).
bool ChosenSummaryRecordings(const SummaryOptions& o, unsigned threads, std::vector<Listed>& chosen,
                             Messages& messages);
// The table of `chosen`, each cell computed once for every form; what is wrong with a recording
// is said on `messages` and becomes its status.
SummaryTable MakeSummaryTable(const std::vector<Listed>& chosen, const SummaryOptions& o,
                              unsigned threads, Messages& messages);
// The CSV that `summary --format csv` writes of these recordings under these ranges, every sign
// chosen, nothing said: report --out writes it as index.csv beside its index, having said what
// it found wrong itself.
std::string SummaryCsv(const std::vector<Listed>& recordings, const std::vector<RangeBound>& ranges,
                       unsigned threads);
int RunSummary(const SummaryOptions& o, Messages& messages, unsigned threads);

}  // namespace rectool
