#include "values/dataset.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <type_traits>
#include <utility>
#include <variant>

#include "values/summary.hpp"

namespace values {

double OwnStep(const recording::RecorderBody& body) {
  std::map<std::uint16_t, std::size_t> counts;
  for (std::size_t i = 1; i < body.SampleCount(); ++i) {
    const std::uint16_t before = body.Sample(i - 1).Time(), at = body.Sample(i).Time();
    if (at > before) ++counts[static_cast<std::uint16_t>(at - before)];
  }
  std::uint16_t step = 1;
  std::size_t most = 0;
  for (const auto& [gap, count] : counts)
    if (count > most) {  // the map goes up, so a tie keeps the shorter
      step = gap;
      most = count;
    }
  return step;
}

namespace {

// The first multiple k of the interval s with base + k s at or after lo, and the last with it
// at or before hi, found in the doubles that the rows' times are.
long long FirstMultipleFrom(double base, double s, double lo) {
  auto k = static_cast<long long>(std::ceil((lo - base) / s));
  while (base + static_cast<double>(k - 1) * s >= lo) --k;
  while (base + static_cast<double>(k) * s < lo) ++k;
  return k;
}
long long LastMultipleTo(double base, double s, double hi) {
  auto k = static_cast<long long>(std::floor((hi - base) / s));
  while (base + static_cast<double>(k + 1) * s <= hi) ++k;
  while (base + static_cast<double>(k) * s > hi) --k;
  return k;
}

// The heap of the events' grids gives the earliest row first, of one time the first event's.
template <class Step>
bool Later(const Step& a, const Step& b) {
  return a.t > b.t || (a.t == b.t && a.event > b.event);
}

}  // namespace

bool DatasetPlan::WholeTimes() const {
  return interval == 0 || interval == std::floor(interval);
}

namespace {

std::size_t ColumnCount(const DatasetPlan& plan) {
  std::size_t count = plan.around ? kDatasetAroundLead : kDatasetLead;
  for (const recording::VitalSignFacts& f : recording::kVitalSigns)
    if (plan.signs.test(static_cast<std::size_t>(f.sign))) count += f.ColumnCount();
  return count + 2 * plan.drugs.size();
}

}  // namespace

std::vector<ColumnHead> DatasetColumns(const DatasetPlan& plan) {
  std::vector<ColumnHead> columns = {{"time_s", "s"}, {"clock", ""}};
  if (plan.around)
    columns.insert(columns.end(), {{"event", ""}, {"event_time_s", "s"}, {"t_rel_s", "s"}});
  for (const recording::VitalSignFacts& f : recording::kVitalSigns)
    if (plan.signs.test(static_cast<std::size_t>(f.sign)))
      for (std::size_t k = 0; k < f.ColumnCount(); ++k)
        columns.push_back({std::string(f.columns[k]), std::string(f.unit)});
  for (const DatasetPlan::Drug& drug : plan.drugs)
    for (const char* part : {"_plasma", "_effect"}) columns.push_back({drug.key + part, drug.unit});
  return columns;
}

DrugCurves::DrugCurves(int drug, const recording::DrugIndex& index, recording::DrugSeries series)
    : drug_(drug), index_(&index), series_(std::move(series)) {
  if (series_.Count() != 0) {
    first_ = TimeOf(1);
    last_ = TimeOf(series_.Count());
  }
}

void DrugCurves::At(const double* times, std::size_t n, double* plasma, double* effect,
                    DrugCell* cells) {
  const std::size_t count = series_.Count();
  for (std::size_t i = 0; i < n; ++i) {
    const double t = times[i];
    if (count == 0 || !(t >= first_ && t <= last_)) {
      plasma[i] = effect[i] = std::numeric_limits<double>::quiet_NaN();
      cells[i] = DrugCell::Missing;
      continue;
    }
    // Most times fall after the sample found last and before the next one.
    const bool same = hint_ != 0 && hintTime_ <= t && (hint_ == count || nextTime_ > t);
    const std::size_t k = same ? hint_ : Find(t, count);
    const double tk = hintTime_;
    if (tk == t || k == count) {
      // An intravenous drug's sample stays the single it is stored as, so that its text is the
      // drug's own CSV's.
      plasma[i] = Value(series_.At(k).plasma);
      effect[i] = Value(series_.At(k).effect);
      cells[i] = DrugCell::Sample;
      continue;
    }
    const double share = (t - tk) / (nextTime_ - tk);
    const auto between = [share, this](float a, float b) {
      const double va = Value(a), vb = Value(b);
      return va + (vb - va) * share;
    };
    plasma[i] = between(series_.At(k).plasma, series_.At(k + 1).plasma);
    effect[i] = between(series_.At(k).effect, series_.At(k + 1).effect);
    cells[i] = DrugCell::Between;
  }
}

double DrugCurves::TimeOf(std::size_t k) const {
  return recording::SampleSeconds(*index_, drug_, static_cast<std::int64_t>(k));
}

// The last sample at or before t (t_1 <= t <= t_count), found from the one before when the rows
// go forward.
std::size_t DrugCurves::Find(double t, std::size_t count) {
  if (hint_ != 0 && hintTime_ <= t && (hint_ == count || nextTime_ > t)) return hint_;
  if (hint_ != 0 && hint_ < count && nextTime_ <= t &&
      (hint_ + 1 == count || TimeOf(hint_ + 2) > t))
    return Hint(hint_ + 1, count);
  std::size_t low = 1, high = count;  // TimeOf(low) <= t
  while (low < high) {
    const std::size_t mid = low + (high - low + 1) / 2;
    if (TimeOf(mid) <= t)
      low = mid;
    else
      high = mid - 1;
  }
  return Hint(low, count);
}

std::size_t DrugCurves::Hint(std::size_t k, std::size_t count) {
  hint_ = k;
  hintTime_ = TimeOf(k);
  nextTime_ = k < count ? TimeOf(k + 1) : hintTime_;
  return k;
}

double DrugCurves::Value(float stored) const {
  return DrugValue(drug_, stored);
}

DatasetRows::DatasetRows(const DatasetPlan& plan, const recording::RecorderBody& body,
                         std::vector<DrugCurves> drugs, std::vector<WindowEvent> events)
    : plan_(plan),
      body_(body),
      drugs_(std::move(drugs)),
      events_(std::move(events)),
      whole_(plan.WholeTimes()),
      columnCount_(ColumnCount(plan)),
      none_(body.SampleCount() == 0 || (plan.around && events_.empty())) {
  if (none_ || plan.interval == 0) return;
  const double s = plan.interval, first = body.Sample(0).Time();
  if (!plan.around) {
    k_ = FirstMultipleFrom(0, s, first);
    return;
  }
  // No window reaches further than the times a recording can have, however wide it was asked.
  constexpr double kFarthest = 65536;
  lowK_ = FirstMultipleFrom(0, s, -std::min(plan.before, kFarthest));
  highK_ = LastMultipleTo(0, s, std::min(plan.after, kFarthest));
  const double lo = std::max(first, plan.from.value_or(first));
  const double last = body.Sample(body.SampleCount() - 1).Time();
  const double hi = std::min(last, plan.to.value_or(last));
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const double at = events_[i].time;
    const long long k = std::max(lowK_, FirstMultipleFrom(at, s, lo));
    const long long end = std::min(highK_, LastMultipleTo(at, s, hi));
    if (k <= end) steps_.push_back({at + static_cast<double>(k) * s, i, k, end});
  }
  std::make_heap(steps_.begin(), steps_.end(), Later<Step>);
}

