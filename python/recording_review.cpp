// The recordings in Python: a folder's list, a recording's vital signs, drugs and events as
// pandas DataFrames whose numbers are the stored ones, handed over as NumPy arrays made here.
// Finding and reading a recording is rectool's own code; nothing here goes through text but the
// texts themselves.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/recorder_header.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/batch.hpp"
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/dataset.hpp"
#include "rectool/each_recording.hpp"
#include "rectool/emit.hpp"
#include "rectool/facts.hpp"
#include "rectool/parallel.hpp"
#include "rectool/single.hpp"
#include "rectool/summary.hpp"
#include "rectool/text.hpp"

namespace py = pybind11;

namespace {

// rectool's messages, caught as they are said, without the "rectool: " each line starts with.
class Said {
 public:
  rectool::Messages& messages() { return messages_; }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(text_.str());
    for (std::string line; std::getline(in, line);) {
      constexpr std::string_view kPrefix = "rectool: ";
      if (line.starts_with(kPrefix)) line.erase(0, kPrefix.size());
      lines.push_back(std::move(line));
    }
    return lines;
  }
  std::string Text() const {
    std::string joined;
    for (const std::string& line : Lines()) {
      if (!joined.empty()) joined += '\n';
      joined += line;
    }
    return joined;
  }

 private:
  std::ostringstream text_;
  rectool::Messages messages_{text_};
};

// What was said about a recording read in part, as Python's warnings.
void Warn(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (PyErr_WarnEx(PyExc_UserWarning, line.c_str(), 1) != 0) throw py::error_already_set();
}

// The vector becomes the array's memory: NumPy frees it with the array.
template <class T>
py::array ToArray(std::vector<T>&& values) {
  auto* owned = new std::vector<T>(std::move(values));
  const py::capsule owner(owned, [](void* p) { delete static_cast<std::vector<T>*>(p); });
  return py::array_t<T>({owned->size()}, {sizeof(T)}, owned->data(), owner);
}

py::object Text(const std::optional<std::string>& text) {
  return text ? py::object(py::str(*text)) : py::object(py::none());
}

py::list Texts(const std::vector<std::optional<std::string>>& texts) {
  py::list list(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) list[i] = Text(texts[i]);
  return list;
}

// Columns in their order, made into a DataFrame without copying them: pandas keeps each array
// as its own block when asked not to copy.
class Frame {
 public:
  void Add(const std::string& name, py::object column) {
    names_.append(py::str(name));
    columns_[py::str(name)] = std::move(column);
  }
  py::object Make() const {
    const py::module_ pandas = py::module_::import("pandas");
    return pandas.attr("DataFrame")(columns_, py::arg("columns") = names_, py::arg("copy") = false);
  }

 private:
  py::dict columns_;
  py::list names_;
};

