#include "rectool/dataset.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/batch.hpp"
#include "rectool/emit.hpp"
#include "rectool/single.hpp"
#include "rectool/text.hpp"

namespace rectool {
namespace {

// A recording's rows are handed on in pieces of about this size, so that one long recording
// never holds much more than this in memory.
constexpr std::size_t kPiece = 1 << 20;

// A JSON string of UTF-8 text; what is not UTF-8 comes out as U+FFFD rather than failing.
void AppendJsonString(Text& out, std::string_view utf8) {
  out.Append(nlohmann::json(std::string(utf8))
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// One column of a row after the recording's own four (file, name, date, incident).
struct Column {
  std::string name;
  std::string unit;
  bool value;  // a sign's or a drug's: a row of its own in the long form
};

// What every recording's rows hold.
struct Plan {
  const Options* o = nullptr;
  std::vector<int> drugs;
  std::vector<Column> columns;
  bool wholeTimes = true;  // every row's time is a whole second
  std::string around;      // folded
};

Plan MakePlan(const Options& o, std::vector<int> drugs) {
  Plan plan;
  plan.o = &o;
  plan.drugs = std::move(drugs);
  plan.wholeTimes = o.interval == 0 || o.interval == std::floor(o.interval);
  if (o.around) plan.around = FoldedUtf8(*o.around);
  plan.columns = {{"time_s", "s", false}, {"clock", "", false}};
  if (o.around)
    plan.columns.insert(
        plan.columns.end(),
        {{"event", "", false}, {"event_time_s", "s", false}, {"t_rel_s", "s", false}});
  for (const recording::VitalSignFacts& f : recording::kVitalSigns)
    if (o.signs.test(static_cast<std::size_t>(f.sign)))
      for (std::size_t k = 0; k < f.ColumnCount(); ++k)
        plan.columns.push_back({std::string(f.columns[k]), std::string(f.unit), true});
  for (int drug : plan.drugs)
    for (const char* part : {"_plasma", "_effect"})
      plan.columns.push_back({DrugKey(drug) + part, std::string(CsvUnit(drug)), true});
  return plan;
}

// The cells of one row: numbers as their text, texts as UTF-8, empty cells empty.
enum class Cell : std::uint8_t { Number, String, Empty };
class Row {
 public:
  void Clear() {
    text_.Clear();
    ends_.clear();
    kinds_.clear();
  }
  Text& text() { return text_; }
  void End(Cell kind) {
    ends_.push_back(text_.Size());
    kinds_.push_back(kind);
  }
  // Appends the cells of `other` (all of them numbers or empty).
  void Append(const Row& other) {
    const std::size_t base = text_.Size();
    text_.Append(other.text_.View());
    for (std::size_t i = 0; i < other.ends_.size(); ++i) {
      ends_.push_back(base + other.ends_[i]);
      kinds_.push_back(other.kinds_[i]);
    }
  }
  std::size_t Count() const { return ends_.size(); }
  std::string_view At(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1];
    return text_.View().substr(start, ends_[i] - start);
  }
  Cell Kind(std::size_t i) const { return kinds_[i]; }

 private:
  Text text_;
  std::vector<std::size_t> ends_;
  std::vector<Cell> kinds_;
};

// The text of each form, one recording at a time.
class Form {
 public:
  virtual ~Form() = default;
  virtual void Begin(const Listed& recording) = 0;
  virtual void Put(const Row& row) = 0;
  // Moves what is ready into `out`; `last` at the recording's end.
  virtual void Take(Text& out, bool last) = 0;
  virtual std::size_t Size() const = 0;
};

std::string RecordingCsvFields(const Listed& r) {
  Text text;
  AppendCsvField(text, r.files.fileName);
  text.Append(',');
  AppendCsvField(text, Cp437ToUtf8(r.header.name));
  text.Append(',');
  AppendCsvField(text, DateOf(r.header));
  text.Append(',');
  text.Integer(r.header.incident, 0);
  return text.String();
}

void AppendCsvCell(Text& out, const Row& row, std::size_t i) {
  if (row.Kind(i) == Cell::String)
    AppendCsvField(out, row.At(i));
  else
    out.Append(row.At(i));
}

class WideCsv final : public Form {
 public:
  void Begin(const Listed& recording) override { prefix_ = RecordingCsvFields(recording); }
  void Put(const Row& row) override {
    text_.Append(prefix_);
    for (std::size_t i = 0; i < row.Count(); ++i) {
      text_.Append(',');
      AppendCsvCell(text_, row, i);
    }
    text_.Append('\n');
  }
  void Take(Text& out, bool /*last*/) override {
    out.Append(text_.View());
    text_.Clear();
  }
  std::size_t Size() const override { return text_.Size(); }

 private:
  std::string prefix_;
  Text text_;
};

class LongCsv final : public Form {
 public:
  explicit LongCsv(const Plan& plan) : plan_(plan) {
    for (const Column& c : plan.columns) {
      Text variable, unit;
      AppendCsvField(variable, c.name);
      AppendCsvField(unit, c.unit);
      variables_.push_back(variable.String());
      units_.push_back(unit.String());
    }
  }
  void Begin(const Listed& recording) override {
    Text file;
    AppendCsvField(file, recording.files.fileName);
    file_ = file.String();
  }
  void Put(const Row& row) override {
    // The time and, around events, the event's three columns lead every value's row.
    const std::size_t lead = plan_.o->around ? 5 : 2;
    Text head;
    head.Append(file_);
    head.Append(',');
    head.Append(row.At(0));
    for (std::size_t i = 2; i < lead; ++i) {
      head.Append(',');
      AppendCsvCell(head, row, i);
    }
    for (std::size_t i = lead; i < row.Count(); ++i) {
      if (row.Kind(i) == Cell::Empty) continue;
      text_.Append(head.View());
      text_.Append(',');
      text_.Append(variables_[i]);
      text_.Append(',');
      text_.Append(row.At(i));
      text_.Append(',');
      text_.Append(units_[i]);
      text_.Append('\n');
    }
  }
  void Take(Text& out, bool /*last*/) override {
    out.Append(text_.View());
    text_.Clear();
  }
  std::size_t Size() const override { return text_.Size(); }

 private:
  const Plan& plan_;
  std::vector<std::string> variables_, units_;
  std::string file_;
  Text text_;
};

// One recording's object: its columns as arrays, which take the whole recording to fill.
class Json final : public Form {
 public:
  explicit Json(const Plan& plan) : plan_(plan), columns_(plan.columns.size()) {}
  void Begin(const Listed& r) override {
    head_.Clear();
    head_.Append("{\"file\": ");
    AppendJsonString(head_, r.files.fileName);
    head_.Append(", \"name\": ");
    AppendJsonString(head_, Cp437ToUtf8(r.header.name));
    head_.Append(", \"date\": ");
    AppendJsonString(head_, DateOf(r.header));
    head_.Append(", \"incident\": ");
    head_.Integer(r.header.incident, 0);
    head_.Append(", \"values\": {");
    for (Text& c : columns_) c.Clear();
    rows_ = 0;
  }
  void Put(const Row& row) override {
    for (std::size_t i = 0; i < row.Count(); ++i) {
      Text& c = columns_[i];
      if (rows_ != 0) c.Append(", ");
      const std::string_view cell = row.At(i);
      if (row.Kind(i) == Cell::String)
        AppendJsonString(c, cell);
      else if (row.Kind(i) == Cell::Empty || cell == "nan" || cell == "inf" || cell == "-inf")
        c.Append("null");
      else
        c.Append(cell);
    }
    ++rows_;
  }
  void Take(Text& out, bool last) override {
    if (!last) return;
    out.Append(head_.View());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (i != 0) out.Append(", ");
      AppendJsonString(out, plan_.columns[i].name);
      out.Append(": [");
      out.Append(columns_[i].View());
      out.Append(']');
    }
    out.Append("}}");
  }
  std::size_t Size() const override { return 0; }  // nothing is handed on before the end

 private:
  const Plan& plan_;
  Text head_;
  std::vector<Text> columns_;
  std::size_t rows_ = 0;
};

std::unique_ptr<Form> MakeForm(const Plan& plan) {
  if (plan.o->format == Format::Json) return std::make_unique<Json>(plan);
  if (plan.o->longForm) return std::make_unique<LongCsv>(plan);
  return std::make_unique<WideCsv>();
}

// A drug's two curves in one recording, and their values at any time between the samples.
class DrugCurves {
 public:
  DrugCurves(int drug, const recording::DrugIndex& index, recording::DrugSeries series)
      : drug_(drug),
        inhaled_(recording::IsInhaled(drug)),
        index_(index),
        series_(std::move(series)) {}

