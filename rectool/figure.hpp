#pragma once
// rectool figure: a recording's vital signs, drug curves and events as a trend chart, and the
// pieces of it the report shares.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "charts/chart.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "values/events.hpp"

namespace rectool {

// A drug's series with the index that places it in time.
struct DrugCurve {
  int drug = 0;
  recording::DrugSeries series;
};

// The chosen signs in panels of signs that belong together and share a unit, in the table's
// order; a pressure gives its three lines.
std::vector<charts::Panel> SignPanels(const recording::RecorderBody& body, const SignSet& signs);
// One panel a drug: plasma and effect site (alveolar alone for an inhaled agent), in the drug
// line's unit.
std::vector<charts::Panel> DrugPanels(const recording::DrugIndex& index,
                                      const std::vector<DrugCurve>& curves);
// Adds to the chart every event of its window, numbered from 1 in file order, at the time of
// the sample before it; with `text`, only those whose text holds it (their numbers stay). The
// first charts::kEventsInFull come whole; of the later ones only the first at each time,
// without its text, the rest counted in eventsLeftOut. However many events a recording holds,
// the chart then holds no more than some 65,536 of them. The events' texts are needed as far
// as the last one that comes whole, and every one where `text` is given.
void MarkEvents(const values::Events& events, charts::Chart& chart, const std::string& text = "");
// The recording's span in minutes: from its start to its last sample or drug time.
double RecordingMinutes(const recording::RecorderBody& body, const recording::DrugIndex& index);

// The drugs asked for (every one the index offers when none were named), read; false when one
// could not be, with the reason said (the rest are still read); `outOfMemory`, when given, is
// set when memory ran short for one.
bool ReadCurves(const RecordingFiles& files, const recording::DrugIndex& index,
                const ChartOptions& c, std::vector<DrugCurve>& curves, Messages& messages,
                bool* outOfMemory = nullptr);

// What a chart of one recording is drawn from, read once for a figure and for a page alike.
struct ChartInputs {
  recording::RecorderBody body;
  recording::DrugIndex index;
  std::vector<DrugCurve> curves;
  bool complete = true;      // everything asked for could be read; what could not is said
  bool outOfMemory = false;  // a part could not be read for want of memory
};
ChartInputs ReadChartInputs(const RecordingFiles& files, const ChartOptions& c, Messages& messages);

// The size of the file at `path`; 0 when there is none.
std::int64_t FileSize(const std::string& path);
// What making a recording's chart of `signs`, and its picture or page, holds at its peak: the
// recording as read, the signs' lines and their layout, and the text of the picture or page.
std::uint64_t ChartShareOf(std::int64_t recorderBytes, std::int64_t drugBytes,
                           const SignSet& signs);

// On `threads` threads, though a figure is one recording's.
// The lists of signs and drugs a chart is drawn with, as given.
struct ChartWords {
  std::string signs = "hr,abp,spo2,etco2", drugs;
};
std::string ReadChartWords(const ChartWords& words, ChartOptions& c);

struct FigureOptions : CommonOptions, RecordingOption, OutputOption, BudgetOptions {
  ChartOptions chart;
};
Check AddFigure(CLI::App& command, FigureOptions& o);
int RunFigure(const FigureOptions& o, Messages& messages, unsigned threads);

}  // namespace rectool