std::optional<std::string> Present(std::string text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

std::string ClockText(std::uint16_t seconds) {
  rectool::Text text;
  rectool::AppendClock(text, seconds);
  return std::string(text.View());
}

// A time given as seconds or as rectool's time text ("90s", "1:30:00").
std::optional<double> TimeArgument(const char* name, const py::object& given) {
  if (given.is_none()) return std::nullopt;
  const std::string text = py::isinstance<py::str>(given) ? given.cast<std::string>()
                                                          : py::str(given).cast<std::string>();
  std::optional<double> value;
  const std::string error = rectool::ReadTime(name, text, value);
  if (!error.empty()) throw py::value_error(error);
  return value;
}

// Names as rectool takes them, a comma list, from one or from a list of names.
std::string ListArgument(const py::object& given) {
  if (py::isinstance<py::str>(given)) return given.cast<std::string>();
  std::string list;
  for (const py::handle item : given) {
    if (!list.empty()) list += ',';
    list += py::str(item).cast<std::string>();
  }
  return list;
}

// Recordings as Python gives them: one name, or a list of them.
std::vector<std::string> ListOf(const py::object& given) {
  if (py::isinstance<py::str>(given)) return {given.cast<std::string>()};
  std::vector<std::string> list;
  for (const py::handle item : given) list.push_back(py::str(item).cast<std::string>());
  return list;
}

// Signs as rectool takes them: a comma list or a list of names; every sign when none is given.
rectool::SignSet SignsArgument(const py::object& given) {
  const std::string list = given.is_none() ? std::string("all") : ListArgument(given);
  rectool::SignSet signs;
  const std::string error = rectool::ReadSigns(list, signs);
  if (!error.empty()) throw py::value_error(error);
  return signs;
}

class Recording {
 public:
  explicit Recording(rectool::RecordingFiles files) : files_(std::move(files)) {
    Said said;
    {
      const py::gil_scoped_release unlocked;
      body_ = recording::ReadRecorderBody(files_.recorderPath);
      rectool::ReportBody(body_, files_, said.messages());
      ReadHeader();
      bool whole = true;
      index_ = rectool::DrugIndexOf(files_, said.messages(), whole);
    }
    Warn(said.Lines());
  }

  std::string File() const { return files_.ShownName(); }
  py::object Name() const {
    return Text(header_ ? std::optional(rectool::Cp437ToUtf8(header_->name)) : std::nullopt);
  }
  py::object Date() const {
    return Text(header_ ? std::optional(rectool::DateOf(*header_)) : std::nullopt);
  }
  py::object Incident() const {
    return Text(header_ ? std::optional(recording::IncidentName(header_->incident)) : std::nullopt);
  }
  py::object IncidentCode() const {
    return header_ ? py::object(py::int_(header_->incident)) : py::object(py::none());
  }
  int DurationSeconds() const {
    const std::size_t n = body_.SampleCount();
    return n == 0 ? 0 : body_.Sample(n - 1).Time();
  }
  std::vector<std::string> Drugs() const {
    std::vector<std::string> names;
    for (const int drug : recording::UsableDrugs(index_))
      names.emplace_back(recording::DrugTable(drug).name);
    return names;
  }

  py::object Vitals(const py::object& signsGiven, const py::object& startGiven,
                    const py::object& endGiven) const {
    const rectool::SignSet signs = SignsArgument(signsGiven);
    const std::optional<double> start = TimeArgument("start", startGiven);
    const std::optional<double> end = TimeArgument("end", endGiven);
    if (start && end && *end < *start) throw py::value_error("end must come after start");
    struct Column {
      std::string name;
      std::size_t offset;
      bool real;
      std::vector<float> reals;
      std::vector<std::int16_t> integers;
    };
    std::vector<Column> columns;
    for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
      if (!signs.test(static_cast<std::size_t>(f.sign))) continue;
      for (std::size_t k = 0; k < f.ColumnCount(); ++k)
        columns.push_back({std::string(f.columns[k]), f.ColumnOffset(k), f.IsReal(), {}, {}});
    }
    std::vector<std::int64_t> times;
    std::vector<std::size_t> rows;
    {
      const py::gil_scoped_release unlocked;
      for (std::size_t i = 0; i < body_.SampleCount(); ++i) {
        const double t = body_.Sample(i).Time();
        if ((!start || t >= *start) && (!end || t <= *end)) rows.push_back(i);
      }
      times.reserve(rows.size());
      for (Column& c : columns) {
        if (c.real)
          c.reals.reserve(rows.size());
        else
          c.integers.reserve(rows.size());
      }
      for (const std::size_t i : rows) {
        const recording::VitalSignSample& sample = body_.Sample(i);
        times.push_back(sample.Time());
        for (Column& c : columns) {
          if (c.real)
            c.reals.push_back(sample.Real(c.offset));
          else
            c.integers.push_back(sample.Integer(c.offset));
        }
      }
    }
    Frame frame;
    py::list clocks(times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
      clocks[i] = py::str(ClockText(static_cast<std::uint16_t>(times[i])));
    frame.Add("time_s", ToArray(std::move(times)));
    frame.Add("clock", clocks);
    for (Column& c : columns)
      frame.Add(c.name, c.real ? ToArray(std::move(c.reals)) : ToArray(std::move(c.integers)));
    return frame.Make();
  }

  py::object Drug(const std::string& name) const {
    int drug = 0;
    if (const std::string error = rectool::ReadDrug(name, drug); !error.empty())
      throw py::value_error(error);
    recording::DrugSeries series;
    Said said;
    bool read = false;
    {
      const py::gil_scoped_release unlocked;
      read = rectool::ReadSeries(files_, index_, drug, series, said.messages());
    }
    if (!read) {
      // A drug the recording has no data for is a key it lacks; a series that is there but
      // cannot be read is a fault of the file.
      if (!index_.present[static_cast<std::size_t>(drug)]) throw py::key_error(said.Text());
      PyErr_SetString(PyExc_OSError, said.Text().c_str());
      throw py::error_already_set();
    }
    const std::size_t n = series.Count();
    std::vector<double> seconds(n), minutes(n);
    const bool inhaled = recording::IsInhaled(drug);
    // An inhaled agent's stored value is scaled to its unit, in double precision as the CSV
    // has it; the others are the stored singles themselves.
    std::vector<float> plasma32, effect32;
    std::vector<double> plasma64, effect64;
    {
      const py::gil_scoped_release unlocked;
      const recording::SampleClock clock(index_, drug);
      for (std::size_t k = 1; k <= n; ++k) {
        seconds[k - 1] = clock.Seconds(static_cast<std::int64_t>(k));
        minutes[k - 1] = seconds[k - 1] / 60.0;
        const recording::DrugSample& s = series.At(k);
        if (inhaled) {
          plasma64.push_back(static_cast<double>(recording::ExactConcentration(s.plasma, drug)));
          effect64.push_back(static_cast<double>(recording::ExactConcentration(s.effect, drug)));
        } else {
          plasma32.push_back(s.plasma);
          effect32.push_back(s.effect);
        }
      }
    }
    Frame frame;
    frame.Add("time_s", ToArray(std::move(seconds)));
    frame.Add("time_min", ToArray(std::move(minutes)));
    frame.Add("plasma", inhaled ? ToArray(std::move(plasma64)) : ToArray(std::move(plasma32)));
    frame.Add("effect", inhaled ? ToArray(std::move(effect64)) : ToArray(std::move(effect32)));
    const std::optional<std::string> unit = Present(std::string(rectool::CsvUnit(drug)));
    frame.Add("unit", Texts(std::vector<std::optional<std::string>>(n, unit)));
    return frame.Make();
  }

  py::object Events() const {
    std::vector<std::optional<std::uint16_t>> times;
    std::vector<std::uint8_t> types, subtypes;
    std::vector<std::optional<std::string>> texts;
    {
      const py::gil_scoped_release unlocked;
      body_.ForEachEvent([&](const recording::Event& e) {
        times.push_back(e.sampleBefore == recording::kNoSample
                            ? std::nullopt
                            : std::optional(body_.Sample(e.sampleBefore).Time()));
        types.push_back(e.type);
        subtypes.push_back(e.subtype);
        texts.push_back(Present(rectool::Cp437ToUtf8(e.text)));
      });
    }
    Frame frame;
    // Times are whole seconds; an event before the first sample has none, and its column is
    // then one of reals with NaN for it, as pandas reads the CSV.
    bool allTimed = true;
    for (const auto& t : times) allTimed = allTimed && t.has_value();
    std::vector<std::optional<std::string>> clocks;
    for (const auto& t : times) clocks.push_back(t ? std::optional(ClockText(*t)) : std::nullopt);
    if (allTimed) {
      std::vector<std::int64_t> whole;
      for (const auto& t : times) whole.push_back(*t);
      frame.Add("time_s", ToArray(std::move(whole)));
    } else {
      std::vector<double> reals;
      for (const auto& t : times)
        reals.push_back(t ? *t : std::numeric_limits<double>::quiet_NaN());
      frame.Add("time_s", ToArray(std::move(reals)));
    }
    frame.Add("clock", Texts(clocks));
    frame.Add("type", ToArray(std::move(types)));
    frame.Add("subtype", ToArray(std::move(subtypes)));
    frame.Add("text", Texts(texts));
    return frame.Make();
  }

  std::string Repr() const { return "<recording_review.Recording " + File() + ">"; }

 private:
  void ReadHeader() {
    recording::RecorderHeader header;
    if (rectool::ReadHeaderOf(files_, header)) header_ = std::move(header);
  }

  rectool::RecordingFiles files_;
  recording::RecorderBody body_;
  std::optional<recording::RecorderHeader> header_;
  recording::DrugIndex index_;
};

// The dataset's words as the command takes them, read by the command's own checks.
rectool::DatasetOptions DatasetArguments(const std::string& dir, const py::object& signs,
                                         const py::object& drugs, const py::object& interval,
                                         const py::object& start, const py::object& end,
                                         const py::object& around, const py::object& before,
                                         const py::object& after, const py::object& recordings,
                                         bool first) {
  const auto text = [](const py::object& given) {
    return given.is_none() ? std::string() : py::str(given).cast<std::string>();
  };
  rectool::DatasetWords w;
  if (!signs.is_none()) w.signs = ListArgument(signs);
  if (!drugs.is_none()) w.drugs = ListArgument(drugs);
  w.interval = text(interval);
  w.from = text(start);
  w.to = text(end);
  w.before = text(before);
  w.after = text(after);
  if (!around.is_none()) {
    if (py::isinstance<py::str>(around))
      w.arounds.push_back(around.cast<std::string>());
    else
      w.arounds = ListOf(around);
  }
  w.first = first;
  rectool::DatasetOptions o;
  o.dir = dir;
  const std::string error = rectool::ReadDatasetWords(w, o);
  if (!error.empty()) throw py::value_error(error);
  if (!recordings.is_none()) {
    if (py::isinstance<py::str>(recordings))
      o.recordings.push_back(recordings.cast<std::string>());
    else
      for (const py::handle r : recordings) o.recordings.push_back(py::str(r).cast<std::string>());
  }
  return o;
}

// The clock's texts, each second's one Python object for every row that shows it.
py::list ClockTexts(const std::vector<std::uint16_t>& seconds) {
  std::vector<py::object> made(65536);
  py::list list(seconds.size());
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    py::object& text = made[seconds[i]];
    if (!text) text = py::str(ClockText(seconds[i]));
    list[i] = text;
  }
  return list;
}

