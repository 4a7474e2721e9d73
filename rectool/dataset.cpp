#include "rectool/dataset.hpp"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/recording_list.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/batch.hpp"
#include "rectool/command_line.hpp"
#include "rectool/emit.hpp"
#include "rectool/ordered_output.hpp"
#include "rectool/parallel.hpp"
#include "rectool/single.hpp"
#include "rectool/text.hpp"
#include "values/dataset.hpp"

namespace rectool {
namespace {

namespace fs = std::filesystem;

// A recording's rows are handed on in pieces of about this size, so that one long recording
// never holds much more than this in memory.
constexpr std::size_t kPiece = 1 << 20;
// A recording that is not the next to be written holds up to this much before it waits.
constexpr std::size_t kHold = 8 << 20;

// Says `name` and what tail() gives after it; when that cannot be made, memory having run out,
// the name with the reason in words that take no memory, so that no failure goes unnamed.
template <class Tail>
void SayNamed(Messages& messages, const std::string& name, Tail tail) noexcept {
  try {
    messages.Say(name + tail());
  } catch (...) {
    messages.Say(name, "Out of memory!");
  }
}

// The table's output as a message names it.
std::string_view OutputShown(const DatasetOptions& o) {
  return o.output.empty() || o.output == "-" ? std::string_view("standard output")
                                             : std::string_view(o.output);
}

// What every recording's rows hold.
struct Plan {
  const DatasetOptions* o = nullptr;
  values::DatasetPlan values;
  std::vector<int> drugs;
  std::vector<bool> inhaled;  // of each drug
  std::vector<values::ColumnHead> columns;
  bool json = false;   // texts are JSON strings, not CSV fields
  bool cells = false;  // the form takes the cells one by one
  EventMatch around;
};

Plan MakePlan(const DatasetOptions& o, std::vector<int> drugs) {
  Plan plan;
  plan.around = EventMatch(o.around);
  plan.o = &o;
  plan.values.signs = o.signs;
  plan.values.interval = o.interval;
  plan.values.from = o.from;
  plan.values.to = o.to;
  plan.values.around = !o.around.empty();
  plan.values.before = o.before;
  plan.values.after = o.after;
  for (int drug : drugs) {
    plan.values.drugs.push_back({drug, DrugKey(drug), std::string(CsvUnit(drug))});
    plan.inhaled.push_back(recording::IsInhaled(drug));
  }
  plan.drugs = std::move(drugs);
  plan.columns = values::DatasetColumns(plan.values);
  plan.json = o.format == Format::Json;
  plan.cells = plan.json || o.longForm;
  return plan;
}

// The cells of one row, each followed by a comma, in the form's own text: numbers as they
// are, texts quoted for CSV or made JSON strings, an empty cell empty. Where each cell ends is
// kept only for the forms that take the cells one by one.
class Row {
 public:
  explicit Row(bool cells) : cells_(cells) {}
  void Clear() {
    text_.Clear();
    ends_.clear();
  }
  Text& text() { return text_; }
  // Ends the cell just appended.
  void End() {
    if (cells_) ends_.push_back(text_.Size());
    text_.Append(',');
  }
  // Two empty cells, as a drug without a value at a row has.
  void EmptyPair() {
    if (cells_) {
      ends_.push_back(text_.Size());
      ends_.push_back(text_.Size() + 1);
    }
    text_.Append(std::string_view(",,", 2));
  }
  void Append(const Row& other) {
    const std::size_t base = text_.Size();
    text_.Append(other.text_.View());
    for (std::size_t end : other.ends_) ends_.push_back(base + end);
  }
  // Every cell with the commas between them.
  std::string_view Joined() const {
    return text_.Size() == 0 ? std::string_view() : text_.View().substr(0, text_.Size() - 1);
  }
  std::size_t Count() const { return ends_.size(); }
  std::string_view At(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : ends_[i - 1] + 1;
    return text_.View().substr(start, ends_[i] - start);
  }

 private:
  bool cells_;
  Text text_;
  std::vector<std::size_t> ends_;
};

// The text of each form, one recording at a time.
class Form {
 public:
  virtual ~Form() = default;
  virtual void Begin(const Listed& recording) = 0;
  // Appends the row's text to `out`, or keeps the row for End.
  virtual void Put(const Row& row, Text& out) = 0;
  // Appends what is kept to `out` at the recording's end.
  virtual void End(Text& /*out*/) {}
};

std::string RecordingCsvFields(const Listed& r) {
  Text text;
  AppendCsvField(text, r.files.ShownName());
  text.Append(',');
  AppendCsvField(text, Cp437ToUtf8(r.header.name));
  text.Append(',');
  AppendCsvField(text, DateOf(r.header));
  text.Append(',');
  text.Integer(r.header.incident, 0);
  return text.String();
}

class WideCsv final : public Form {
 public:
  void Begin(const Listed& recording) override { prefix_ = RecordingCsvFields(recording); }
  void Put(const Row& row, Text& out) override {
    out.Append(prefix_);
    out.Append(',');
    out.Append(row.Joined());
    out.Append('\n');
  }

