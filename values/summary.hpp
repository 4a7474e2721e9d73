#pragma once
// What a debrief wants to know of a recording, as numbers: its facts, and for each vital sign's
// column where it started, its lowest and highest values and when, its median, and how long and
// in which runs it stayed outside a range. Computed once here; the page, the index and every
// other writer make their texts from these.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/recorder_header.hpp"
#include "recording/vital_signs.hpp"

namespace values {

// A value below `low` or above `high` is outside; NaN: no bound on that side.
struct Range {
  double low = std::numeric_limits<double>::quiet_NaN();
  double high = std::numeric_limits<double>::quiet_NaN();
  bool Any() const { return !std::isnan(low) || !std::isnan(high); }
  bool Outside(double v) const { return v < low || v > high; }
};

enum class Side : std::uint8_t { Low, High };

// A maximal run of samples outside one side of a range. Samples without a value are passed
// over: they neither end a run nor add to it.
struct Episode {
  Side side = Side::Low;
  double start = 0;           // the time of its first sample, in seconds
  double end = 0;             // where its time ends: when its last sample stops holding
  double seconds = 0;         // the time it counts, its samples' together
  double extreme = 0;         // the lowest value of a low run, the highest of a high one
  double extremeSeconds = 0;  // the first time that was reached
};

struct SignStats {
  bool any = false;  // false: no value at all; the rest is meaningless
  double first = 0;
  double min = 0, max = 0;
  double minSeconds = 0, maxSeconds = 0;  // the first time each was reached
  double median = 0;                      // of an even count, the mean of the middle two
  double outsideSeconds = 0;
  double lowSeconds = 0, highSeconds = 0;  // of outsideSeconds, below and above
  std::vector<Episode> episodes;           // in time order
};

// `seconds` ascending, one per value; NaN values are passed over. Each value holds until the
// next sample; the last one for as long as the sample before it did, so that a recording of
// one sample outside the range still counts no time. A value outside both bounds of a range
// whose bounds cross counts as low.
SignStats Summarise(const std::vector<double>& seconds, const std::vector<double>& values,
                    const Range& range);

// The range a column ("abp_mean") is held to.
struct ColumnRange {
  std::string column;
  Range range;
};

// One column of a sign: a pressure has three.
struct ColumnSummary {
  const recording::VitalSignFacts* sign = nullptr;
  std::size_t part = 0;  // the column's place among the sign's
  bool bounded = false;  // whether a range was given for it; `range` is that range
  Range range;
  SignStats stats;

  std::string_view Column() const { return sign->columns[part]; }
};

// What a page says of a recording before its figures.
struct Facts {
  std::string file, name, date;  // as shown, UTF-8
  std::uint8_t incident = 0;
  double durationSeconds = 0;  // the time of the last sample
  std::size_t samples = 0, events = 0;
};

struct Summary {
  Facts facts;
  std::vector<ColumnSummary> columns;  // every column of every sign, in the table's order

  // The column named so; null when there is none.
  const ColumnSummary* Find(std::string_view column) const;
};

// The summary of a recording read in `body`; `facts` gives the texts, the rest is counted
// here. A column in `ranges` is held to its range.
Summary SummaryOf(Facts facts, const recording::RecorderHeader& header,
                  const recording::RecorderBody& body, const std::vector<ColumnRange>& ranges);

// A drug's concentration from its stored single, in the drug's unit: an inhaled agent's through
// its display factor, in double precision; an intravenous drug's the single itself.
double DrugValue(int drug, float stored);

// What a cohort wants to know of one drug in a recording.
// A peak without a value (no sample, or none that is a number) is NaN, and so is its time.
struct DrugStats {
  bool started = false;     // whether any sample's plasma (or alveolar) value is above zero
  double startSeconds = 0;  // the time of the first such sample
  double peakPlasma = std::numeric_limits<double>::quiet_NaN();
  double peakPlasmaSeconds = std::numeric_limits<double>::quiet_NaN();  // when first reached
  double peakEffect = std::numeric_limits<double>::quiet_NaN();
  double peakEffectSeconds = std::numeric_limits<double>::quiet_NaN();
};
DrugStats DrugStatsOf(int drug, const recording::DrugIndex& index,
                      const recording::DrugSeries& series);

}  // namespace values