// One column of every recording's rows, as NumPy takes it: the singles of the signs as
// float32, whole numbers as int64, reals as float64 (NaN where a drug has no value), texts as
// texts; the clock as the text it shows.
py::object DatasetColumn(const rectool::DatasetTable& table, std::size_t c, bool clock,
                         std::size_t drugsFirst) {
  const auto cells = [&](std::size_t r) -> const values::Column::Cells* {
    const values::DatasetBlock& block = table.rows[r];
    return block.table.columns.empty() ? nullptr : &block.table.columns[c].cells;
  };
  const values::Column::Cells* kind = nullptr;
  for (std::size_t r = 0; r < table.rows.size() && kind == nullptr; ++r) kind = cells(r);
  if (kind == nullptr) return ToArray(std::vector<double>());
  return std::visit(
      [&](const auto& sample) -> py::object {
        using Cells = std::decay_t<decltype(sample)>;
        Cells all;
        std::vector<std::uint16_t> clockSeconds;
        for (std::size_t r = 0; r < table.rows.size(); ++r) {
          const values::Column::Cells* these = cells(r);
          if (these == nullptr) continue;
          const Cells& from = std::get<Cells>(*these);
          if (clock) {
            if constexpr (std::is_same_v<Cells, values::Integers>)
              for (const auto t : from) clockSeconds.push_back(static_cast<std::uint16_t>(t));
            continue;
          }
          const std::size_t before = all.size();
          all.insert(all.end(), from.begin(), from.end());
          if constexpr (std::is_same_v<Cells, values::Reals>) {
            if (c < drugsFirst) continue;
            const auto& marks = table.rows[r].drugCells[(c - drugsFirst) / 2];
            for (std::size_t k = 0; k < from.size(); ++k)
              if (marks[k] == values::DrugCell::Missing)
                all[before + k] = std::numeric_limits<double>::quiet_NaN();
          }
        }
        if (clock) return ClockTexts(clockSeconds);
        if constexpr (std::is_same_v<Cells, values::Texts>)
          return Texts(all);
        else
          return ToArray(std::move(all));
      },
      *kind);
}

