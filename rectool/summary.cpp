#include "rectool/summary.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <variant>

#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "rectool/batch.hpp"
#include "rectool/dataset.hpp"
#include "rectool/listing.hpp"
#include "rectool/parallel.hpp"
#include "rectool/report.hpp"
#include "rectool/single.hpp"
#include "rectool/text.hpp"
#include "values/events.hpp"
#include "values/summary.hpp"

namespace rectool {
namespace {

using Cell = SummaryCell;

// What one recording's row holds, computed once for every form.
struct Row {
  values::Summary summary;
  std::vector<values::DrugStats> drugs;  // one for each drug column
  std::vector<bool> holds;               // whether the recording holds that drug
  std::vector<std::optional<double>> events;
  std::string incidentName;
  std::string status = "complete";
};

// A time or another count of seconds: whole ones as integers, as the dataset gives its times.
Cell Seconds(double s) {
  if (std::isnan(s)) return {};
  if (s == std::floor(s) && std::fabs(s) < 9.0e15) return static_cast<std::int64_t>(s);
  return s;
}

// A sign's value: an integer sign's whole values as integers, a real sign's stored singles as
// singles (their shortest text is the recording's), anything else (a median between two) as a
// double.
Cell SignValue(double v, const recording::VitalSignFacts& f) {
  if (std::isnan(v)) return {};
  if (!f.IsReal() && v == std::floor(v) && std::fabs(v) < 9.0e15)
    return static_cast<std::int64_t>(v);
  if (f.IsReal() && static_cast<double>(static_cast<float>(v)) == v) return static_cast<float>(v);
  return v;
}

struct Column {
  std::string name;
  std::function<Cell(const Row&)> cell;
};

void AddFactColumns(std::vector<Column>& columns) {
  const auto text = [](auto get) { return [get](const Row& r) -> Cell { return get(r); }; };
  columns.push_back({"file", text([](const Row& r) { return r.summary.facts.file; })});
  columns.push_back({"name", text([](const Row& r) { return r.summary.facts.name; })});
  columns.push_back({"date", text([](const Row& r) { return r.summary.facts.date; })});
  columns.push_back(
      {"incident", [](const Row& r) -> Cell { return std::int64_t{r.summary.facts.incident}; }});
  columns.push_back({"incident_name", text([](const Row& r) { return r.incidentName; })});
  columns.push_back(
      {"duration_s", [](const Row& r) { return Seconds(r.summary.facts.durationSeconds); }});
  columns.push_back({"samples", [](const Row& r) -> Cell {
                       return static_cast<std::int64_t>(r.summary.facts.samples);
                     }});
  columns.push_back({"events", [](const Row& r) -> Cell {
                       return static_cast<std::int64_t>(r.summary.facts.events);
                     }});
  columns.push_back({"status", text([](const Row& r) { return r.status; })});
}

// The summary's column `k` of the summary's columns (every sign's, in the table's order).
const values::ColumnSummary& SignColumn(const Row& r, std::size_t k) {
  return r.summary.columns[k];
}

void AddSignColumns(std::vector<Column>& columns, const values::Summary& shape,
                    const SignSet& signs) {
  for (std::size_t k = 0; k < shape.columns.size(); ++k) {
    const values::ColumnSummary& c = shape.columns[k];
    if (!signs.test(static_cast<std::size_t>(c.sign->sign))) continue;
    const std::string base(c.Column());
    const auto stat = [k](auto get) {
      return [k, get](const Row& r) -> Cell {
        const values::ColumnSummary& s = SignColumn(r, k);
        return s.stats.any ? get(s) : Cell{};
      };
    };
    columns.push_back({base + "_first", stat([](const values::ColumnSummary& s) {
                         return SignValue(s.stats.first, *s.sign);
                       })});
    columns.push_back({base + "_min", stat([](const values::ColumnSummary& s) {
                         return SignValue(s.stats.min, *s.sign);
                       })});
    columns.push_back({base + "_min_s", stat([](const values::ColumnSummary& s) {
                         return Seconds(s.stats.minSeconds);
                       })});
    columns.push_back({base + "_max", stat([](const values::ColumnSummary& s) {
                         return SignValue(s.stats.max, *s.sign);
                       })});
    columns.push_back({base + "_max_s", stat([](const values::ColumnSummary& s) {
                         return Seconds(s.stats.maxSeconds);
                       })});
    columns.push_back({base + "_median", stat([](const values::ColumnSummary& s) {
                         return SignValue(s.stats.median, *s.sign);
                       })});
  }
}

// For each bounded column, the minutes outside and the runs outside, below and above apart,
// for each side that has a bound.
void AddRangeColumns(std::vector<Column>& columns, const values::Summary& shape) {
  for (std::size_t k = 0; k < shape.columns.size(); ++k) {
    const values::ColumnSummary& c = shape.columns[k];
    if (!c.bounded) continue;
    const std::string base(c.Column());
    for (const values::Side side : {values::Side::Low, values::Side::High}) {
      const bool low = side == values::Side::Low;
      if (std::isnan(low ? c.range.low : c.range.high)) continue;
      const std::string word = low ? "low" : "high";
      columns.push_back({base + "_minutes_" + word, [k, low](const Row& r) -> Cell {
                           const values::SignStats& s = SignColumn(r, k).stats;
                           if (!s.any) return {};
                           return (low ? s.lowSeconds : s.highSeconds) / 60;
                         }});
      columns.push_back({base + "_episodes_" + word, [k, side](const Row& r) -> Cell {
                           const values::SignStats& s = SignColumn(r, k).stats;
                           if (!s.any) return {};
                           return static_cast<std::int64_t>(std::count_if(
                               s.episodes.begin(), s.episodes.end(),
                               [side](const values::Episode& e) { return e.side == side; }));
                         }});
    }
  }
}

// A drug's concentration: an intravenous drug's stored single as a single, an inhaled agent's
// double as it is.
Cell DrugValueCell(double v, bool inhaled) {
  if (std::isnan(v)) return {};
  if (!inhaled) return static_cast<float>(v);
  return v;
}

void AddDrugColumns(std::vector<Column>& columns, const std::vector<int>& drugs) {
  for (std::size_t d = 0; d < drugs.size(); ++d) {
    const std::string key = DrugKey(drugs[d]);
    const bool inhaled = recording::IsInhaled(drugs[d]);
    const auto stat = [d](auto get) {
      return [d, get](const Row& r) -> Cell { return r.holds[d] ? get(r.drugs[d]) : Cell{}; };
    };
    columns.push_back({key + "_start_s", stat([](const values::DrugStats& s) {
                         return s.started ? Seconds(s.startSeconds) : Cell{};
                       })});
    columns.push_back({key + "_peak_plasma", stat([inhaled](const values::DrugStats& s) {
                         return DrugValueCell(s.peakPlasma, inhaled);
                       })});
    columns.push_back({key + "_peak_plasma_s", stat([](const values::DrugStats& s) {
                         return Seconds(s.peakPlasmaSeconds);
                       })});
    columns.push_back({key + "_peak_effect", stat([inhaled](const values::DrugStats& s) {
                         return DrugValueCell(s.peakEffect, inhaled);
                       })});
    columns.push_back({key + "_peak_effect_s", stat([](const values::DrugStats& s) {
                         return Seconds(s.peakEffectSeconds);
                       })});
  }
}

void AddEventColumns(std::vector<Column>& columns,
                     const std::vector<std::pair<std::string, std::string>>& events) {
  for (std::size_t e = 0; e < events.size(); ++e)
    columns.push_back({events[e].first + "_s", [e](const Row& r) -> Cell {
                         return r.events[e] ? Seconds(*r.events[e]) : Cell{};
                       }});
}

// What a recording's messages said, without its name before each: its status.
std::string StatusOf(const std::string& said, const std::string& name) {
  std::string status;
  std::istringstream lines(said);
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view kProgram = "rectool: ";
    if (line.starts_with(kProgram)) line.erase(0, kProgram.size());
    if (line.starts_with(name + ": ")) line.erase(0, name.size() + 2);
    if (!status.empty()) status += "; ";
    status += line;
  }
  return status.empty() ? "complete" : status;
}

// One recording's row; what is wrong with it is said on `messages` and becomes its status.
Row RowOf(const Listed& e, const std::vector<int>& drugs, const SummaryOptions& o,
          const std::vector<values::ColumnRange>& ranges, Messages& messages) {
  std::ostringstream said;
  Messages mine(said);
  Row row;
  const recording::RecorderBody body = recording::ReadRecorderBody(e.files.recorderPath);
  ReportBody(body, e.files, mine);
  values::Facts facts;
  facts.file = e.files.ShownName();
  facts.name = Cp437ToUtf8(e.header.name);
  facts.date = DateOf(e.header);
  row.summary = values::SummaryOf(std::move(facts), e.header, body, ranges);
  row.incidentName = recording::IncidentName(e.header.incident);
  bool whole = true;
  const recording::DrugIndex index = DrugIndexOf(e.files, mine, whole);
  for (const int drug : drugs) {
    const bool held = index.present[static_cast<std::size_t>(drug)];
    row.holds.push_back(false);
    row.drugs.emplace_back();
    if (!held) continue;
    recording::DrugSeries series;
    if (!ReadSeries(e.files, index, drug, series, mine)) continue;
    row.holds.back() = true;
    row.drugs.back() = values::DrugStatsOf(drug, index, series);
  }
  const values::Events events = values::EventsOf(body, Cp437ToUtf8);
  const double firstSample = body.SampleCount() == 0 ? 0 : body.Sample(0).Time();
  for (const auto& [name, text] : o.events) {
    std::optional<double> at;
    for (std::size_t i = 0; i < events.Count() && !at; ++i)
      if (FoldedUtf8(events.Text(i)).find(text) != std::string::npos)
        at = events.Timed(i) ? events.Seconds(i) : firstSample;
    row.events.push_back(at);
  }
  row.status = StatusOf(said.str(), e.files.ShownName());
  messages.Pass(said.str());
  return row;
}

// The recordings of the table, newest first as the list has them, whatever the order given: the
// named ones, or all of them.
bool ChosenRecordings(const SummaryOptions& o, unsigned threads, std::vector<Listed>& chosen,
                      Messages& messages) {
  Listing listing = ListAll(o.dir, messages, threads);
  bool ok = SayUnlisted(listing, messages) == 0;
  if (o.recordings.empty()) {
    chosen = std::move(listing.recordings);
    return ok;
  }
  std::vector<std::string> wanted;
  for (const std::string& rec : o.recordings) {
    RecordingFiles files;
    if (!FindRecording(o.dir, rec, files)) {
      NoSuchRecording(messages, o.dir, rec);
      ok = false;
      continue;
    }
    wanted.push_back(files.recorderPath);
  }
  for (Listed& e : listing.recordings)
    if (std::find(wanted.begin(), wanted.end(), e.files.recorderPath) != wanted.end())
      chosen.push_back(std::move(e));
  // A recorder file named by a path outside the folder comes after the folder's, as given.
  for (const std::string& path : wanted)
    if (std::none_of(chosen.begin(), chosen.end(),
                     [&](const Listed& e) { return e.files.recorderPath == path; })) {
      Listed e;
      FindRecording(o.dir, path, e.files);
      ok = ReadHeaderOf(e.files, e.header) && ok;
      chosen.push_back(std::move(e));
    }
  return ok;
}

// Every drug usable in any of the recordings, in the drugs' order.
std::vector<int> DrugsOfAll(const std::vector<Listed>& chosen, unsigned threads) {
  std::vector<std::array<bool, recording::kDrugCount>> usable(chosen.size());
  ForEachInParallel(
      chosen.size(), threads,
      [&](std::size_t i) {
        for (const int drug : recording::UsableDrugs(DrugIndexOf(chosen[i].files)))
          usable[i][static_cast<std::size_t>(drug)] = true;
      },
      [](std::size_t, const std::exception_ptr&) {});
  std::vector<int> drugs;
  for (int drug = recording::kFirstDrug; drug <= recording::kLastDrug; ++drug)
    if (std::any_of(usable.begin(), usable.end(),
                    [drug](const auto& u) { return u[static_cast<std::size_t>(drug)]; }))
      drugs.push_back(drug);
  return drugs;
}

void AppendCell(Text& out, const Cell& cell, bool json) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          if (json) out.Append("null");
        } else if constexpr (std::is_same_v<V, std::string>) {
          if (json)
            AppendJsonString(out, v);
          else
            AppendCsvField(out, v);
        } else if constexpr (std::is_same_v<V, std::int64_t>) {
          out.Integer(v, 0);
        } else if (json) {
          AppendJsonReal(out, v);
        } else {
          AppendReal(out, v);
        }
      },
      cell);
}