  // Appends the plasma and the effect cells at t.
  void Cells(double t, Row& row) {
    const std::size_t count = series_.Count();
    const double first = count == 0 ? 0 : TimeOf(1), last = count == 0 ? 0 : TimeOf(count);
    if (count == 0 || !(t >= first && t <= last)) {
      row.End(Cell::Empty);
      row.End(Cell::Empty);
      return;
    }
    const std::size_t k = Find(t, count);
    const double tk = TimeOf(k);
    if (tk == t || k == count) {
      Exact(series_.At(k).plasma, row);
      Exact(series_.At(k).effect, row);
      return;
    }
    const double next = TimeOf(k + 1);
    const double share = (t - tk) / (next - tk);
    Between(series_.At(k).plasma, series_.At(k + 1).plasma, share, row);
    Between(series_.At(k).effect, series_.At(k + 1).effect, share, row);
  }

 private:
  double TimeOf(std::size_t k) const {
    return recording::SampleSeconds(index_, drug_, static_cast<std::int64_t>(k));
  }
  // The last sample at or before t (t_1 <= t <= t_count), found from the one before when the
  // rows go forward.
  std::size_t Find(double t, std::size_t count) {
    if (hint_ >= 1 && hint_ <= count && TimeOf(hint_) <= t &&
        (hint_ == count || TimeOf(hint_ + 1) > t))
      return hint_;
    std::size_t low = 1, high = count;  // TimeOf(low) <= t
    while (low < high) {
      const std::size_t mid = low + (high - low + 1) / 2;
      if (TimeOf(mid) <= t)
        low = mid;
      else
        high = mid - 1;
    }
    hint_ = low;
    return low;
  }
  double Value(float stored) const {
    return inhaled_ ? static_cast<double>(recording::ExactConcentration(stored, drug_))
                    : static_cast<double>(stored);
  }
  // A sample's own value, with the text the drug's own CSV gives it.
  void Exact(float stored, Row& row) const {
    if (inhaled_)
      AppendReal(row.text(), Value(stored));
    else
      AppendReal(row.text(), stored);
    row.End(Cell::Number);
  }
  void Between(float a, float b, double share, Row& row) const {
    const double va = Value(a), vb = Value(b);
    AppendReal(row.text(), va + (vb - va) * share);
    row.End(Cell::Number);
  }

