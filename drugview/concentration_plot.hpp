#pragma once
// The concentration plot in the strip along the bottom of the screen, and the small
// world-to-screen mapping it draws through.
#include <cstdint>
#include <string>

namespace drugview {

struct PlotArea {
  std::int16_t areaLeft = 0;
  std::int16_t areaTop = 0;
  std::int16_t areaRight = 0;
  std::int16_t areaBottom = 0;
};

struct PlotWindow {
  float worldLeft = 0;
  float worldRight = 0;
  float worldBottom = 0;
  float worldTop = 0;
  float scaleX = 0;
  float scaleY = 0;
  float offsetX = 0;
  float offsetY = 0;
};

extern PlotArea plotArea;
extern PlotWindow plotWindow;

void SetPlotArea(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
// Stores the window and derives the mapping from the current plot area.
void SetPlotWindow(float worldLeft, float worldRight, float worldBottom, float worldTop);
// Pixel column and row of a world point, rounded to nearest with ties to even. Points too far
// out for a 16-bit coordinate land on its nearest end.
std::int16_t ScreenX(float x);
std::int16_t ScreenY(float y);

// The exponent of v in the concentration axis' power-of-ten note: 0.5 gives -1, 0.05 gives -2,
// 5.3 gives 0, 0 gives 0.
int PowerOfTen(float v);
// The text of a concentration label: y scaled by 10^-e, 2 decimals, at least 5 wide.
std::string ConcentrationLabel(float y, int e);
// The largest plasma value of the held series, at least 0.001, times the drug's display factor.
float YMaximum(int drug);

// Draws the plot of a present drug, loading its series first when another one is held. A drug
// that is not present, or whose series cannot be loaded, leaves the screen as it was.
void PlotDrug(std::int8_t drug);

}  // namespace drugview
