#include "rectool/edf_command.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "recording/drug_file.hpp"
#include "rectool/batch.hpp"
#include "rectool/emit.hpp"
#include "rectool/single.hpp"
#include "rectool/text.hpp"
#include "values/dataset.hpp"
#include "values/events.hpp"

namespace rectool {
namespace {

// EDF's data records are at most a minute long, and the grid gives one sample a record.
constexpr double kLongestStep = 60;

std::optional<EdfDateTime> DateTimeOf(const recording::RecorderHeader& header, double start) {
  const unsigned month = header.datePart1, day = header.datePart2, year = header.datePart3;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1000 || year > 9999)
    return std::nullopt;
  // The recording's clock starts at 0:00:00; the file starts at the grid's first point.
  const int seconds = static_cast<int>(start);
  return EdfDateTime{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                     seconds / 3600 % 24,    seconds / 60 % 60,       seconds % 60};
}

// The drugs the file holds: those asked for, or every drug the recording holds.
std::vector<int> DrugsOf(const EdfRecording& what, const recording::DrugIndex& index) {
  if (what.drugs) return *what.drugs;
  std::vector<int> drugs;
  for (int d = recording::kFirstDrug; d <= recording::kLastDrug; ++d)
    if (index.present[static_cast<std::size_t>(d)]) drugs.push_back(d);
  return drugs;
}

// The recording's rows on the grid, each value column a signal.
void FillSignals(const values::DatasetPlan& plan, const recording::RecorderBody& body,
                 std::vector<values::DrugCurves> curves, EdfInput& input, double& start) {
  const std::vector<values::ColumnHead> heads = values::DatasetColumns(plan);
  for (std::size_t c = values::kDatasetLead; c < heads.size(); ++c)
    input.signals.push_back({heads[c].name, heads[c].unit, {}});
  values::DatasetRows rows(plan, body, std::move(curves), {});
  values::DatasetBlock block;
  bool first = true;
  while (rows.Next(block, 4096)) {
    if (first) {
      // time_s: whole seconds as integers, or reals on a grid that is not
      const auto& time = block.table.columns[0].cells;
      start = std::holds_alternative<values::Integers>(time)
                  ? static_cast<double>(std::get<values::Integers>(time).front())
                  : std::get<values::Reals>(time).front();
      first = false;
    }
    for (std::size_t c = values::kDatasetLead; c < heads.size(); ++c) {
      std::vector<double>& to = input.signals[c - values::kDatasetLead].values;
      std::visit(
          [&to](const auto& cells) {
            using Cells = std::decay_t<decltype(cells)>;
            if constexpr (!std::is_same_v<Cells, values::Texts>)
              for (const auto v : cells) to.push_back(static_cast<double>(v));
          },
          block.table.columns[c].cells);
    }
  }
}

}  // namespace

bool MakeEdfInput(const RecordingFiles& files, const EdfRecording& what, EdfKind kind,
                  EdfInput& input, Messages& messages, bool& whole) {
  recording::RecorderHeader header;
  if (!ReadHeaderOf(files, header)) {
    SayNoHeader(messages, files.ShownName(), files.recorderPath);
    return false;
  }
  const recording::RecorderBody body = recording::ReadRecorderBody(files.recorderPath);
  whole = ReportBody(body, files, messages) && whole;
  if (body.SampleCount() == 0) {
    messages.Say(files.ShownName() + ": no sample to put in a file");
    return false;
  }
  const recording::DrugIndex index = DrugIndexOf(files, messages, whole);
  values::DatasetPlan plan;
  plan.signs = what.signs;
  plan.interval = what.interval > 0 ? what.interval : std::min(values::OwnStep(body), kLongestStep);
  std::vector<values::DrugCurves> curves;
  for (const int drug : DrugsOf(what, index)) {
    recording::DrugSeries series;
    if (!ReadSeries(files, index, drug, series, messages)) {
      whole = false;
      continue;
    }
    plan.drugs.push_back({drug, DrugKey(drug), std::string(CsvUnit(drug))});
    curves.emplace_back(drug, index, std::move(series));
  }
  input.kind = kind;
  input.step = plan.interval;
  input.patient = header.name;
  double start = 0;
  FillSignals(plan, body, std::move(curves), input, start);
  input.start = DateTimeOf(header, start);  // the writer says when the header cannot hold it
  const values::Events events = values::EventsOf(body, Cp437ToUtf8);
  for (std::size_t i = 0; i < events.Count(); ++i)
    input.annotations.push_back(
        {std::max(0.0, events.Seconds(i) - start), std::string(events.Text(i))});
  return true;
}