  int drug_;
  bool inhaled_;
  const recording::DrugIndex& index_;
  recording::DrugSeries series_;
  std::size_t hint_ = 0;
};

// The chosen signs' cells of one sample.
void SignCells(const recording::VitalSignSample& sample, const recording::VitalSignSet& signs,
               Row& row) {
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    if (!signs.test(static_cast<std::size_t>(f.sign))) continue;
    for (std::size_t k = 0; k < f.ColumnCount(); ++k) {
      if (f.IsReal())
        AppendReal(row.text(), sample.Real(f.ColumnOffset(k)));
      else
        row.text().Integer(sample.Integer(f.ColumnOffset(k)), 0);
      row.End(Cell::Number);
    }
  }
}

struct MatchedEvent {
  std::string text;  // UTF-8
  std::uint16_t time;
};

void AppendSeconds(Text& out, double t, bool whole) {
  if (whole)
    out.Integer(static_cast<long long>(t), 0);
  else
    AppendReal(out, t);
}

// Hands the recordings' pieces to the sink in the recordings' order, whatever order they are
// made in. A recording may start only while fewer than `window` before it are unwritten, and
// one that is not next waits with a full piece until it is: so memory holds only the recordings
// in flight, each at most about a piece.
class OrderedOutput {
 public:
  OrderedOutput(platform::ByteSink& sink, std::size_t window) : sink_(sink), window_(window) {}

