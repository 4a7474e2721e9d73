#include "values/summary.hpp"

#include <algorithm>

namespace values {
namespace {

// How long sample i holds: until the next one; the last as long as the one before it did.
double Held(const std::vector<double>& seconds, std::size_t i, std::size_t n) {
  const double held = i + 1 < n ? seconds[i + 1] - seconds[i]
                      : i > 0   ? seconds[i] - seconds[i - 1]
                                : 0;
  return std::max(0.0, held);
}

// Of an even count, the mean of the middle two. Reorders `finite`.
double Median(std::vector<double>& finite) {
  const std::size_t mid = finite.size() / 2;
  std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(mid), finite.end());
  double median = finite[mid];
  if (finite.size() % 2 == 0) {
    const double below =
        *std::max_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(mid));
    median = (below + median) / 2;
  }
  return median;
}

void TakeExtremes(SignStats& s, double v, double t) {
  if (!s.any) {
    s.any = true;
    s.first = s.min = s.max = v;
    s.minSeconds = s.maxSeconds = t;
    return;
  }
  if (v < s.min) {
    s.min = v;
    s.minSeconds = t;
  }
  if (v > s.max) {
    s.max = v;
    s.maxSeconds = t;
  }
}

// Adds a sample outside the range to the run on its side, or starts one.
void TakeOutside(SignStats& s, Side side, double v, double t, double held, bool& inRun) {
  (side == Side::Low ? s.lowSeconds : s.highSeconds) += held;
  if (!inRun || s.episodes.back().side != side) {
    Episode e;
    e.side = side;
    e.start = t;
    e.extreme = v;
    e.extremeSeconds = t;
    s.episodes.push_back(e);
    inRun = true;
  }
  Episode& e = s.episodes.back();
  e.end = t + held;
  e.seconds += held;
  if (side == Side::Low ? v < e.extreme : v > e.extreme) {
    e.extreme = v;
    e.extremeSeconds = t;
  }
}

}  // namespace

SignStats Summarise(const std::vector<double>& seconds, const std::vector<double>& values,
                    const Range& range) {
  SignStats s;
  const std::size_t n = std::min(seconds.size(), values.size());
  std::vector<double> finite;
  finite.reserve(n);
  bool inRun = false;
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (std::isnan(v)) continue;
    TakeExtremes(s, v, seconds[i]);
    finite.push_back(v);
    if (!range.Outside(v)) {
      inRun = false;
      continue;
    }
    const double held = Held(seconds, i, n);
    s.outsideSeconds += held;
    TakeOutside(s, v < range.low ? Side::Low : Side::High, v, seconds[i], held, inRun);
  }
  if (!finite.empty()) s.median = Median(finite);
  return s;
}

const ColumnSummary* Summary::Find(std::string_view column) const {
  for (const ColumnSummary& c : columns)
    if (c.Column() == column) return &c;
  return nullptr;
}

Summary SummaryOf(Facts facts, const recording::RecorderHeader& header,
                  const recording::RecorderBody& body, const std::vector<ColumnRange>& ranges) {
  Summary summary;
  summary.facts = std::move(facts);
  const std::size_t samples = body.SampleCount();
  summary.facts.incident = header.incident;
  summary.facts.samples = samples;
  summary.facts.events = body.EventCount();
  summary.facts.durationSeconds = samples == 0 ? 0 : body.Sample(samples - 1).Time();

  std::vector<double> seconds;
  seconds.reserve(samples);
  body.ForEachSample([&](const recording::VitalSignSample& s) { seconds.push_back(s.Time()); });
  std::vector<double> values(samples);
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    for (std::size_t k = 0; k < f.ColumnCount(); ++k) {
      const std::size_t offset = f.ColumnOffset(k);
      std::size_t i = 0;
      body.ForEachSample([&](const recording::VitalSignSample& s) {
        values[i++] = f.IsReal() ? static_cast<double>(s.Real(offset)) : s.Integer(offset);
      });
      ColumnSummary c;
      c.sign = &f;
      c.part = k;
      const auto given = std::find_if(ranges.begin(), ranges.end(), [&](const ColumnRange& r) {
        return r.column == f.columns[k];
      });
      c.bounded = given != ranges.end();
      if (c.bounded) c.range = given->range;
      c.stats = Summarise(seconds, values, c.range);
      summary.columns.push_back(std::move(c));
    }
  }
  return summary;
}

double DrugValue(int drug, float stored) {
  return recording::IsInhaled(drug)
             ? static_cast<double>(recording::ExactConcentration(stored, drug))
             : static_cast<double>(stored);
}

DrugStats DrugStatsOf(int drug, const recording::DrugIndex& index,
                      const recording::DrugSeries& series) {
  DrugStats d;
  // A value that is not a number is passed over; a repeated peak keeps its first time.
  for (std::size_t k = 1; k <= series.Count(); ++k) {
    const double t = recording::SampleSeconds(index, drug, static_cast<std::int64_t>(k));
    const double plasma = DrugValue(drug, series.At(k).plasma);
    const double effect = DrugValue(drug, series.At(k).effect);
    if (!std::isnan(plasma) && (std::isnan(d.peakPlasma) || plasma > d.peakPlasma)) {
      d.peakPlasma = plasma;
      d.peakPlasmaSeconds = t;
    }
    if (!std::isnan(effect) && (std::isnan(d.peakEffect) || effect > d.peakEffect)) {
      d.peakEffect = effect;
      d.peakEffectSeconds = t;
    }
    if (!d.started && plasma > 0) {
      d.started = true;
      d.startSeconds = t;
    }
  }
  return d;
}

}  // namespace values
