#pragma once
// summary: one row per recording, for a cohort: its facts; for each chosen sign's column the
// first value, the lowest and highest with their times and the median; the minutes and the
// runs outside each range; each drug's start and peaks; the times of chosen events.
#include <string>
#include <utility>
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
// The CSV that `summary --format csv` writes of these recordings under these ranges, every sign
// chosen, nothing said: report --out writes it as index.csv beside its index, having said what
// it found wrong itself.
std::string SummaryCsv(const std::vector<Listed>& recordings, const std::vector<RangeBound>& ranges,
                       unsigned threads);
int RunSummary(const SummaryOptions& o, Messages& messages, unsigned threads);

}  // namespace rectool
