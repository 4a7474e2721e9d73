#pragma once
// drugdata's screen with a drug plotted, as its F12 capture holds it.
#include <string>

namespace rectool {

struct PlotRequest {
  std::string recorderPath;  // the recorder file on the host
  std::string drugPath;      // its drug data file on the host; empty when there is none
  std::string configPath;    // config.asc of the working directory; empty when there is none
  int drug = 0;              // 1..27
  int scale = 1;             // 1..8
};

struct PlotResult {
  bool drawn = false;  // false: the drug has no data in the recording, or the files were unusable
  std::string error;   // why nothing was drawn, when it was not for want of data
  std::string png;     // the screen, each pixel scale x scale
  // Why config.asc was not used, when it was not (it is missing or cannot be read): the plot
  // then has the built-in colours, as drugdata shows them without it.
  std::string configFailure;
};

// Reads the recording's header, its drug index and the drug's series and draws drugdata's
// screen from them, as the program shows it once the recording is loaded and the drug picked.
// Only one plot at a time: the screen and the program's tables are global.
PlotResult PlotScreen(const PlotRequest& request);

}  // namespace rectool