 private:
  std::string prefix_;
};

class LongCsv final : public Form {
 public:
  explicit LongCsv(const Plan& plan) : plan_(plan) {
    for (const values::ColumnHead& c : plan.columns) {
      Text variable, unit;
      AppendCsvField(variable, c.name);
      AppendCsvField(unit, c.unit);
      variables_.push_back(variable.String());
      units_.push_back(unit.String());
    }
  }
  void Begin(const Listed& recording) override {
    Text file;
    AppendCsvField(file, recording.files.ShownName());
    file_ = file.String();
  }
  void Put(const Row& row, Text& out) override {
    // The time and, around events, the event's three columns lead every value's row.
    const std::size_t lead =
        !plan_.o->around.empty() ? values::kDatasetAroundLead : values::kDatasetLead;
    Text head;
    head.Append(file_);
    head.Append(',');
    head.Append(row.At(0));
    for (std::size_t i = 2; i < lead; ++i) {
      head.Append(',');
      head.Append(row.At(i));
    }
    for (std::size_t i = lead; i < row.Count(); ++i) {
      if (row.At(i).empty()) continue;
      out.Append(head.View());
      out.Append(',');
      out.Append(variables_[i]);
      out.Append(',');
      out.Append(row.At(i));
      out.Append(',');
      out.Append(units_[i]);
      out.Append('\n');
    }
  }

