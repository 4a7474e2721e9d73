#pragma once
// rectool report: the debrief page of a recording, or of every recording with an index.
#include <string>
#include <vector>

#include "charts/report.hpp"
#include "recording/recorder_header.hpp"
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "values/summary.hpp"

namespace rectool {

// The bounds in force: the defaults (SpO2 < 90 %, mean ABP < 65 mmHg, heart rate < 50 or > 120,
// EtCO2 < 30 or > 50 mmHg), a column's replaced wholly by those given for it.
std::vector<RangeBound> EffectiveRanges(const std::vector<RangeBound>& given);
// Each bounded column's range under the defaults and `given`, in the order of the signs'
// columns: what the page, the index and the summary count the time outside of.
std::vector<values::ColumnRange> SummaryRanges(const std::vector<RangeBound>& given);

struct MadePage {
  std::string html;
  charts::IndexRow row;      // the recording's line of the index; href left to the caller
  bool complete = true;      // false: something could not be read (said already)
  bool outOfMemory = false;  // a part was left out for want of memory
};

// The page of one recording; `header` as the list read it. `back` links to an index beside it.
MadePage MakeReportPage(const RecordingFiles& files, const recording::RecorderHeader& header,
                        const ChartOptions& c, Messages& messages, const std::string& back = "");

// The index's column headings for the bounds, in the order of the rows' `outside`.
std::vector<std::string> OutsideHeadings(const std::vector<RangeBound>& ranges);

// A page of REC, or with --out DIR of every recording.
struct ReportOptions : CommonOptions, RecordingOption, OutputOption, BudgetOptions {
  std::string outDir;  // --out
  ChartOptions chart;
};
Check AddReport(CLI::App& command, ReportOptions& o);
// A page of one recording, or with --out of every one on `threads` threads.
int RunReportCommand(const ReportOptions& o, Messages& messages, unsigned threads);
int RunReport(const ReportOptions& o, Messages& messages);
// Report --out on `threads` threads.
int RunReportAll(const ReportOptions& o, Messages& messages, unsigned threads);

}  // namespace rectool