void AppendCsv(Text& out, const SummaryTable& table) {
  for (std::size_t c = 0; c < table.names.size(); ++c) {
    if (c != 0) out.Append(',');
    AppendCsvField(out, table.names[c]);
  }
  out.Append('\n');
  for (const std::vector<Cell>& row : table.rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c != 0) out.Append(',');
      AppendCell(out, row[c], false);
    }
    out.Append('\n');
  }
}

void AppendJson(Text& out, const SummaryTable& table) {
  out.Append("[");
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    out.Append(i == 0 ? "\n  {" : ",\n  {");
    for (std::size_t c = 0; c < table.names.size(); ++c) {
      if (c != 0) out.Append(", ");
      AppendJsonString(out, table.names[c]);
      out.Append(": ");
      AppendCell(out, table.rows[i][c], true);
    }
    out.Append("}");
  }
  out.Append(table.rows.empty() ? "]\n" : "\n]\n");
}

// A block for each recording: its name, then each column's name and value, lined up.
void AppendText(Text& out, const SummaryTable& table) {
  std::size_t width = 0;
  for (const std::string& name : table.names) width = std::max(width, name.size());
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    if (i != 0) out.Append('\n');
    for (std::size_t c = 0; c < table.names.size(); ++c) {
      std::string line;
      AppendPadded(line, table.names[c], width + 2);
      out.Append(line);
      if (const auto* text = std::get_if<std::string>(&table.rows[i][c]))
        out.Append(*text);
      else
        AppendCell(out, table.rows[i][c], false);
      out.Append('\n');
    }
  }
}