double DatasetRows::RowsAbout() const {
  const std::size_t n = body_.SampleCount();
  if (plan_.interval == 0 || n == 0) return static_cast<double>(n);
  return std::max(0.0, (body_.Sample(n - 1).Time() - body_.Sample(0).Time()) / plan_.interval + 1);
}

// The next time of the grid or of the samples, with the sample held at it.
bool DatasetRows::NextTime(double& t, std::size_t& sample) {
  const std::size_t n = body_.SampleCount();
  if (plan_.interval == 0) {
    if (nextSample_ >= n) return false;
    sample = nextSample_++;
    t = body_.Sample(sample).Time();
    return true;
  }
  t = static_cast<double>(k_) * plan_.interval;
  if (t > body_.Sample(n - 1).Time()) return false;
  ++k_;
  HoldAt(t);
  sample = held_;
  return true;
}

// The latest sample at or before t, found from the one held before: the times asked for go
// forward.
void DatasetRows::HoldAt(double t) {
  const std::size_t n = body_.SampleCount();
  while (held_ + 1 < n && body_.Sample(held_ + 1).Time() <= t) ++held_;
}

void DatasetRows::EventGridKeys(std::size_t most) {
  const double s = plan_.interval;
  while (keys_.size() < most && !steps_.empty()) {
    std::pop_heap(steps_.begin(), steps_.end(), Later<Step>);
    Step& step = steps_.back();
    const WindowEvent& e = events_[step.event];
    HoldAt(step.t);
    keys_.push_back({step.t, held_, &e, static_cast<double>(step.k) * s});
    if (step.k == step.last) {
      steps_.pop_back();
      continue;
    }
    ++step.k;
    step.t = e.time + static_cast<double>(step.k) * s;
    std::push_heap(steps_.begin(), steps_.end(), Later<Step>);
  }
}