 private:
  const Plan& plan_;
  std::vector<std::string> variables_, units_;
  std::string file_;
};

// One recording's object: its columns as arrays, which take the whole recording to fill.
class Json final : public Form {
 public:
  explicit Json(const Plan& plan) : plan_(plan), columns_(plan.columns.size()) {}
  void Begin(const Listed& r) override {
    head_.Clear();
    head_.Append("{\"file\": ");
    AppendJsonString(head_, r.files.ShownName());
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
  void Put(const Row& row, Text& /*out*/) override {
    for (std::size_t i = 0; i < row.Count(); ++i) {
      Text& c = columns_[i];
      if (rows_ != 0) c.Append(", ");
      const std::string_view cell = row.At(i);
      if (cell.empty() || cell == "nan" || cell == "inf" || cell == "-inf")
        c.Append("null");
      else
        c.Append(cell);
    }
    ++rows_;
  }
  void End(Text& out) override {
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

// What one thread keeps from one recording to the next, so that its room is taken once.
struct Worker {
  explicit Worker(const Plan& plan) : form(MakeForm(plan)), signs(plan.cells), row(plan.cells) {}
  std::unique_ptr<Form> form;
  values::DatasetBlock block;
  Row signs, row;
  Text piece;
  std::size_t handOnAt = kPiece;  // the piece's size at which it is handed on
};

// A text cell: a CSV field or a JSON string.
void AppendTextCell(const Plan& plan, Text& out, std::string_view utf8) {
  if (plan.json)
    AppendJsonString(out, utf8);
  else
    AppendCsvField(out, utf8);
}

// Whether the recording's drug data file is to be read: a drug of the columns is in its index.
bool ReadsDrugFile(const Plan& plan, const recording::DrugIndex& index) {
  return std::any_of(plan.drugs.begin(), plan.drugs.end(),
                     [&](int drug) { return index.present[static_cast<std::size_t>(drug)]; });
}

// Why the recording's drug data file gives no drug at all, when one is there but cannot be read:
// it is no regular file (a FIFO would never end), cannot be opened, or its trailer and index
// are cut or damaged. Empty when nothing is wrong with it, or there is none.
std::string DrugFileProblem(const Listed& r, const recording::DrugIndex& index) {
  // An index read has the recording's length; one that could not be read has nothing at all.
  if (index.recordingLength != 0 || std::any_of(index.position.begin(), index.position.end(),
                                                [](std::int32_t p) { return p >= 0; }))
    return {};
  // A name that is no regular file is not taken for a recording's drug data file; what stands
  // there is looked at all the same.
  std::string path = r.files.drugPath;
  struct stat st;
  if (path.empty()) {
    path = recording::DrugHostPathFor(r.files.recorderPath);
    if (lstat(path.c_str(), &st) != 0) return {};
  }
  const std::string shown =
      fs::path(path).filename().string() + " (the drug data of " + r.files.fileName + "): ";
  if (stat(path.c_str(), &st) != 0) return shown + OpenFailureText(path);
  if (!S_ISREG(st.st_mode)) return shown + "not a regular file";
  platform::ByteFile file;
  if (!file.OpenHost(path)) return shown + OpenFailureText(path);
  return shown + "its index of drugs cannot be read: the file is cut or damaged at its end";
}

// What making one recording's rows holds at its peak: its body, a little more than the recorder
// file; every chosen series at once, at most the drug data file; the piece held before it is
// handed on, and the working room of the rows. The JSON form keeps the recording's columns
// whole until its end, a few times the recorder file.
std::uint64_t MemoryShareOf(bool json, std::int64_t recorderBytes, std::int64_t drugBytes) {
  constexpr std::uint64_t kWorking = std::uint64_t{8} << 20;
  const auto recorder = static_cast<std::uint64_t>(std::max<std::int64_t>(recorderBytes, 0));
  const auto drug = static_cast<std::uint64_t>(std::max<std::int64_t>(drugBytes, 0));
  return kWorking + kHold + recorder + recorder / 8 + drug + (json ? 4 * recorder : 0);
}

// The recording's samples and events, from its recorder file when it could be opened. A body
// that cannot be read for want of memory throws std::bad_alloc, before any row is handed on.
recording::RecorderBody ReadBody(platform::ByteFile& recorder, bool recorderOpen) {
  recording::RecorderBody body;
  if (recorderOpen)
    body = recording::ReadRecorderBody(recorder);
  else
    body.failure = recording::BodyFailure::CannotOpen;
  if (body.failure == recording::BodyFailure::OutOfMemory) throw std::bad_alloc();
  return body;
}

// The curves of the columns' drugs, each empty where the recording does not hold it; false,
// said, when one it holds cannot be read. A series that cannot be read for want of memory
// throws std::bad_alloc.
bool ReadDrugCurves(const Plan& plan, const Listed& r, platform::ByteFile& drugFile, bool drugOpen,
                    const recording::DrugIndex& index, Messages& messages,
                    std::vector<values::DrugCurves>& drugs) {
  const DatasetOptions& o = *plan.o;
  bool ok = true;
  if (o.allDrugs || !o.drugs.empty()) {
    if (const std::string problem = DrugFileProblem(r, index); !problem.empty()) {
      messages.Say(problem);
      ok = false;
    }
  }
  drugs.reserve(plan.drugs.size());
  for (int drug : plan.drugs) {
    recording::DrugSeries series;
    bool outOfMemory = false;
    if (index.present[static_cast<std::size_t>(drug)] && !drugOpen) {
      messages.Say(recording::SeriesFailureMessage(recording::SeriesFailure::kCannotOpen,
                                                   fs::path(r.files.drugPath).filename().string()));
      ok = false;
    } else if (index.present[static_cast<std::size_t>(drug)] &&
               !ReadSeries(r.files, index, drug, series, messages, &drugFile, &outOfMemory)) {
      if (outOfMemory) throw std::bad_alloc();
      ok = false;
    }
    drugs.emplace_back(drug, index, std::move(series));
  }
  return ok;
}

// The events whose text holds any of those asked for around, or only the first of them; none
// when rows are not cut around events.
std::vector<values::WindowEvent> MatchedEvents(const Plan& plan,
                                               const recording::RecorderBody& body) {
  if (plan.o->around.empty()) return {};
  const bool first = plan.o->first;
  bool found = false;
  return values::EventsAround(body, [&](std::string_view bytes) -> std::optional<std::string> {
    if (first && found) return std::nullopt;
    std::string text = Cp437ToUtf8(bytes);
    if (!plan.around(text)) return std::nullopt;
    found = true;
    return text;
  });
}

// A time cell: whole seconds or a real.
void AppendSeconds(Text& out, const values::Column& column, std::size_t r) {
  if (const auto* whole = std::get_if<values::Integers>(&column.cells))
    out.Integer((*whole)[r], 0);
  else
    AppendReal(out, std::get<values::Reals>(column.cells)[r]);
}

// The cells of row r's columns first..end-1, the signs' integers and singles.
void SignCells(const values::DatasetBlock& block, std::size_t first, std::size_t end, std::size_t r,
               Row& row) {
  for (std::size_t c = first; c < end; ++c) {
    const auto& cells = block.table.columns[c].cells;
    if (const auto* integers = std::get_if<values::Integers>(&cells))
      row.text().Integer((*integers)[r], 0);
    else
      AppendReal(row.text(), std::get<values::Reals32>(cells)[r]);
    row.End();
  }
}

// The text of one recording's rows, made row by row into the worker's piece, which is handed
// on whenever it has grown to the size asked for.
class RowTexts {
 public:
  RowTexts(const Plan& plan, Worker& worker, const std::function<void(bool)>& handOn,
           double rowsAbout)
      : plan_(plan),
        around_(!plan.o->around.empty()),
        signsFirst_(around_ ? values::kDatasetAroundLead : values::kDatasetLead),
        signsEnd_(plan.columns.size() - 2 * plan.drugs.size()),
        worker_(worker),
        handOn_(handOn),
        rows_(rowsAbout) {}

  // The block's drug columns, found once for all its rows.
  void Start(const values::DatasetBlock& block) {
    drugs_.clear();
    std::size_t c = signsEnd_;
    for (std::size_t d = 0; d < plan_.drugs.size(); ++d, c += 2)
      drugs_.push_back({std::get<values::Reals>(block.table.columns[c].cells).data(),
                        std::get<values::Reals>(block.table.columns[c + 1].cells).data(),
                        block.drugCells[d].data(), plan_.inhaled[d]});
  }

  void Put(const values::DatasetBlock& block, std::size_t r) {
    Row& row = worker_.row;
    row.Clear();
    Lead(block, r, row);
    if (block.sample[r] != signsOf_) {
      worker_.signs.Clear();
      SignCells(block, signsFirst_, signsEnd_, r, worker_.signs);
      signsOf_ = block.sample[r];
    }
    row.Append(worker_.signs);
    DrugCells(r, row);
    Text& piece = worker_.piece;
    const std::size_t before = piece.Size();
    worker_.form->Put(row, piece);
    if (!reserved_) {
      // Room for the rows to come at once, rather than growing into it step by step.
      const std::size_t bytes = piece.Size() - before;
      piece.Reserve(piece.Size() + std::min(kHold, static_cast<std::size_t>(
                                                       static_cast<double>(bytes) * 1.1 * rows_)));
      reserved_ = true;
    }
    if (piece.Size() >= worker_.handOnAt) handOn_(false);
  }

 private:
  struct DrugColumns {
    const double *plasma, *effect;
    const values::DrugCell* cells;
    bool inhaled;
  };

  // The drugs' cells of row r: an intravenous drug's value at a sample's time with the text the
  // drug's own CSV gives that single, any other as the double it is, none outside the samples.
  void DrugCells(std::size_t r, Row& row) const {
    for (const DrugColumns& d : drugs_) {
      const values::DrugCell cell = d.cells[r];
      if (cell == values::DrugCell::Missing) {
        row.EmptyPair();
        continue;
      }
      for (const double v : {d.plasma[r], d.effect[r]}) {
        if (cell == values::DrugCell::Sample && !d.inhaled)
          AppendReal(row.text(), static_cast<float>(v));
        else
          AppendReal(row.text(), v);
        row.End();
      }
    }
  }

  // The time and clock cells, and around events the event's three.
  void Lead(const values::DatasetBlock& block, std::size_t r, Row& row) const {
    const std::vector<values::Column>& columns = block.table.columns;
    AppendSeconds(row.text(), columns[0], r);
    row.End();
    if (plan_.json) row.text().Append('"');
    AppendClock(row.text(),
                static_cast<std::uint16_t>(std::get<values::Integers>(columns[1].cells)[r]));
    if (plan_.json) row.text().Append('"');
    row.End();
    if (!around_) return;
    AppendTextCell(plan_, row.text(), *std::get<values::Texts>(columns[2].cells)[r]);
    row.End();
    row.text().Integer(std::get<values::Integers>(columns[3].cells)[r], 0);
    row.End();
    AppendSeconds(row.text(), columns[4], r);
    row.End();
  }

  const Plan& plan_;
  const bool around_;
  const std::size_t signsFirst_, signsEnd_;  // the signs' columns
  Worker& worker_;
  const std::function<void(bool)>& handOn_;
  const double rows_;
  bool reserved_ = false;
  std::size_t signsOf_ = recording::kNoSample;  // the sample worker_.signs holds
  std::vector<DrugColumns> drugs_;              // of the block under way
};

// The rows of one recording, from its files already opened; false when something of it could
// not be read. A part that cannot be read for want of memory throws std::bad_alloc, before any
// row is handed on, so that the recording can be done again alone.
bool MakeRecording(const Plan& plan, const Listed& r, platform::ByteFile& recorder,
                   bool recorderOpen, platform::ByteFile& drugFile, bool drugOpen,
                   const recording::DrugIndex& index, Worker& worker, Messages& messages,
                   const std::function<void(bool)>& handOn) {
  // Rows are made this many at a time, a kilobyte a column. Every thread's worker keeps its
  // block, new to each thread: with blocks of 1024 rows the samples' table on 15 cores took
  // 4,000 page faults and 44-48 ms of processor time, against 2,500 and 32-35 ms for its text
  // made straight from the recordings; now 2,300-3,000 and 33-37 ms (one core the same).
  constexpr std::size_t kBlockRows = 128;
  const recording::RecorderBody body = ReadBody(recorder, recorderOpen);
  const bool bodyOk = ReportBody(body, r.files, messages);
  std::vector<values::DrugCurves> drugs;
  const bool drugsOk = ReadDrugCurves(plan, r, drugFile, drugOpen, index, messages, drugs);
  worker.form->Begin(r);
  values::DatasetRows rows(plan.values, body, std::move(drugs), MatchedEvents(plan, body));
  RowTexts texts(plan, worker, handOn, rows.RowsAbout());
  while (rows.Next(worker.block, kBlockRows)) {
    texts.Start(worker.block);
    for (std::size_t i = 0; i < worker.block.Rows(); ++i) texts.Put(worker.block, i);
  }
  handOn(true);
  return bodyOk && drugsOk;
}

// The drugs of the columns: those asked for, or every drug usable in any chosen recording.
// The drug data files' indexes are read once for both. An index whose read ran out of memory
// is read again alone; false, said, when it cannot be read even then.
bool ChosenDrugs(const DatasetOptions& o, const std::vector<Listed>& recordings, unsigned threads,
                 std::vector<recording::DrugIndex>& indexes, std::vector<int>& drugs,
                 Messages& messages) {
  indexes.resize(recordings.size());
  std::vector<std::array<bool, recording::kDrugCount>> usable(recordings.size());
  std::vector<std::uint8_t> again(recordings.size(), 0);
  const auto read = [&](std::size_t i) {
    indexes[i] = DrugIndexOf(recordings[i].files);
    for (int drug : recording::UsableDrugs(indexes[i]))
      usable[i][static_cast<std::size_t>(drug)] = true;
  };
  ForEachInParallel(recordings.size(), threads, read,
                    [&](std::size_t i, const std::exception_ptr&) { again[i] = 1; });
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    if (again[i] == 0) continue;
    try {
      read(i);
    } catch (...) {
      SayNamed(messages, recordings[i].files.fileName,
               [&] { return ": " + FailureText(std::current_exception()) + "; no table written"; });
      messages.Say(OutputShown(o), "not written");
      return false;
    }
  }
  if (!o.allDrugs) {
    drugs = o.drugs;
    return true;
  }
  for (int drug = recording::kFirstDrug; drug <= recording::kLastDrug; ++drug)
    if (std::any_of(usable.begin(), usable.end(),
                    [drug](const auto& u) { return u[static_cast<std::size_t>(drug)]; }))
      drugs.push_back(drug);
  return true;
}

// The rows of a grid of step `s` from lo to hi: the multiples of s between them, found as
// the dataset's rows find them.
long double GridRows(double lo, double hi, double s) {
  if (hi < lo) return 0;
  auto first = static_cast<long long>(std::ceil(lo / s));
  while (static_cast<double>(first - 1) * s >= lo) --first;
  while (static_cast<double>(first) * s < lo) ++first;
  auto last = static_cast<long long>(std::floor(hi / s));
  while (static_cast<double>(last + 1) * s <= hi) ++last;
  while (static_cast<double>(last) * s > hi) --last;
  return last < first ? 0 : static_cast<long double>(last - first + 1);
}

// The rows of recording r at most, from its file's size alone: the samples its bytes can hold,
// or the grid over every time a sample can have.
long double RowBound(const DatasetOptions& o, const Listed& r) {
  const double lo = std::max(0.0, o.from.value_or(0));
  const double hi = std::min(65535.0, o.to.value_or(65535));
  if (o.interval != 0) return GridRows(lo, hi, o.interval);
  struct stat st;
  if (stat(r.files.recorderPath.c_str(), &st) != 0) return 0;
  const auto header = static_cast<long double>(recording::kHeaderSize);
  const long double body = static_cast<long double>(st.st_size) - header;
  return body <= 0 ? 0 : std::floor(body / (recording::kSampleSize + 2));
}

// The rows of recording r's time grid (around events, the grid they are cut from), from its
// samples; the bound when its body cannot be read whole.
long double RowCount(const DatasetOptions& o, const Listed& r, bool& outOfMemory) {
  const recording::RecorderBody body = recording::ReadRecorderBody(r.files.recorderPath);
  outOfMemory = body.failure == recording::BodyFailure::OutOfMemory;
  if (outOfMemory) return RowBound(o, r);
  const std::size_t n = body.SampleCount();
  if (n == 0) return 0;
  const double lo = std::max<double>(body.Sample(0).Time(), o.from.value_or(0));
  const double hi = std::min<double>(body.Sample(n - 1).Time(), o.to.value_or(65535));
  if (o.interval != 0) return GridRows(lo, hi, o.interval);
  long double rows = 0;
  body.ForEachSample([&](const recording::VitalSignSample& s) {
    if (s.Time() >= lo && s.Time() <= hi) ++rows;
  });
  return rows;
}

// A table too large to be meant: a grid finer than 1 ms, or more rows than kMostRows. Said with
// the count of rows it would have; true then. The recordings are read for the count only when
// their files' sizes leave it open.
bool TooLarge(const DatasetOptions& o, const std::vector<Listed>& recordings, unsigned threads,
              Messages& messages) {
  constexpr long double kMostRows = 1e9;
  const bool fine = o.interval != 0 && o.interval < 0.001;
  if (o.force) return false;
  long double bound = 0;
  for (const Listed& r : recordings) bound += RowBound(o, r);
  if (!fine && bound <= kMostRows) return false;
  std::vector<long double> rows(recordings.size(), 0);
  std::vector<std::uint8_t> again(recordings.size(), 0);
  ForEachInParallel(
      recordings.size(), threads,
      [&](std::size_t i) {
        bool outOfMemory = false;
        rows[i] = RowCount(o, recordings[i], outOfMemory);
        again[i] = outOfMemory ? 1 : 0;
      },
      [&](std::size_t i, const std::exception_ptr&) { again[i] = 1; });
  long double total = 0;
  for (std::size_t i = 0; i < recordings.size(); ++i) {
    bool outOfMemory = false;
    total += again[i] != 0 ? RowCount(o, recordings[i], outOfMemory) : rows[i];
  }
  if (!fine && total <= kMostRows) return false;
  const std::string count = IntegerText(static_cast<long long>(std::min<long double>(
      total, static_cast<long double>(std::numeric_limits<long long>::max()))));
  messages.Say(
      (fine ? "--interval finer than 0.001 s: the table would have " : "the table would have ") +
      count + " rows" + (fine ? "" : ", more than 1000000000") +
      "; give --force to make it all the same");
  return true;
}

void AppendHeading(const Plan& plan, Text& out) {
  const DatasetOptions& o = *plan.o;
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
    out.Append(!o.around.empty() ? "file,time_s,event,event_time_s,t_rel_s,variable,value,unit\n"
                                 : "file,time_s,variable,value,unit\n");
    return;
  }
  out.Append("file,name,date,incident");
  for (const values::ColumnHead& c : plan.columns) {
    out.Append(',');
    AppendCsvField(out, c.name);
  }
  out.Append('\n');
}

// The recordings named on the command line, or every one in the list's order.
bool ChosenRecordings(const DatasetOptions& o, std::vector<Listed>& recordings,
                      Messages& messages) {
  if (o.recordings.empty()) {
    Listing listing = ListAll(o.dir, messages);
    // A recorder file too short for a header is a recording that failed, as in export.
    const bool ok = SayUnlisted(listing, messages) == 0;
    recordings = std::move(listing.recordings);
    return ok;
  }
  bool ok = true;
  for (const std::string& rec : o.recordings) {
    Listed r;
    if (!FindRecording(o.dir, rec, r.files)) {
      NoSuchRecording(messages, o.dir, rec);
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

// The workers kept between recordings, so that a thread takes its room once.
class WorkerPool {
 public:
  explicit WorkerPool(const Plan& plan) : plan_(plan) {}

  std::unique_ptr<Worker> Take() {
    {
      const std::lock_guard lock(mutex_);
      if (!pool_.empty()) {
        std::unique_ptr<Worker> worker = std::move(pool_.back());
        pool_.pop_back();
        return worker;
      }
    }
    return std::make_unique<Worker>(plan_);
  }
  void Give(std::unique_ptr<Worker> worker) {
    const std::lock_guard lock(mutex_);
    pool_.push_back(std::move(worker));
  }
  void Clear() {
    const std::lock_guard lock(mutex_);
    pool_.clear();
    pool_.shrink_to_fit();
  }

 private:
  const Plan& plan_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Worker>> pool_;
};

// One making of the dataset's table: its recordings made on the threads and written in the
// list's order, each within its share of the memory.
class DatasetRun {
 public:
  DatasetRun(const Plan& plan, const std::vector<Listed>& recordings,
             const std::vector<recording::DrugIndex>& indexes, std::uint64_t memory,
             Messages& messages)
      : plan_(plan),
        recordings_(recordings),
        indexes_(indexes),
        messages_(messages),
        told_(recordings.size(), 0),
        budget_(memory),
        pool_(plan) {}

  // The table, into sink; false when it is given up.
  bool Write(platform::ByteSink& sink, unsigned threads) {
    Text heading;
    AppendHeading(plan_, heading);
    sink.Write(heading.View());
    const std::size_t n = recordings_.size();
    OrderedOutput output(sink, std::size_t{2} * std::max(1u, threads) + 2, kPiece, kHold);
    // The room the threads' workers kept goes back before recordings are done alone.
    const MadeInOrder made = MakeInOrder(
        output, n, threads, [&](std::size_t i) { Go(i, output); }, [&] { pool_.Clear(); });
    if (made.givenUpAt < n) {
      GiveUp(made);
      if (made.sinkFailed) std::rethrow_exception(made.failure);
      return false;
    }
    if (plan_.json) sink.Write("\n]}\n");
    return true;
  }

  // Whether every recording could be read whole.
  bool Complete() const { return complete_; }

 private:
  // One go at recording i: it ends when its last piece is handed on or the output stopped,
  // and throws what made it fail. Its files are opened first: their sizes make its share of
  // the memory, held before anything is read.
  void Go(std::size_t i, OrderedOutput& output) {
    const Listed& r = recordings_[i];
    platform::ByteFile recorder, drugFile;
    const bool recorderOpen = recorder.OpenHost(r.files.recorderPath);
    const bool drugOpen = ReadsDrugFile(plan_, indexes_[i]) && drugFile.OpenHost(r.files.drugPath);
    const std::uint64_t bytes = MemoryShareOf(plan_.json, recorderOpen ? recorder.Size() : 0,
                                              drugOpen ? drugFile.Size() : 0);
    std::optional<BudgetShare> share;
    if (!output.Start(i, [&] { share.emplace(budget_, bytes); })) return;
    std::unique_ptr<Worker> worker = pool_.Take();
    // What the go says stands only when it does.
    std::ostringstream said;
    Messages kept(said);
    Text& piece = worker->piece;
    const auto handOn = [&](bool last) {
      // Between recordings of the JSON form, a comma and a line end.
      if (last) {
        if (plan_.json && i != 0) piece.Append(",\n");
        worker->form->End(piece);
      }
      worker->handOnAt = output.Put(i, piece, last);
    };
    if (!MakeRecording(plan_, r, recorder, recorderOpen, drugFile, drugOpen, indexes_[i], *worker,
                       kept, handOn))
      complete_ = false;
    if (told_[i] == 0) {
      told_[i] = 1;
      messages_.Pass(said.str());
    }
    pool_.Give(std::move(worker));
  }

  // The table is given up: the recording that failed even alone and every one after it are
  // named, and the output is abandoned, its old file left as it was.
  void GiveUp(const MadeInOrder& made) {
    for (std::size_t k = made.givenUpAt; k < recordings_.size(); ++k)
      SayNamed(messages_, recordings_[k].files.fileName, [&] {
        return k == made.givenUpAt && made.failure && !made.sinkFailed
                   ? ": " + FailureText(made.failure) + "; the table is given up"
                   : std::string(": its rows are missing: the table is given up");
      });
  }

  const Plan& plan_;
  const std::vector<Listed>& recordings_;
  const std::vector<recording::DrugIndex>& indexes_;
  Messages& messages_;
  std::atomic<bool> complete_{true};
  std::vector<std::uint8_t> told_;  // what the recording's making said is said
  MemoryBudget budget_;
  WorkerPool pool_;
};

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

EventMatch::EventMatch(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) folded_.push_back(FoldedUtf8(text));
}

bool EventMatch::operator()(std::string_view utf8) const {
  if (folded_.empty()) return true;
  const std::string folded = FoldedUtf8(utf8);
  return std::any_of(folded_.begin(), folded_.end(), [&](const std::string& text) {
    return folded.find(text) != std::string::npos;
  });
}

int RunDataset(const DatasetOptions& o, Messages& messages, unsigned threads) {
  const std::uint64_t room = o.memory != 0 ? o.memory : DefaultMemoryBudget();
  // The smallest share a recording takes bounds the threads: under a limit on the address space
  // the default room is small, and threads beyond it would hold stacks the room needs.
  threads = ThreadsWithin(threads, room, MemoryShareOf(o.format == Format::Json, 0, 0));
  std::vector<Listed> recordings;
  const bool ok = ChosenRecordings(o, recordings, messages);
  if (recordings.empty() && !ok) return 1;
  if (TooLarge(o, recordings, threads, messages)) return 2;
  std::vector<recording::DrugIndex> indexes;
  std::vector<int> drugs;
  if (!ChosenDrugs(o, recordings, threads, indexes, drugs, messages)) return 1;
  const Plan plan = MakePlan(o, std::move(drugs));
  DatasetRun run(plan, recordings, indexes, room, messages);
  const bool written = WriteOutput(
      o.output, messages, [&](platform::ByteSink& sink) { return run.Write(sink, threads); });
  return ok && run.Complete() && written ? 0 : 1;
}

namespace {

// One recording's rows, all of them, into `all`; false when something of it could not be read.
bool TableOfRecording(const Plan& plan, const Listed& r, const recording::DrugIndex& index,
                      values::DatasetBlock& all, Messages& messages) {
  platform::ByteFile recorder;
  const bool recorderOpen = recorder.OpenHost(r.files.recorderPath);
  platform::ByteFile drugFile;
  const bool drugOpen = !r.files.drugPath.empty() && drugFile.OpenHost(r.files.drugPath);
  const recording::RecorderBody body = ReadBody(recorder, recorderOpen);
  const bool bodyOk = ReportBody(body, r.files, messages);
  std::vector<values::DrugCurves> drugs;
  const bool drugsOk = ReadDrugCurves(plan, r, drugFile, drugOpen, index, messages, drugs);
  values::DatasetRows rows(plan.values, body, std::move(drugs), MatchedEvents(plan, body));
  values::DatasetBlock block;
  bool first = true;
  while (rows.Next(block, 4096)) {
    if (first) {
      all = block;
      first = false;
    } else {
      values::AppendRows(all, block);
    }
  }
  return bodyOk && drugsOk;
}

}  // namespace

bool MakeDatasetTable(const DatasetOptions& o, Messages& messages, unsigned threads,
                      DatasetTable& table) {
  table.whole = ChosenRecordings(o, table.recordings, messages);
  std::vector<recording::DrugIndex> indexes;
  std::vector<int> drugs;
  if (!ChosenDrugs(o, table.recordings, threads, indexes, drugs, messages)) return false;
  const Plan plan = MakePlan(o, std::move(drugs));
  table.columns = plan.columns;
  table.rows.assign(table.recordings.size(), {});
  std::vector<std::uint8_t> complete(table.recordings.size(), 1);
  ForEachInParallel(
      table.recordings.size(), threads,
      [&](std::size_t i) {
        complete[i] =
            TableOfRecording(plan, table.recordings[i], indexes[i], table.rows[i], messages) ? 1
                                                                                             : 0;
      },
      [&](std::size_t i, const std::exception_ptr& failure) {
        complete[i] = 0;
        messages.SayFailure(table.recordings[i].files.ShownName(), failure);
      });
  table.whole = table.whole && std::find(complete.begin(), complete.end(), 0) == complete.end();
  return true;
}

namespace {

// The words of dataset that are read after parsing, and the option --around, which the options
// of its windows need.
struct DatasetCommandWords {
  DatasetWords words;
  std::string format;
  CLI::Option* aroundOption = nullptr;
};

}  // namespace

std::string ReadDatasetWords(const DatasetWords& w, DatasetOptions& o) {
  if (std::string error = ReadSigns(w.signs, o.signs); !error.empty()) return error;
  const std::vector<std::string_view> items = SplitList(w.drugs);
  o.allDrugs = items.size() == 1 && Folded(items.front()) == "all";
  std::string error;
  if (!o.allDrugs) {
    std::optional<std::vector<int>> drugs = ParseDrugs(w.drugs, error);
    if (!drugs) return error;
    // The columns come in the drugs' order, whatever the order given.
    std::sort(drugs->begin(), drugs->end());
    o.drugs = std::move(*drugs);
  }
  if (!w.interval.empty() && !(error = ReadInterval(w.interval, o.interval)).empty()) return error;
  if (!(error = ReadWindow(w.from, w.to, o.from, o.to)).empty()) return error;
  std::optional<double> before, after;
  if (!(error = ReadTime("--before", w.before, before)).empty() ||
      !(error = ReadTime("--after", w.after, after)).empty())
    return error;
  o.before = *before;
  o.after = *after;
  o.around = w.arounds;
  if (w.around) o.around.push_back(*w.around);
  o.first = w.first;
  if (o.first && o.around.empty()) return "--first needs --around";
  if (o.longForm && o.format == Format::Json)
    return "--long is a CSV form; JSON gives every column's unit already";
  return {};
}

Check AddDataset(CLI::App& command, DatasetOptions& o) {
  const auto all = std::make_shared<DatasetCommandWords>();
  DatasetWords* const w = &all->words;
  AddRecordings(command, o.recordings);
  AddSigns(command, w->signs);
  command
      .add_option("--drugs", w->drugs,
                  "Comma-separated drugs as for drug, all (the default: every drug any chosen "
                  "recording holds) or none")
      ->type_name("LIST");
  command
      .add_option("--interval", w->interval,
                  "A row every S seconds, the vital signs held from the sample before (default: "
                  "a row per sample)")
      ->type_name("S");
  command
      .add_option("--from", w->from,
                  "Only rows from this time on: seconds (300, 12.5), h:mm:ss, or with a unit (90s, "
                  "5min, 1h)")
      ->type_name("T");
  command.add_option("--to", w->to, "Only rows up to this time, as --from")->type_name("T");
  all->aroundOption = command.add_option(
      "--around", w->arounds,
      "Only rows near each event whose text holds TEXT, in any case (repeatable: any of them)");
  // One text each time, so that a REC after it stays a REC.
  all->aroundOption->type_name("TEXT")->allow_extra_args(false);
  command.add_option("--before", w->before, "Seconds before each event (default 60)")
      ->type_name("S")
      ->needs(all->aroundOption);
  command.add_option("--after", w->after, "Seconds after each event (default 300)")
      ->type_name("S")
      ->needs(all->aroundOption);
  command.add_flag("--first", w->first, "Only each recording's first event of those --around")
      ->needs(all->aroundOption);
  command.add_flag("--long", o.longForm, "One row per value: file, time_s, variable, value, unit");
  command.add_flag("--force", o.force,
                   "Make the table even with a grid finer than 1 ms or more than 1000000000 rows");
  AddBudget(command, o);
  AddFormat(command, all->format, {"csv", "json"});
  AddOutput(command, o);
  return [&o, all] {
    o.format = FormatNamed(all->format);
    return ReadDatasetWords(all->words, o);
  };
}

}  // namespace rectool