std::string SummaryText(const SummaryTable& table, Format format) {
  Text text;
  if (format == Format::Json)
    AppendJson(text, table);
  else if (format == Format::Text)
    AppendText(text, table);
  else
    AppendCsv(text, table);
  return text.String();
}

}  // namespace

SummaryTable MakeSummaryTable(const std::vector<Listed>& chosen, const SummaryOptions& o,
                              unsigned threads, Messages& messages) {
  const std::vector<int> drugs = DrugsOfAll(chosen, threads);
  const std::vector<values::ColumnRange> ranges = SummaryRanges(o.ranges);
  SummaryOptions folded = o;
  for (auto& [name, text] : folded.events) text = FoldedUtf8(text);
  // The shape of the columns is every recording's: the signs' columns in the table's order and
  // the ranges given, whatever a recording holds.
  const values::Summary shape =
      values::SummaryOf({}, recording::RecorderHeader{}, recording::RecorderBody{}, ranges);
  std::vector<Column> columns;
  AddFactColumns(columns);
  AddSignColumns(columns, shape, o.signs);
  AddRangeColumns(columns, shape);
  AddDrugColumns(columns, drugs);
  AddEventColumns(columns, folded.events);
  SummaryTable table;
  for (const Column& c : columns) table.names.push_back(c.name);
  table.rows.resize(chosen.size());
  std::vector<std::uint8_t> whole(chosen.size(), 1);
  // A row's cells are made as soon as its recording is summed up, and the rest let go: on ten
  // thousand recordings the summaries kept whole took 207 MiB.
  ForEachInParallel(
      chosen.size(), threads,
      [&](std::size_t i) {
        const Row row = RowOf(chosen[i], drugs, folded, ranges, messages);
        std::vector<Cell> cells;
        cells.reserve(columns.size());
        for (const Column& c : columns) cells.push_back(c.cell(row));
        table.rows[i] = std::move(cells);
        whole[i] = row.status == "complete" ? 1 : 0;
      },
      [&](std::size_t i, const std::exception_ptr& failure) {
        whole[i] = 0;
        messages.SayFailure(chosen[i].files.ShownName(), failure);
      });
  table.complete = std::find(whole.begin(), whole.end(), 0) == whole.end();
  return table;
}

