#pragma once
// rectool figure: a recording's vital signs, drug curves and events as a trend chart, and the
// pieces of it the report shares.
#include <string>
#include <utility>
#include <vector>

#include "charts/chart.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "rectool/command_support.hpp"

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
// Every event numbered from 1 in file order, at the time of the sample before it; with `text`,
// only those whose text holds it (their numbers stay).
std::vector<charts::Event> ChartEvents(const recording::RecorderBody& body,
                                       const std::string& text = "");
// The recording's span in minutes: from its start to its last sample or drug time.
double RecordingMinutes(const recording::RecorderBody& body, const recording::DrugIndex& index);

// The drugs asked for (every one the index offers when none were named), read; false when one
// could not be, with the reason said (the rest are still read).
bool ReadCurves(const RecordingFiles& files, const recording::DrugIndex& index,
                const ChartOptions& c, std::vector<DrugCurve>& curves, Messages& messages);

int RunFigure(const Options& o, Messages& messages);

}  // namespace rectool
