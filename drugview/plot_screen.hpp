#pragma once
// drugdata's plot screen: what picking a drug in the drug list draws, and the whole screen as it
// stands once a recording is loaded and a drug picked, drawn from the recording's data alone.
#include <cstdint>
#include <string>

#include "drugview/drug_file.hpp"

namespace drugview {

// The plot of a picked drug and the options panel: what picking it in the list draws. The
// drug's series is loaded first when another one is held; when it cannot be had, only the
// options panel is drawn.
void ShowDrugPlot(std::int8_t drug);
// The drug list panel, with the plot of the picked drug when there is one.
void ShowDrugList();

struct PlotScreenData {
  DrugIndex index;    // of the recording's drug data file
  DrugSeries series;  // the drug's series, read from that file through its index
  int drug = 0;       // 1..27
  // The bytes of config.asc; its MONITOR setting picks the colours. Empty gives the built-in
  // colours, as drugdata shows them with an empty file.
  std::string config;
};

// Draws onto the platform screen, from scratch, the screen that drugdata shows after loading
// the recording and picking the drug: the main panel, the drug list with a box beside each drug
// of the index and the pick marked, the plot and the options panel, with the pointer over no
// item. False, with nothing drawn, when the index has no such drug or the series is not its.
// drugdata's tables (regions, menus, colours, the list and the held series) are left as they
// are on that screen, so only one such screen is drawn at a time.
bool DrawPlotScreen(PlotScreenData data);

}  // namespace drugview