// The long form, as dataset --long writes it: a row for each value of each row, with the time
// (and, around events, the event's three columns), the variable, the value and its unit; a drug
// without a value at a row has no row.
py::object LongDatasetFrame(const rectool::DatasetTable& table) {
  const bool around = table.columns.size() > 2 && table.columns[2].name == "event";
  const std::size_t lead = around ? values::kDatasetAroundLead : values::kDatasetLead;
  std::size_t drugsFirst = table.columns.size();
  for (std::size_t c = lead; c < table.columns.size(); ++c)
    if (table.columns[c].name.ends_with("_plasma")) {
      drugsFirst = c;
      break;
    }
  std::vector<py::object> variables, units;
  for (const values::ColumnHead& c : table.columns) {
    variables.push_back(py::str(c.name));
    units.push_back(Text(Present(c.unit)));
  }
  const auto number = [](const values::Column::Cells& cells, std::size_t k) {
    return std::visit(
        [k](const auto& v) -> double {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, values::Texts>)
            return std::numeric_limits<double>::quiet_NaN();
          else
            return static_cast<double>(v[k]);
        },
        cells);
  };
  py::list files, events, variable, unit;
  std::vector<double> times, eventTimes, offsets, valuesOut;
  bool wholeTimes = true, wholeOffsets = true;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const values::DatasetBlock& block = table.rows[r];
    if (block.table.columns.empty()) continue;
    const py::object file = Text(table.recordings[r].files.ShownName());
    const auto& cols = block.table.columns;
    wholeTimes = wholeTimes && std::holds_alternative<values::Integers>(cols[0].cells);
    if (around)
      wholeOffsets = wholeOffsets && std::holds_alternative<values::Integers>(cols[4].cells);
    for (std::size_t k = 0; k < block.Rows(); ++k) {
      const py::object event =
          around ? Text(std::get<values::Texts>(cols[2].cells)[k]) : py::object(py::none());
      for (std::size_t c = lead; c < cols.size(); ++c) {
        if (c >= drugsFirst &&
            block.drugCells[(c - drugsFirst) / 2][k] == values::DrugCell::Missing)
          continue;
        files.append(file);
        times.push_back(number(cols[0].cells, k));
        if (around) {
          events.append(event);
          eventTimes.push_back(number(cols[3].cells, k));
          offsets.push_back(number(cols[4].cells, k));
        }
        variable.append(variables[c]);
        valuesOut.push_back(number(cols[c].cells, k));
        unit.append(units[c]);
      }
    }
  }
  const auto column = [](std::vector<double> v, bool whole) -> py::object {
    if (!whole) return ToArray(std::move(v));
    std::vector<std::int64_t> w(v.begin(), v.end());
    return ToArray(std::move(w));
  };
  Frame frame;
  frame.Add("file", files);
  frame.Add("time_s", column(std::move(times), wholeTimes));
  if (around) {
    frame.Add("event", events);
    frame.Add("event_time_s", column(std::move(eventTimes), true));
    frame.Add("t_rel_s", column(std::move(offsets), wholeOffsets));
  }
  frame.Add("variable", variable);
  frame.Add("value", ToArray(std::move(valuesOut)));
  frame.Add("unit", unit);
  return frame.Make();
}