  void Start(std::size_t i) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return i < head_ + window_; });
  }
  // Hands on recording i's piece; `last` with its final one. Clears `piece`.
  void Put(std::size_t i, Text& piece, bool last) {
    std::unique_lock lock(mutex_);
    if (i != head_) {
      if (last) {
        done_[i] = piece.String();
        piece.Clear();
        return;
      }
      changed_.wait(lock, [&] { return i == head_; });
    }
    // Only the recording at the head writes, so the write needs no lock.
    lock.unlock();
    Write(piece.View());
    piece.Clear();
    if (!last) return;
    lock.lock();
    ++head_;
    // Recordings after this one that are already done go out now.
    for (auto next = done_.find(head_); next != done_.end(); next = done_.find(head_)) {
      const std::string text = std::move(next->second);
      done_.erase(next);
      lock.unlock();
      Write(text);
      lock.lock();
      ++head_;
    }
    changed_.notify_all();
  }

 private:
  void Write(std::string_view bytes) {
    if (!bytes.empty() && !sink_.Failed()) sink_.Write(bytes);
  }

  platform::ByteSink& sink_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0;
  std::map<std::size_t, std::string> done_;
};

// The rows of one recording; false when something of it could not be read.
bool MakeRecording(const Plan& plan, const Listed& r, Form& form, Messages& messages,
                   const std::function<void(bool)>& handOn) {
  const Options& o = *plan.o;
  const recording::RecorderBody body = recording::ReadRecorderBody(r.files.recorderPath);
  bool ok = ReportBody(body, r.files, messages);
  const recording::DrugIndex index = DrugIndexOf(r.files);
  std::vector<DrugCurves> drugs;
  drugs.reserve(plan.drugs.size());
  for (int drug : plan.drugs) {
    recording::DrugSeries series;
    if (index.present[static_cast<std::size_t>(drug)] &&
        !ReadSeries(r.files, index, drug, series, messages))
      ok = false;
    drugs.emplace_back(drug, index, std::move(series));
  }
  form.Begin(r);
  const std::size_t n = body.SampleCount();
  std::vector<MatchedEvent> events;
  if (o.around && n != 0) {
    body.ForEachEvent([&](const recording::Event& e) {
      std::string text = Cp437ToUtf8(e.text);
      if (FoldedUtf8(text).find(plan.around) == std::string::npos) return;
      const std::size_t before = e.sampleBefore == recording::kNoSample ? 0 : e.sampleBefore;
      events.push_back({std::move(text), body.Sample(before).Time()});
    });
  }

  Row signs, row;
  std::size_t signsOf = recording::kNoSample;  // the sample `signs` holds
  const auto emit = [&](double t, std::size_t sample) {
    if ((o.from && t < *o.from) || (o.to && t > *o.to)) return;
    if (sample != signsOf) {
      signs.Clear();
      SignCells(body.Sample(sample), o.signs, signs);
      signsOf = sample;
    }
    const auto put = [&](const MatchedEvent* event) {
      row.Clear();
      AppendSeconds(row.text(), t, plan.wholeTimes);
      row.End(Cell::Number);
      AppendClock(row.text(), static_cast<std::uint16_t>(t));
      row.End(Cell::String);
      if (event != nullptr) {
        row.text().Append(event->text);
        row.End(Cell::String);
        row.text().Integer(event->time, 0);
        row.End(Cell::Number);
        AppendSeconds(row.text(), t - event->time, plan.wholeTimes);
        row.End(Cell::Number);
      }
      row.Append(signs);
      for (DrugCurves& d : drugs) d.Cells(t, row);
      form.Put(row);
      if (form.Size() >= kPiece) handOn(false);
    };
    if (!o.around) {
      put(nullptr);
      return;
    }
    for (const MatchedEvent& e : events)
      if (t >= e.time - o.before && t <= e.time + o.after) put(&e);
  };

  if (n != 0 && (!o.around || !events.empty())) {
    if (o.interval == 0) {
      for (std::size_t i = 0; i < n; ++i) emit(body.Sample(i).Time(), i);
    } else {
      // Every multiple of the interval from the first sample's time to the last one's, each row
      // with the latest sample at or before it.
      const double s = o.interval, first = body.Sample(0).Time(), last = body.Sample(n - 1).Time();
      auto k = static_cast<long long>(std::ceil(first / s));
      while (static_cast<double>(k - 1) * s >= first) --k;
      while (static_cast<double>(k) * s < first) ++k;
      std::size_t held = 0;
      for (double t = static_cast<double>(k) * s; t <= last; t = static_cast<double>(++k) * s) {
        while (held + 1 < n && body.Sample(held + 1).Time() <= t) ++held;
        emit(t, held);
      }
    }
  }
  handOn(true);
  return ok;
}

