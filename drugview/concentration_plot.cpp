#include "drugview/concentration_plot.hpp"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string_view>

#include "drugview/drug_file.hpp"
#include "platform/graphics.hpp"
#include "recording/number_text.hpp"
#include "shell/colours.hpp"
#include "shell/regions.hpp"

namespace drugview {

PlotArea plotArea;
PlotWindow plotWindow;

namespace {

using platform::HJust;
using platform::VJust;

constexpr std::size_t kMaxTitle = 80;
constexpr int kAreaInsetX = 32;
constexpr int kAreaInsetY = 20;
constexpr int kShortTick = 4;
constexpr int kLabelledTick = 8;
constexpr int kConcentrationSteps = 8;
constexpr float kSmallestYMaximum = 0.001f;

// 1.5 times the power of two from which a long double has no fraction bits: adding it rounds a
// value of smaller magnitude to a whole number in the default mode, to nearest with ties to even,
// without a library call.
constexpr long double WholeNumberShift() {
  long double v = 1.5L;
  for (int i = 1; i < std::numeric_limits<long double>::digits; ++i) v *= 2;
  return v;
}
constexpr long double kWhole = WholeNumberShift();

// scale * v + offset formed in extended precision, where the product of two singles is exact,
// and rounded once, to nearest with ties to even. A point beyond the 16-bit range, or no number at
// all, lands on an end of the range; the lines to it are still drawn where they cross the screen.
std::int16_t ToPixel(float scale, float v, float offset) {
  const long double exact = static_cast<long double>(scale) * v + static_cast<long double>(offset);
  if (!(exact > -32768.5L)) return std::numeric_limits<std::int16_t>::min();  // NaN too
  if (exact >= 32767.5L) return std::numeric_limits<std::int16_t>::max();
  return static_cast<std::int16_t>((exact + kWhole) - kWhole);
}

void DrawTimeTicks() {
  const PlotWindow& w = plotWindow;
  const int n = static_cast<int>(std::trunc(w.worldRight - w.worldLeft));
  int labelledEvery = 1;
  int shortEvery = 1;
  if (n >= 120) {
    labelledEvery = 30;
    shortEvery = 10;
  } else if (n >= 61) {
    labelledEvery = 15;
    shortEvery = 5;
  } else if (n >= 11) {
    labelledEvery = 10;
  }
  const int axisY = ScreenY(w.worldBottom);
  for (int i = 1; i <= n; ++i) {
    const int x = ScreenX(static_cast<float>(i));
    if (i % labelledEvery == 0) {
      platform::Line(x, axisY, x, axisY - kLabelledTick);
      recording::Text label;
      label.Integer(i, 0);
      platform::SetTextJustify(HJust::Left, VJust::Top);
      platform::OutTextXY(x - platform::TextWidth(label.View()) / 2, axisY, label.View());
    } else if (i % shortEvery == 0) {
      platform::Line(x, axisY, x, axisY - kShortTick);
    }
  }
}

void DrawConcentrationTicks() {
  const PlotWindow& w = plotWindow;
  const int axisX = ScreenX(w.worldLeft);
  const int e = PowerOfTen(w.worldTop);
  const float step = (w.worldTop - w.worldBottom) / static_cast<float>(kConcentrationSteps);
  float y = w.worldBottom;
  for (int i = 1; i <= kConcentrationSteps; ++i) {
    y = y + step;
    if (i % 2 != 0) continue;
    const int screenY = ScreenY(y);
    platform::Line(axisX, screenY, axisX - kShortTick, screenY);
    const std::string label = ConcentrationLabel(y, e);
    platform::SetTextJustify(HJust::Left, VJust::Centre);
    platform::OutTextXY(axisX - platform::TextWidth(label) - 4, screenY, label);
  }
  if (e == 0) return;
  const int top = ScreenY(w.worldTop);
  platform::SetTextJustify(HJust::Centre, VJust::Bottom);
  platform::OutTextXY(axisX, top - 4, "x10");
  recording::Text exponent;
  exponent.Integer(e, 0);
  platform::OutTextXY(axisX + platform::TextWidth("x10") / 2 + 4,
                      top - 4 - platform::TextHeight("x10") / 2, exponent.View());
}

void DrawAxes() {
  const PlotWindow& w = plotWindow;
  const int left = ScreenX(w.worldLeft);
  const int bottom = ScreenY(w.worldBottom);
  platform::Line(left, bottom, ScreenX(w.worldRight), bottom);
  platform::Line(left, bottom, left, ScreenY(w.worldTop));
  DrawTimeTicks();
  DrawConcentrationTicks();
}

int AreaCentreX() {
  return (plotArea.areaLeft + plotArea.areaRight) / 2;
}

void DrawTitle(int drug) {
  const DrugInfo& info = DrugTable(drug);
  std::string title = IsInhaled(drug) ? "Alveolar Concentration " : "Plasma/Effect Concentration ";
  title += info.name;
  title += ' ';
  title += info.unit;
  if (title.size() > kMaxTitle) title.resize(kMaxTitle);
  platform::SetTextJustify(HJust::Centre, VJust::Bottom);
  platform::OutTextXY(AreaCentreX(), ScreenY(plotWindow.worldTop) - 4, title);
}

void DrawCaption() {
  platform::SetTextJustify(HJust::Centre, VJust::Top);
  platform::OutTextXY(AreaCentreX(), plotArea.areaBottom + platform::TextHeight("1") + 2,
                      "Time (min)");
}

// The curve as polylines of a bounded number of points, each line starting its own pattern. A
// polyline walks the screen only once along runs that many of its lines share, which keeps a
// curve whose points lie far off the screen as cheap as one on it.
void DrawCurve(int drug, float DrugSample::*value, platform::LineStyle style) {
  constexpr std::size_t kPointsAtOnce = 1024;
  const TimeBase time = TimeBaseOf(drug);
  const std::int32_t count = drugIndex.count[static_cast<std::size_t>(drug)];
  std::array<platform::Point, kPointsAtOnce> points;
  float t = time.first;
  points[0] = {ScreenX(t), ScreenY(recording::SingleConcentration(SampleAt(1).*value, drug))};
  platform::MoveTo(points[0].x, points[0].y);
  std::size_t held = 1;
  platform::SetLineStyle(style);
  for (std::int32_t k = 2; k <= count; ++k) {
    t = t + time.step;
    points[held++] = {ScreenX(t),
                      ScreenY(recording::SingleConcentration(SampleAt(k).*value, drug))};
    if (held == points.size() || k == count) {
      platform::Polyline(std::span(points.data(), held));
      points[0] = points[held - 1];
      held = 1;
    }
  }
}

}  // namespace

void SetPlotArea(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom) {
  plotArea = {left, top, right, bottom};
}

void SetPlotWindow(float worldLeft, float worldRight, float worldBottom, float worldTop) {
  PlotWindow& w = plotWindow;
  w.worldLeft = worldLeft;
  w.worldRight = worldRight;
  w.worldBottom = worldBottom;
  w.worldTop = worldTop;
  w.scaleX = static_cast<float>(plotArea.areaRight - plotArea.areaLeft) / (worldRight - worldLeft);
  w.scaleY = static_cast<float>(plotArea.areaTop - plotArea.areaBottom) / (worldTop - worldBottom);
  w.offsetX = static_cast<float>(plotArea.areaLeft) - w.scaleX * worldLeft;
  w.offsetY = static_cast<float>(plotArea.areaBottom) - w.scaleY * worldBottom;
}

std::int16_t ScreenX(float x) {
  return ToPixel(plotWindow.scaleX, x, plotWindow.offsetX);
}

std::int16_t ScreenY(float y) {
  return ToPixel(plotWindow.scaleY, y, plotWindow.offsetY);
}

int PowerOfTen(float v) {
  const long double magnitude = std::fabs(static_cast<long double>(v));
  if (magnitude == 0 || !std::isfinite(magnitude)) return 0;
  const long double decades = std::log(magnitude) / std::log(10.0L);
  if (magnitude >= 1) return static_cast<int>(std::trunc(decades));
  return -static_cast<int>(std::trunc(std::fabs(decades) + 1));
}

std::string ConcentrationLabel(float y, int e) {
  const long double scale = std::exp(static_cast<long double>(-e) * std::log(10.0L));
  recording::Text label;
  label.Fixed(static_cast<long double>(y) * scale, 5, 2);
  return label.String();
}

float YMaximum(int drug) {
  // A sample whose concentration is infinite (stored so, or too large for a single once
  // multiplied by the display factor) cannot set a scale: it would put the title and labels
  // far above the screen and flatten every finite sample onto the axis. It is drawn at the
  // clamped edge instead.
  const std::int32_t count = drugIndex.count[static_cast<std::size_t>(drug)];
  bool found = false;
  float largest = 0;
  for (std::int32_t k = 1; k <= count; ++k) {
    const float v = SampleAt(k).plasma;
    if (std::isinf(recording::SingleConcentration(v, drug))) continue;
    if (!found || v > largest) largest = v;
    found = true;
  }
  if (!(largest > 0)) largest = kSmallestYMaximum;
  return recording::SingleConcentration(largest, drug);
}

void PlotDrug(std::int8_t drug) {
  if (drug < 0 || drug >= kDrugCount || !drugIndex.present[static_cast<std::size_t>(drug)]) return;
  if (drugSeries.loadedDrug != drug && !LoadDrugSeries(drug)) return;

  shell::HidePointer();
  shell::ScreenRegion& r = shell::regions[shell::kPlotPanel];
  platform::SetFillColour(shell::colours[38]);
  platform::Bar(r.left, r.top, r.right, r.bottom);
  r.active = true;
  platform::SetColour(shell::colours[3]);
  platform::Rectangle(r.left, r.top, r.right, r.bottom);

  SetPlotArea(static_cast<std::int16_t>(r.left + kAreaInsetX),
              static_cast<std::int16_t>(r.top + kAreaInsetY),
              static_cast<std::int16_t>(r.right - kAreaInsetX),
              static_cast<std::int16_t>(r.bottom - kAreaInsetY));
  const float minutes = static_cast<float>(drugIndex.recordingLength) / 60.0f;
  SetPlotWindow(0.0f, minutes, 0.0f, YMaximum(drug));

  platform::SetTextStyle(platform::Font::Small, 4);
  DrawAxes();
  DrawTitle(drug);
  DrawCaption();

  platform::SetColour(shell::colours[39]);
  DrawCurve(drug, &DrugSample::plasma, platform::LineStyle::Solid);
  DrawCurve(drug, &DrugSample::effect, platform::LineStyle::Dotted);
  platform::SetLineStyle(platform::LineStyle::Solid);

  platform::SetTextJustify(HJust::Left, VJust::Bottom);
  platform::SetTextStyle(platform::Font::Default, 1);
  shell::ShowPointer();
}

}  // namespace drugview