py::object DatasetFrame(const rectool::DatasetTable& table) {
  // A recording's facts are one text each for all its rows: one Python object for them all,
  // not one a row, which made half the frame's time on a thousand recordings.
  std::size_t rows = 0;
  for (const values::DatasetBlock& block : table.rows) rows += block.Rows();
  py::list files(rows), names(rows), dates(rows);
  std::vector<std::int64_t> incidents;
  incidents.reserve(rows);
  std::size_t at = 0;
  for (std::size_t r = 0; r < table.recordings.size(); ++r) {
    const rectool::Listed& e = table.recordings[r];
    const py::object file = Text(e.files.ShownName());
    const py::object name = Text(Present(rectool::Cp437ToUtf8(e.header.name)));
    const py::object date = Text(Present(rectool::DateOf(e.header)));
    for (std::size_t i = 0; i < table.rows[r].Rows(); ++i, ++at) {
      files[at] = file;
      names[at] = name;
      dates[at] = date;
    }
    incidents.insert(incidents.end(), table.rows[r].Rows(), e.header.incident);
  }
  Frame frame;
  frame.Add("file", files);
  frame.Add("name", names);
  frame.Add("date", dates);
  frame.Add("incident", ToArray(std::move(incidents)));
  std::size_t drugsFirst = table.columns.size();
  for (std::size_t c = 0; c < table.columns.size(); ++c)
    if (table.columns[c].name.ends_with("_plasma") && drugsFirst == table.columns.size())
      drugsFirst = c;
  for (std::size_t c = 0; c < table.columns.size(); ++c)
    frame.Add(table.columns[c].name,
              DatasetColumn(table, c, table.columns[c].name == "clock", drugsFirst));
  return frame.Make();
}