// The drugs of the columns: those asked for, or every drug usable in any chosen recording.
std::vector<int> ChosenDrugs(const Options& o, const std::vector<Listed>& recordings,
                             unsigned threads) {
  if (!o.allDrugs) return o.drugs;
  std::vector<std::array<bool, recording::kDrugCount>> usable(recordings.size());
  ForEachInParallel(recordings.size(), threads, [&](std::size_t i) {
    for (int drug : recording::UsableDrugs(DrugIndexOf(recordings[i].files)))
      usable[i][static_cast<std::size_t>(drug)] = true;
  });
  std::vector<int> drugs;
  for (int drug = recording::kFirstDrug; drug <= recording::kLastDrug; ++drug)
    if (std::any_of(usable.begin(), usable.end(),
                    [drug](const auto& u) { return u[static_cast<std::size_t>(drug)]; }))
      drugs.push_back(drug);
  return drugs;
}

void AppendHeading(const Plan& plan, Text& out) {
  const Options& o = *plan.o;
  if (o.format == Format::Json) {
    out.Append("{\"columns\": [");
    for (std::size_t i = 0; i < plan.columns.size(); ++i) {
      if (i != 0) out.Append(", ");
      out.Append("{\"name\": ");
      AppendJsonString(out, plan.columns[i].name);
      out.Append(", \"unit\": ");
      AppendJsonString(out, plan.columns[i].unit);
      out.Append('}');
    }
    out.Append("],\n\"recordings\": [\n");
    return;
  }
  if (o.longForm) {
    out.Append(o.around ? "file,time_s,event,event_time_s,t_rel_s,variable,value,unit\n"
                        : "file,time_s,variable,value,unit\n");
    return;
  }
  out.Append("file,name,date,incident");
  for (const Column& c : plan.columns) {
    out.Append(',');
    AppendCsvField(out, c.name);
  }
  out.Append('\n');
}

// The recordings named on the command line, or every one in the list's order.
bool ChosenRecordings(const Options& o, std::vector<Listed>& recordings, Messages& messages) {
  if (o.recordings.empty()) {
    std::string failure;
    if (ListAll(o.dir, recordings, failure)) return true;
    messages.Say(failure);
    return false;
  }
  bool ok = true;
  for (const std::string& rec : o.recordings) {
    Listed r;
    if (!FindRecording(o.dir, rec, r.files)) {
      messages.Say(rec + ": no such recorder file");
      ok = false;
      continue;
    }
    platform::ByteFile file;
    std::string header(recording::kHeaderSize, '\0');
    if (file.OpenHost(r.files.recorderPath) &&
        file.Read(header.data(), header.size()) == header.size())
      recording::DecodeHeader(header, r.header);
    recordings.push_back(std::move(r));
  }
  return ok;
}

}  // namespace

std::string FoldedUtf8(std::string_view text) {
  std::string folded(text);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    auto c = static_cast<unsigned char>(folded[i]);
    if (c >= 'A' && c <= 'Z') {
      folded[i] = static_cast<char>(c - 'A' + 'a');
    } else if (i + 1 < folded.size()) {
      auto& next = reinterpret_cast<unsigned char&>(folded[i + 1]);
      if (c == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) {
        next = static_cast<unsigned char>(next + 0x20);  // Latin capitals, U+00C0 to U+00DE
        ++i;
      } else if (c == 0xCE && next >= 0x91 && next <= 0xA9 && next != 0xA2) {
        // Greek capitals, U+0391 to U+03A9, to their small letters U+03B1 to U+03C9.
        if (next <= 0x9F) {
          next = static_cast<unsigned char>(next + 0x20);
        } else {
          folded[i] = static_cast<char>(0xCF);
          next = static_cast<unsigned char>(next - 0x20);
        }
        ++i;
      }
    }
  }
  return folded;
}