void DatasetRows::Keys(std::size_t most) {
  keys_.clear();
  keys_.reserve(most);
  if (plan_.around && plan_.interval != 0) return EventGridKeys(most);
  while (!none_ && keys_.size() < most) {
    if (!pending_) {
      Key key{0, 0, nullptr, 0};
      if (!NextTime(key.t, key.sample)) return;
      if ((plan_.from && key.t < *plan_.from) || (plan_.to && key.t > *plan_.to)) continue;
      if (!plan_.around) {
        keys_.push_back(key);
        continue;
      }
      pending_ = key;
      nextEvent_ = 0;
    }
    const double t = pending_->t;
    for (; nextEvent_ < events_.size() && keys_.size() < most; ++nextEvent_) {
      const WindowEvent& e = events_[nextEvent_];
      if (t >= e.time - plan_.before && t <= e.time + plan_.after)
        keys_.push_back({t, pending_->sample, &e, t - e.time});
    }
    if (nextEvent_ == events_.size()) pending_.reset();
  }
}

// The block's columns, of the types their cells have. Their cells are left as they are: each
// fill sizes its column to the rows, and a column kept at its size is not cleared again.
void DatasetRows::Start(DatasetBlock& block) const {
  using Cells = decltype(Column::cells);
  block.drugCells.resize(plan_.drugs.size());
  if (block.table.columns.size() == columnCount_) return;
  block.table.columns.clear();
  for (const ColumnHead& h : DatasetColumns(plan_))
    block.table.columns.push_back({h.name, h.unit, Reals{}});
  std::size_t c = 0;
  const auto time = [&] {
    if (whole_) block.table.columns[c].cells = Integers{};
    ++c;
  };
  time();
  block.table.columns[c++].cells = Integers{};  // the clock
  if (plan_.around) {
    block.table.columns[c++].cells = Texts{};
    block.table.columns[c++].cells = Integers{};
    time();
  }
  for (const recording::VitalSignFacts& f : recording::kVitalSigns)
    if (plan_.signs.test(static_cast<std::size_t>(f.sign)))
      for (std::size_t k = 0; k < f.ColumnCount(); ++k)
        block.table.columns[c++].cells = f.IsReal() ? Cells(Reals32{}) : Cells(Integers{});
}

// Each column is sized once for the block and written by index, rather than grown cell by
// cell: filling the columns is a good part of a row's work.
void DatasetRows::FillTimes(DatasetBlock& block) const {
  std::vector<Column>& columns = block.table.columns;
  const std::size_t n = keys_.size();
  const auto seconds = [&](Column& column, auto time) {
    if (whole_) {
      Integers& cells = std::get<Integers>(column.cells);
      cells.resize(n);
      for (std::size_t i = 0; i < n; ++i) cells[i] = static_cast<std::int64_t>(time(keys_[i]));
    } else {
      Reals& cells = std::get<Reals>(column.cells);
      cells.resize(n);
      for (std::size_t i = 0; i < n; ++i) cells[i] = time(keys_[i]);
    }
  };
  block.sample.resize(n);
  Integers& clock = std::get<Integers>(columns[1].cells);
  clock.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    block.sample[i] = keys_[i].sample;
    clock[i] = static_cast<std::uint16_t>(keys_[i].t);
  }
  seconds(columns[0], [](const Key& key) { return key.t; });
  if (!plan_.around) return;
  Texts& events = std::get<Texts>(columns[2].cells);
  Integers& eventTimes = std::get<Integers>(columns[3].cells);
  events.resize(n);
  eventTimes.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    events[i] = keys_[i].event->text;
    eventTimes[i] = keys_[i].event->time;
  }
  seconds(columns[4], [](const Key& key) { return key.offset; });
}