// A column of the summary's cells as NumPy takes it: texts as texts (None where empty), whole
// numbers as int64 (float64 with NaN when one is empty), singles as float32, doubles and a mix
// of numbers as float64.
py::object SummaryColumn(const rectool::SummaryTable& table, std::size_t c) {
  bool text = false, empty = false, single = false, real = false;
  for (const auto& row : table.rows) {
    const rectool::SummaryCell& cell = row[c];
    text = text || std::holds_alternative<std::string>(cell);
    empty = empty || std::holds_alternative<std::monostate>(cell);
    single = single || std::holds_alternative<float>(cell);
    real = real || std::holds_alternative<double>(cell);
  }
  const auto number = [](const rectool::SummaryCell& cell) {
    return std::visit(
        [](const auto& v) -> double {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, std::monostate> || std::is_same_v<V, std::string>)
            return std::numeric_limits<double>::quiet_NaN();
          else
            return static_cast<double>(v);
        },
        cell);
  };
  if (text) {
    std::vector<std::optional<std::string>> texts;
    for (const auto& row : table.rows) {
      const auto* t = std::get_if<std::string>(&row[c]);
      texts.push_back(t != nullptr ? std::optional(*t) : std::nullopt);
    }
    return Texts(texts);
  }
  if (!single && !real && !empty) {
    std::vector<std::int64_t> whole;
    for (const auto& row : table.rows) whole.push_back(std::get<std::int64_t>(row[c]));
    return ToArray(std::move(whole));
  }
  if (single && !real) {
    std::vector<float> singles;
    for (const auto& row : table.rows) singles.push_back(static_cast<float>(number(row[c])));
    return ToArray(std::move(singles));
  }
  std::vector<double> reals;
  for (const auto& row : table.rows) reals.push_back(number(row[c]));
  return ToArray(std::move(reals));
}

class Folder {
 public:
  // A path as Python gives one: a text, bytes or a path object.
  explicit Folder(const py::object& path)
      : dir_(py::module_::import("os").attr("fspath")(path).cast<std::string>()) {
    std::error_code ec;
    if (!std::filesystem::exists(dir_, ec)) {
      PyErr_SetString(PyExc_FileNotFoundError, (dir_ + ": no such directory").c_str());
      throw py::error_already_set();
    }
    if (!std::filesystem::is_directory(dir_, ec)) {
      PyErr_SetString(PyExc_NotADirectoryError, (dir_ + ": not a directory").c_str());
      throw py::error_already_set();
    }
    if (rectool::RecorderDirectory(dir_).empty()) {
      PyErr_SetString(PyExc_FileNotFoundError, (dir_ + " holds no Recorder folder").c_str());
      throw py::error_already_set();
    }
  }