std::string SummaryCsv(const std::vector<Listed>& recordings, const std::vector<RangeBound>& ranges,
                       unsigned threads) {
  SummaryOptions o;
  o.signs.set();
  o.ranges = ranges;
  std::ostringstream quiet;
  Messages said(quiet);
  return SummaryText(MakeSummaryTable(recordings, o, threads, said), Format::Csv);
}

bool ChosenSummaryRecordings(const SummaryOptions& o, unsigned threads, std::vector<Listed>& chosen,
                             Messages& messages) {
  return ChosenRecordings(o, threads, chosen, messages);
}

int RunSummary(const SummaryOptions& o, Messages& messages, unsigned threads) {
  std::vector<Listed> chosen;
  const bool listed = ChosenRecordings(o, threads, chosen, messages);
  if (chosen.empty() && !listed) return 1;
  const SummaryTable table = MakeSummaryTable(chosen, o, threads, messages);
  const bool written = WriteOutputBytes(o.output, messages, SummaryText(table, o.format));
  return listed && table.complete && written ? 0 : 1;
}

Check AddSummary(CLI::App& command, SummaryOptions& o) {
  struct Words {
    std::string signs = "all", format;
    std::vector<std::string> ranges, events;
  };
  const auto w = std::make_shared<Words>();
  AddRecordings(command, o.recordings);
  AddSigns(command, w->signs);
  command
      .add_option("--range", w->ranges,
                  "Normal range bounds, replacing a sign's defaults as for report: spo2<90, "
                  "abp<65, hr<50,hr>120 (repeatable)")
      ->type_name("BOUNDS");
  command
      .add_option("--event", w->events,
                  "NAME=TEXT: a column NAME_s, the time of the first event whose text holds TEXT "
                  "in any case (repeatable)")
      ->type_name("NAME=TEXT");
  AddFormat(command, w->format, {"csv", "json", "text"});
  AddBudget(command, o);
  AddOutput(command, o);
  return [&o, w] {
    o.format = FormatNamed(w->format);
    if (std::string error = ReadSigns(w->signs, o.signs); !error.empty()) return error;
    if (std::string error = ReadRanges(w->ranges, o.ranges); !error.empty()) return error;
    for (const std::string& e : w->events) {
      const std::size_t equals = e.find('=');
      if (equals == 0 || equals == std::string::npos || equals + 1 == e.size())
        return "--event takes NAME=TEXT, not '" + e + "'";
      o.events.emplace_back(e.substr(0, equals), e.substr(equals + 1));
    }
    return std::string();
  };
}

}  // namespace rectool