void DatasetRows::FillSigns(DatasetBlock& block) const {
  const std::size_t n = keys_.size();
  std::size_t c = plan_.around ? kDatasetAroundLead : kDatasetLead;
  // On a fine grid many rows in a row hold one sample: each sign is read once for them all.
  const auto fill = [&](auto& cells, auto value) {
    cells.resize(n);
    for (std::size_t i = 0, end = 0; i < n; i = end) {
      const std::size_t sample = keys_[i].sample;
      for (end = i + 1; end < n && keys_[end].sample == sample;) ++end;
      std::fill(cells.begin() + static_cast<std::ptrdiff_t>(i),
                cells.begin() + static_cast<std::ptrdiff_t>(end), value(body_.Sample(sample)));
    }
  };
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    if (!plan_.signs.test(static_cast<std::size_t>(f.sign))) continue;
    for (std::size_t k = 0; k < f.ColumnCount(); ++k, ++c) {
      const std::size_t offset = f.ColumnOffset(k);
      Column& column = block.table.columns[c];
      if (f.IsReal())
        fill(std::get<Reals32>(column.cells),
             [offset](const recording::VitalSignSample& s) { return s.Real(offset); });
      else
        fill(std::get<Integers>(column.cells), [offset](const recording::VitalSignSample& s) {
          return std::int64_t{s.Integer(offset)};
        });
    }
  }
}

void DatasetRows::FillDrugs(DatasetBlock& block) {
  const std::size_t n = keys_.size();
  times_.resize(n);
  for (std::size_t i = 0; i < n; ++i) times_[i] = keys_[i].t;
  std::size_t c = block.table.columns.size() - 2 * drugs_.size();
  for (std::size_t d = 0; d < drugs_.size(); ++d, c += 2) {
    Reals& plasma = std::get<Reals>(block.table.columns[c].cells);
    Reals& effect = std::get<Reals>(block.table.columns[c + 1].cells);
    std::vector<DrugCell>& cells = block.drugCells[d];
    plasma.resize(n);
    effect.resize(n);
    cells.resize(n);
    drugs_[d].At(times_.data(), n, plasma.data(), effect.data(), cells.data());
  }
}

bool DatasetRows::Next(DatasetBlock& block, std::size_t most) {
  Start(block);
  Keys(most);
  if (keys_.empty()) return false;
  FillTimes(block);
  FillSigns(block);
  FillDrugs(block);
  return true;
}

void AppendRows(DatasetBlock& all, const DatasetBlock& block) {
  for (std::size_t c = 0; c < all.table.columns.size(); ++c)
    std::visit(
        [&](auto& to) {
          using Cells = std::decay_t<decltype(to)>;
          const Cells& from = std::get<Cells>(block.table.columns[c].cells);
          to.insert(to.end(), from.begin(), from.end());
        },
        all.table.columns[c].cells);
  all.sample.insert(all.sample.end(), block.sample.begin(), block.sample.end());
  for (std::size_t d = 0; d < all.drugCells.size(); ++d)
    all.drugCells[d].insert(all.drugCells[d].end(), block.drugCells[d].begin(),
                            block.drugCells[d].end());
}

DatasetBlock AllDatasetRows(DatasetRows& rows) {
  constexpr std::size_t kBlock = 4096;
  DatasetBlock all, block;
  if (!rows.Next(all, kBlock)) return all;
  while (rows.Next(block, kBlock)) AppendRows(all, block);
  return all;
}

}  // namespace values