  py::object Recordings() const {
    Said said;
    rectool::Listing listing;
    std::vector<rectool::Details> details;
    std::vector<std::string> status;
    {
      const py::gil_scoped_release unlocked;
      listing = rectool::ListAll(dir_, said.messages(), rectool::AllCores());
      const std::vector<rectool::Listed>& list = listing.recordings;
      details.resize(list.size());
      status.resize(list.size());
      rectool::ForEachRecording(
          list, rectool::AllCores(), said.messages(),
          [&](std::size_t i, rectool::Messages& passed, rectool::Attempt& a) {
            Said mine;
            details[i] = rectool::DetailsOf(list[i].files, mine.messages());
            a.ok = details[i].complete;
            a.outOfMemory = details[i].outOfMemory;
            status[i] = a.ok ? "ok" : mine.Text();
            for (const std::string& line : mine.Lines()) passed.Say(line);
          },
          [](std::size_t, const rectool::Attempt&) {});
    }
    Warn(said.Lines());
    const std::vector<rectool::Listed>& list = listing.recordings;
    std::vector<std::optional<std::string>> files, names, dates, incidentNames, drugFiles, drugs;
    std::vector<std::int64_t> incidents, samples, durations, events;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const rectool::Listed& e = list[i];
      files.emplace_back(e.files.ShownName());
      names.push_back(Present(rectool::Cp437ToUtf8(e.header.name)));
      dates.push_back(Present(rectool::DateOf(e.header)));
      incidents.push_back(e.header.incident);
      incidentNames.emplace_back(recording::IncidentName(e.header.incident));
      drugFiles.push_back(Present(e.files.ShownDrugName()));
      samples.push_back(static_cast<std::int64_t>(details[i].samples));
      durations.push_back(details[i].duration);
      events.push_back(static_cast<std::int64_t>(details[i].events));
      drugs.push_back(Present(rectool::DrugNames(details[i].drugs, ";")));
    }
    Frame frame;
    frame.Add("file", Texts(files));
    frame.Add("name", Texts(names));
    frame.Add("date", Texts(dates));
    frame.Add("incident", ToArray(std::move(incidents)));
    frame.Add("incident_name", Texts(incidentNames));
    frame.Add("drug_file", Texts(drugFiles));
    frame.Add("samples", ToArray(std::move(samples)));
    frame.Add("duration_s", ToArray(std::move(durations)));
    frame.Add("events", ToArray(std::move(events)));
    frame.Add("drugs", Texts(drugs));
    frame.Add("status", py::cast(status));
    return frame.Make();
  }

  Recording Get(const std::string& rec) const {
    rectool::RecordingFiles files;
    bool found = false;
    {
      const py::gil_scoped_release unlocked;
      found = rectool::FindRecording(dir_, rec, files);
    }
    if (!found) {
      Said said;
      rectool::NoSuchRecording(said.messages(), dir_, rec);
      throw py::key_error(said.Text());
    }
    return Recording(std::move(files));
  }

  py::object Dataset(const py::object& signs, const py::object& drugs, const py::object& interval,
                     const py::object& start, const py::object& end, const py::object& around,
                     const py::object& before, const py::object& after,
                     const py::object& recordings, bool first, bool longForm) const {
    const rectool::DatasetOptions o = DatasetArguments(dir_, signs, drugs, interval, start, end,
                                                       around, before, after, recordings, first);
    Said said;
    rectool::DatasetTable table;
    bool made = false;
    {
      const py::gil_scoped_release unlocked;
      made = rectool::MakeDatasetTable(o, said.messages(), rectool::AllCores(), table);
    }
    if (!made) throw py::value_error(said.Text());
    Warn(said.Lines());
    return longForm ? LongDatasetFrame(table) : DatasetFrame(table);
  }

  py::object Summary(const py::object& signs, const py::object& ranges, const py::object& events,
                     const py::object& recordings) const {
    rectool::SummaryOptions o;
    o.dir = dir_;
    o.signs = SignsArgument(signs);
    if (!ranges.is_none()) {
      const std::string error = rectool::ReadRanges({ListArgument(ranges)}, o.ranges);
      if (!error.empty()) throw py::value_error(error);
    }
    if (!events.is_none())
      for (const auto& [name, text] : events.cast<py::dict>())
        o.events.emplace_back(py::str(name).cast<std::string>(), py::str(text).cast<std::string>());
    if (!recordings.is_none()) o.recordings = ListOf(recordings);
    // A recording named that is not there is a KeyError; one that cannot be read a warning.
    for (const std::string& rec : o.recordings) {
      rectool::RecordingFiles files;
      if (rectool::FindRecording(dir_, rec, files)) continue;
      Said said;
      rectool::NoSuchRecording(said.messages(), dir_, rec);
      throw py::key_error(said.Text());
    }
    Said said;
    rectool::SummaryTable table;
    {
      const py::gil_scoped_release unlocked;
      std::vector<rectool::Listed> chosen;
      rectool::ChosenSummaryRecordings(o, rectool::AllCores(), chosen, said.messages());
      table = rectool::MakeSummaryTable(chosen, o, rectool::AllCores(), said.messages());
    }
    Warn(said.Lines());
    Frame frame;
    for (std::size_t c = 0; c < table.names.size(); ++c)
      frame.Add(table.names[c], SummaryColumn(table, c));
    return frame.Make();
  }

  const std::string& Path() const { return dir_; }

 private:
  std::string dir_;
};