int RunDataset(const Options& o, Messages& messages, unsigned threads) {
  std::vector<Listed> recordings;
  bool ok = ChosenRecordings(o, recordings, messages);
  if (recordings.empty() && !ok) return 1;
  const Plan plan = MakePlan(o, ChosenDrugs(o, recordings, threads));
  std::atomic<bool> complete{true};
  const bool written = WriteOutput(o.output, messages, [&](platform::ByteSink& sink) {
    Text heading;
    AppendHeading(plan, heading);
    sink.Write(heading.View());
    OrderedOutput output(sink, std::size_t{2} * std::max(1u, threads));
    std::atomic<bool> made{true};
    ForEachInParallel(recordings.size(), threads, [&](std::size_t i) {
      output.Start(i);
      Text piece;
      try {
        const std::unique_ptr<Form> form = MakeForm(plan);
        const auto handOn = [&](bool last) {
          // Between recordings of the JSON form, a comma and a line end.
          if (o.format == Format::Json && last && i != 0) piece.Append(",\n");
          form->Take(piece, last);
          output.Put(i, piece, last);
        };
        if (!MakeRecording(plan, recordings[i], *form, messages, handOn)) complete = false;
      } catch (const std::bad_alloc&) {
        messages.Say(recordings[i].files.fileName + ": Out of memory!");
        made = false;
        piece.Clear();
        output.Put(i, piece, true);
      }
    });
    if (o.format == Format::Json) sink.Write("\n]}\n");
    return made.load();
  });
  return ok && complete && written ? 0 : 1;
}

int RunSigns(const Options& o, Messages& messages) {
  Text text;
  if (o.format == Format::Csv) {
    text.Append("key,columns,unit,label\n");
    for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
      std::string columns;
      for (std::size_t k = 0; k < f.ColumnCount(); ++k)
        columns += (k == 0 ? "" : ";") + std::string(f.columns[k]);
      AppendCsvField(text, f.key);
      text.Append(',');
      AppendCsvField(text, columns);
      text.Append(',');
      AppendCsvField(text, f.unit);
      text.Append(',');
      AppendCsvField(text, f.label);
      text.Append('\n');
    }
  } else if (o.format == Format::Json) {
    text.Append("[\n");
    for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
      text.Append("  {\"key\": ");
      AppendJsonString(text, f.key);
      text.Append(", \"columns\": [");
      for (std::size_t k = 0; k < f.ColumnCount(); ++k) {
        if (k != 0) text.Append(", ");
        AppendJsonString(text, f.columns[k]);
      }
      text.Append("], \"unit\": ");
      AppendJsonString(text, f.unit);
      text.Append(", \"label\": ");
      AppendJsonString(text, f.label);
      text.Append(&f == &recording::kVitalSigns.back() ? "}\n" : "},\n");
    }
    text.Append("]\n");
  } else {
    std::string lines;
    const auto line = [&lines](std::string_view key, std::string_view columns,
                               std::string_view unit, std::string_view label) {
      std::string l;
      AppendPadded(l, key, 9);
      AppendPadded(l, columns, 28);
      AppendPadded(l, unit, 7);
      l += label;
      lines += l;
      lines += '\n';
    };
    line("key", "columns", "unit", "label");
    for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
      std::string columns;
      for (std::size_t k = 0; k < f.ColumnCount(); ++k)
        columns += (k == 0 ? "" : " ") + std::string(f.columns[k]);
      line(f.key, columns, f.unit, f.label);
    }
    text.Append(lines);
  }
  return WriteOutput(o.output, messages,
                     [&](platform::ByteSink& sink) {
                       sink.Write(text.View());
                       return true;
                     })
             ? 0
             : 1;
}

}  // namespace rectool
