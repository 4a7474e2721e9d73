#pragma once
// The dataset's values: one recording's vital signs and drug concentrations on one time grid,
// cut to a time window or to windows around events, as columns with their CSV names and units.
// The rows are made in blocks, so that a recording of any length takes bounded room.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/vital_signs.hpp"
#include "values/columns.hpp"

namespace values {

// The recording's own step: the most common time between its samples, the shorter of two as
// common; 1 second with fewer than two samples, or when no two follow one another in time.
double OwnStep(const recording::RecorderBody& body);

// What every recording's rows hold.
struct DatasetPlan {
  // A drug of the columns: its number, and its key and unit as its columns are named.
  struct Drug {
    int number = 0;
    std::string key, unit;
  };

  recording::VitalSignSet signs;
  std::vector<Drug> drugs;  // in the columns' order
  double interval = 0;      // a row every `interval` seconds; 0: a row per sample
  std::optional<double> from, to;
  bool around = false;  // rows only near the events given to the rows
  double before = 60, after = 300;

  // Every row's time is a whole second, and the times are then Integers.
  bool WholeTimes() const;
};

struct ColumnHead {
  std::string name;  // the CSV column's name
  std::string unit;  // empty when it has none
};

// The columns of every row, in their order: time_s, clock, around events event, event_time_s
// and t_rel_s, then the chosen signs' columns, then each drug's plasma and effect. The clock's
// cells are the whole seconds it shows (hh:mm:ss in a text). The columns after the first
// kDatasetLead (or, around events, kDatasetAroundLead) are the values of the long form.
std::vector<ColumnHead> DatasetColumns(const DatasetPlan& plan);
constexpr std::size_t kDatasetLead = 2, kDatasetAroundLead = 5;

// An event that rows are cut around: its text as the rows give it, and its time, that of the
// sample before it (the first sample's when there is none).
struct WindowEvent {
  std::string text;
  std::uint16_t time = 0;
};

// The events of `body` that `keep` takes, in file order: keep(text) gives the text a row gives
// such an event (from the recording's own bytes), or nothing for an event not cut around. None
// when the body has no sample.
template <class Keep>
std::vector<WindowEvent> EventsAround(const recording::RecorderBody& body, Keep keep) {
  std::vector<WindowEvent> events;
  if (body.SampleCount() == 0) return events;
  body.ForEachEvent([&](const recording::Event& e) {
    std::optional<std::string> text = keep(e.text);
    if (!text) return;
    const std::size_t before = e.sampleBefore == recording::kNoSample ? 0 : e.sampleBefore;
    events.push_back({std::move(*text), body.Sample(before).Time()});
  });
  return events;
}

// How a drug's two cells of a row stand.
enum class DrugCell : std::uint8_t {
  Missing,  // outside the drug's samples, or a drug the recording does not hold: NaN, no value
  Sample,   // at one of its samples' times: for an intravenous drug the sample's own singles
  Between,  // interpolated between two samples, in double precision
};

// A block of a recording's rows, with what a writer needs besides the values.
struct DatasetBlock {
  Table table;  // the columns of DatasetColumns, in their order
  // The sample each row's signs are held from: rows of one sample have equal sign cells.
  std::vector<std::size_t> sample;
  std::vector<std::vector<DrugCell>> drugCells;  // for each of the plan's drugs, by row

  std::size_t Rows() const { return sample.size(); }
};

// A drug's two curves in one recording, and their values at any time between the samples.
class DrugCurves {
 public:
  DrugCurves(int drug, const recording::DrugIndex& index, recording::DrugSeries series);

  // The plasma and effect values at each of `n` times, which mostly go forward, and how they
  // stand.
  void At(const double* times, std::size_t n, double* plasma, double* effect, DrugCell* cells);

 private:
  double TimeOf(std::size_t k) const;
  std::size_t Find(double t, std::size_t count);
  std::size_t Hint(std::size_t k, std::size_t count);
  double Value(float stored) const;

  int drug_;
  const recording::DrugIndex* index_;
  recording::DrugSeries series_;
  std::size_t hint_ = 0;  // the sample found last, and its time and the next one's
  double hintTime_ = 0, nextTime_ = 0;
  double first_ = 0, last_ = 0;  // of samples 1 and count
};

// The rows of one recording, block by block: every sample's own time, or every multiple of the
// interval from the first sample's time to the last one's, each with the latest sample at or
// before it; within from/to. Around events, one row for every event whose window holds the
// time; with an interval the grid is each event's own, its time plus every multiple of the
// interval, so that every window's rows fall on the same offsets from its event. The rows go
// in time order, the events of one time in file order. The body, the index and the plan
// outlive this.
class DatasetRows {
 public:
  // `drugs` holds one curve for each of the plan's drugs, in its order; `events` the events
  // the rows are cut around, when the plan asks for that.
  DatasetRows(const DatasetPlan& plan, const recording::RecorderBody& body,
              std::vector<DrugCurves> drugs, std::vector<WindowEvent> events);
  // Rows under way point into the events.
  DatasetRows(const DatasetRows&) = delete;
  DatasetRows& operator=(const DatasetRows&) = delete;

  // The next rows, at most `most`, into `block`, in place of what it held; false when there
  // were none left, `block` then as it was. A block kept for one plan, from one recording to the
  // next, keeps its room: a column emptied and grown again is zeroed first, and on the samples
  // (a row per sample, one core) that took the whole command from 19.4 to 20.4 ms of processor
  // time.
  bool Next(DatasetBlock& block, std::size_t most);
  // About how many rows there are, for the room their text takes.
  double RowsAbout() const;

 private:
  struct Key {
    double t;
    std::size_t sample;
    const WindowEvent* event;
    double offset;  // t from the event's time
  };
  // The next row of an event's own grid: its time, the event and the multiple.
  struct Step {
    double t;
    std::size_t event;
    long long k, last;
  };
  bool NextTime(double& t, std::size_t& sample);
  void Keys(std::size_t most);
  void EventGridKeys(std::size_t most);
  void HoldAt(double t);
  void Start(DatasetBlock& block) const;
  void FillTimes(DatasetBlock& block) const;
  void FillSigns(DatasetBlock& block) const;
  void FillDrugs(DatasetBlock& block);

  const DatasetPlan& plan_;
  const recording::RecorderBody& body_;
  std::vector<DrugCurves> drugs_;
  std::vector<WindowEvent> events_;
  bool whole_;
  std::size_t columnCount_;
  bool none_;                   // no rows at all
  std::size_t nextSample_ = 0;  // a row per sample: the next one
  long long k_ = 0;             // on a grid: the next multiple
  std::size_t held_ = 0;        // on a grid: the sample held last
  // Around events: the time whose rows are under way, and the next event to look at for it.
  std::optional<Key> pending_;
  std::size_t nextEvent_ = 0;
  // Around events on a grid: each event's next row, the earliest first, and the multiples of
  // the interval that every window spans.
  std::vector<Step> steps_;
  long long lowK_ = 0, highK_ = -1;
  std::vector<Key> keys_;
  std::vector<double> times_;  // of keys_
};

// A whole recording's rows in one block, for a caller that wants them all at once.
DatasetBlock AllDatasetRows(DatasetRows& rows);
// The rows of `block` after those of `all`, whose columns are the same.
void AppendRows(DatasetBlock& all, const DatasetBlock& block);

}  // namespace values