py::object SignsTable() {
  std::vector<std::optional<std::string>> keys, columns, units, labels;
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    std::string joined;
    for (std::size_t k = 0; k < f.ColumnCount(); ++k) {
      if (k != 0) joined += ';';
      joined += f.columns[k];
    }
    keys.emplace_back(f.key);
    columns.emplace_back(std::move(joined));
    units.push_back(Present(std::string(f.unit)));
    labels.emplace_back(f.label);
  }
  Frame frame;
  frame.Add("key", Texts(keys));
  frame.Add("columns", Texts(columns));
  frame.Add("unit", Texts(units));
  frame.Add("label", Texts(labels));
  return frame.Make();
}

py::object DrugsTable() {
  std::vector<std::int64_t> numbers;
  std::vector<std::optional<std::string>> keys, names, groups, units, columns;
  for (rectool::DrugFacts& d : rectool::DrugList()) {
    std::string joined;
    for (const std::string& c : d.columns) joined += (joined.empty() ? "" : ";") + c;
    numbers.push_back(d.number);
    keys.emplace_back(std::move(d.key));
    names.emplace_back(std::move(d.name));
    groups.emplace_back(std::string(d.group));
    units.push_back(Present(std::move(d.unit)));
    columns.emplace_back(std::move(joined));
  }
  Frame frame;
  frame.Add("number", ToArray(std::move(numbers)));
  frame.Add("key", Texts(keys));
  frame.Add("name", Texts(names));
  frame.Add("group", Texts(groups));
  frame.Add("unit", Texts(units));
  frame.Add("columns", Texts(columns));
  return frame.Make();
}

}  // namespace

PYBIND11_MODULE(recording_review, m) {
  m.doc() = "The recordings of an anaesthesia simulator as pandas DataFrames of stored values.";
  py::class_<Recording>(m, "Recording")
      .def_property_readonly("file", &Recording::File, "The recorder file's name")
      .def_property_readonly("name", &Recording::Name)
      .def_property_readonly("date", &Recording::Date, "YYYY-MM-DD where the date is one")
      .def_property_readonly("incident", &Recording::Incident, "The incident's name")
      .def_property_readonly("incident_code", &Recording::IncidentCode)
      .def_property_readonly("duration_s", &Recording::DurationSeconds,
                             "The time of the last sample")
      .def_property_readonly("drugs", &Recording::Drugs, "The drugs with data, by name")
      .def("vitals", &Recording::Vitals, py::arg("signs") = py::none(),
           py::arg("start") = py::none(), py::arg("end") = py::none(),
           "The vital signs, a row per sample; signs by key or column, times in seconds or as "
           "rectool's time texts, both ends included")
      .def("drug", &Recording::Drug, py::arg("name"), "A drug's concentrations")
      .def("events", &Recording::Events, "The event messages in file order")
      .def("__repr__", &Recording::Repr);
  py::class_<Folder>(m, "Folder")
      .def(py::init<const py::object&>(), py::arg("path"), "The directory that holds Recorder/")
      .def_property_readonly("path", &Folder::Path)
      .def("recordings", &Folder::Recordings, "Every recording with a whole header, newest first")
      .def("__getitem__", &Folder::Get, py::arg("recording"))
      .def("summary", &Folder::Summary, py::arg("signs") = py::none(),
           py::arg("ranges") = py::none(), py::arg("events") = py::none(),
           py::arg("recordings") = py::none(),
           "The summary command's table: one row per recording, newest first")
      .def("dataset", &Folder::Dataset, py::arg("signs") = py::none(),
           py::arg("drugs") = py::none(), py::arg("interval") = py::none(),
           py::arg("start") = py::none(), py::arg("end") = py::none(),
           py::arg("around") = py::none(), py::arg("before") = 60, py::arg("after") = 300,
           py::arg("recordings") = py::none(), py::arg("first") = false, py::arg("long") = false,
           "The dataset command's table: many recordings' signs and drugs on one grid");
  m.def("signs", &SignsTable, "Every vital sign: its key, CSV columns, unit and label");
  m.def("drugs", &DrugsTable, "Every drug: its number, key, name, group, unit and CSV columns");
}