void SayEdfNotes(const EdfReport& report, std::string_view name, Messages& messages) {
  for (const std::string& note : report.notes) messages.Say(std::string(name) + ": " + note);
}

namespace {

// One line for each signal: how it is stored, for a reader to know what the file can hold.
std::string InfoText(const EdfReport& report, EdfKind kind) {
  Text text;
  text.Append(kind == EdfKind::Bdf ? "BDF+, 24 bits a sample\n" : "EDF+, 16 bits a sample\n");
  std::string lines;
  const auto line = [&lines](std::string_view label, std::string_view unit, std::string_view min,
                             std::string_view max, std::string_view resolution,
                             std::string_view clipped, std::string_view missing) {
    std::string l;
    AppendPadded(l, label, 22);
    AppendPadded(l, unit, 9);
    AppendPadded(l, min, 14);
    AppendPadded(l, max, 14);
    AppendPadded(l, resolution, 24);
    AppendPadded(l, clipped, 9);
    l += missing;
    lines += l;
    lines += '\n';
  };
  line("label", "unit", "min", "max", "resolution", "clipped", "missing");
  const auto real = [](double v) {
    Text t;
    AppendReal(t, v);
    return t.String();
  };
  for (const EdfSignalReport& s : report.signals)
    line(s.label, s.unit, real(s.range.min), real(s.range.max), real(s.range.resolution),
         std::to_string(s.clipped), std::to_string(s.missing));
  text.Append(lines);
  return text.String();
}

}  // namespace

int RunEdf(const EdfOptions& o, Messages& messages) {
  RecordingFiles files;
  if (!FindRecording(o.dir, o.recording, files))
    return NoSuchRecording(messages, o.dir, o.recording);
  EdfInput input;
  bool whole = true;
  if (!MakeEdfInput(files, {o.signs, o.drugs, o.interval}, o.kind, input, messages, whole))
    return 1;
  if (o.info) {
    const EdfReport report = PlanEdf(input);
    SayEdfNotes(report, files.ShownName(), messages);
    return WriteOutputBytes(o.output, messages, InfoText(report, o.kind)) && whole ? 0 : 1;
  }
  EdfReport report;
  const bool written = WriteOutput(o.output, messages, [&](platform::ByteSink& sink) {
    report = WriteEdf(input, sink);
    return true;
  });
  SayEdfNotes(report, o.output.empty() || o.output == "-" ? files.ShownName() : o.output, messages);
  return written && whole ? 0 : 1;
}

namespace {

struct EdfWords {
  std::string signs = "all", drugs, interval;
};

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

std::string ReadEdfWords(const EdfWords& w, EdfOptions& o) {
  std::string error = ReadSigns(w.signs, o.signs);
  if (!error.empty()) return error;
  if (!w.drugs.empty() && !(o.drugs = ParseDrugs(w.drugs, error))) return error;
  if (!w.interval.empty()) {
    if (!(error = ReadInterval(w.interval, o.interval)).empty()) return error;
    if (o.interval > kLongestStep)
      return "--interval: an EDF data record is at most 60 s long, not '" + w.interval + "'";
  }
  if (EndsWithIgnoringCase(o.output, ".bdf")) {
    o.kind = EdfKind::Bdf;
  } else if (!EndsWithIgnoringCase(o.output, ".edf") && !(o.info && o.output.empty())) {
    return "the file's name must end in .edf or .bdf, not '" + o.output + "'";
  }
  return {};
}

}  // namespace

Check AddEdf(CLI::App& command, EdfOptions& o) {
  const auto words = std::make_shared<EdfWords>();
  AddRecording(command, o);
  AddSigns(command, words->signs);
  command
      .add_option("--drugs", words->drugs,
                  "Comma-separated drugs, or none (default: every drug the recording holds)")
      ->type_name("LIST");
  command
      .add_option("--interval", words->interval,
                  "Seconds between the file's samples, at most 60 (default: the recording's own "
                  "step, the most common time between its samples)")
      ->type_name("S");
  command.add_flag("--info", o.info,
                   "Say how each signal would be stored (range, resolution, values clipped or "
                   "missing) instead of writing the file");
  AddOutput(command, o);
  return [&o, words] { return ReadEdfWords(*words, o); };
}

}  // namespace rectool
