#include "rectool/figure.hpp"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

#include "charts/raster.hpp"
#include "charts/svg.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/each_recording.hpp"
#include "rectool/emit.hpp"
#include "rectool/single.hpp"
#include "rectool/text.hpp"

namespace rectool {
namespace {

using recording::VitalSign;

// Which signs share a panel: those of one kind and scale, so that no line is flattened by a
// neighbour of another order of size (the gases' pressures are not the blood's).
int PanelGroup(VitalSign sign) {
  // The number is also the panel's place in the figure, since SignPanels gives the groups out in
  // ascending order.
  switch (sign) {
    case VitalSign::HeartRate:
      return 0;
    case VitalSign::Abp:
    case VitalSign::Cvp:
    case VitalSign::Pap:
    case VitalSign::Paop:
      return 1;
    case VitalSign::CardiacOutput:
      return 2;
    case VitalSign::RespiratoryRate:
      return 3;
    case VitalSign::TidalVolume:
      return 4;
    case VitalSign::Pip:
    case VitalSign::Eep:
      return 5;
    case VitalSign::O2Sat:
    case VitalSign::FiO2:
      return 6;
    case VitalSign::AgentIn:
    case VitalSign::AgentEt:
      return 7;
    case VitalSign::Co2Et:
    case VitalSign::Pco2:
      return 8;
    case VitalSign::Po2:
      return 9;
    case VitalSign::PH:
      return 10;
    case VitalSign::Glucose:
      return 11;
    case VitalSign::Temperature:
      return 12;
  }
  // Reached only by a sign without a case above; such signs would share this last group.
  return 13;
}
// One more than the highest number PanelGroup returns, as it sizes the arrays indexed by that
// number; a new group must raise it.
constexpr int kGroupCount = 14;

constexpr std::array<std::string_view, 3> kPressureParts = {" sys", " dia", " mean"};

// Text that is empty or all blanks gives an empty string. For "  ab " the first kept place is 2
// and the last 3, so 3 - 2 + 1 = 2 characters stay.
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

}  // namespace

std::vector<charts::Panel> SignPanels(const recording::RecorderBody& body, const SignSet& signs) {
  std::array<charts::Panel, kGroupCount> groups;
  std::array<bool, kGroupCount> used{};
  std::vector<double> minutes;
  minutes.reserve(body.SampleCount());
  // Gathered once, because every sign's line is drawn over the same sample times; each line then
  // takes its own copy.
  body.ForEachSample(
      [&](const recording::VitalSignSample& s) { minutes.push_back(s.Time() / 60.0); });
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    if (!signs[static_cast<std::size_t>(f.sign)]) continue;
    const int g = PanelGroup(f.sign);
    charts::Panel& panel = groups[static_cast<std::size_t>(g)];
    // The first chosen sign of a group, in table order, sets the panel's unit; a sign without a
    // unit lends its label instead.
    if (!used[static_cast<std::size_t>(g)])
      panel.unit = f.unit.empty() ? std::string(f.label) : std::string(f.unit);
    used[static_cast<std::size_t>(g)] = true;
    for (std::size_t k = 0; k < f.ColumnCount(); ++k) {
      charts::Line line;
      line.label = std::string(f.label);
      if (f.ColumnCount() == 3) line.label += kPressureParts[k];
      line.minutes = minutes;
      line.values.reserve(body.SampleCount());
      const std::size_t offset = f.ColumnOffset(k);
      const bool real = f.IsReal();
      body.ForEachSample([&](const recording::VitalSignSample& s) {
        line.values.push_back(real ? static_cast<double>(s.Real(offset)) : s.Integer(offset));
      });
      // The count is taken before the line is added, so a panel's first line has style 0, and
      // styles repeat after kStyleCount lines.
      line.colour = line.dash = static_cast<int>(panel.lines.size()) % charts::kStyleCount;
      panel.lines.push_back(std::move(line));
    }
  }
  std::vector<charts::Panel> panels;
  for (int g = 0; g < kGroupCount; ++g)
    if (used[static_cast<std::size_t>(g)])
      panels.push_back(std::move(groups[static_cast<std::size_t>(g)]));
  return panels;
}

std::vector<charts::Panel> DrugPanels(const recording::DrugIndex& index,
                                      const std::vector<DrugCurve>& curves) {
  std::vector<charts::Panel> panels;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const int drug = curves[i].drug;
    const recording::DrugSeries& series = curves[i].series;
    const std::string name = Trimmed(recording::DrugTable(drug).name);
    const bool inhaled = recording::IsInhaled(drug);
    charts::Panel panel;
    panel.unit = std::string(CsvUnit(drug));
    // Both lines of a drug share a colour and differ by dash, so colour tells the drug and dash
    // the site.
    const int colour = static_cast<int>(i % charts::kStyleCount);
    charts::Line plasma, effect;
    plasma.label = name + (inhaled ? " alveolar" : " plasma");
    effect.label = name + " effect site";
    plasma.colour = effect.colour = colour;
    plasma.dash = 0;
    effect.dash = 1;
    // Samples are counted from 1, both in the series and in SampleSeconds.
    for (std::size_t k = 1; k <= series.Count(); ++k) {
      const double minute =
          recording::SampleSeconds(index, drug, static_cast<std::int64_t>(k)) / 60.0;
      plasma.minutes.push_back(minute);
      plasma.values.push_back(recording::SingleConcentration(series.At(k).plasma, drug));
      // An inhaled drug gets the alveolar line alone.
      if (!inhaled) {
        effect.minutes.push_back(minute);
        effect.values.push_back(recording::SingleConcentration(series.At(k).effect, drug));
      }
    }
    panel.lines.push_back(std::move(plasma));
    if (!inhaled) panel.lines.push_back(std::move(effect));
    panels.push_back(std::move(panel));
  }
  return panels;
}

void MarkEvents(const values::Events& events, charts::Chart& chart, const std::string& text) {
  // Events at one time share a mark, and the times are whole seconds of 16 bits: past the
  // events kept whole, no more than one event for each second is kept.
  std::vector<bool> timeTaken(std::size_t{1} << 16, false);
  std::size_t whole = 0;
  for (std::size_t i = 0; i < events.Count(); ++i) {
    const std::uint16_t seconds = events.Seconds(i);
    const double minute = seconds / 60.0;
    if (!charts::InWindow(chart, minute)) continue;
    const std::string_view utf8 = events.Text(i);
    if (!text.empty() && utf8.find(text) == std::string_view::npos) continue;
    charts::Event event;
    if (whole < charts::kEventsInFull) {
      ++whole;
      event.text = utf8;
    } else if (timeTaken[seconds]) {
      ++chart.eventsLeftOut;
      continue;
    }
    timeTaken[seconds] = true;
    event.number = static_cast<int>(i + 1);
    event.minute = minute;
    chart.events.push_back(std::move(event));
  }
}

// The later of the last sample's time and, where there are usable drugs, the drug index's
// recording length; 0 with neither.
double RecordingMinutes(const recording::RecorderBody& body, const recording::DrugIndex& index) {
  double seconds = body.SampleCount() == 0 ? 0 : body.Sample(body.SampleCount() - 1).Time();
  if (!recording::UsableDrugs(index).empty())
    seconds = std::max(seconds, static_cast<double>(index.recordingLength));
  return seconds / 60.0;
}

bool ReadCurves(const RecordingFiles& files, const recording::DrugIndex& index,
                const ChartOptions& c, std::vector<DrugCurve>& curves, Messages& messages,
                bool* outOfMemory) {
  const std::vector<int> drugs = c.drugs ? *c.drugs : recording::UsableDrugs(index);
  bool all = true;
  for (const int drug : drugs) {
    DrugCurve curve;
    curve.drug = drug;
    bool ranShort = false;
    if (ReadSeries(files, index, drug, curve.series, messages, nullptr, &ranShort))
      curves.push_back(std::move(curve));
    else
      all = false;
    if (outOfMemory != nullptr) *outOfMemory = *outOfMemory || ranShort;
  }
  return all;
}

std::int64_t FileSize(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

std::uint64_t ChartShareOf(std::int64_t recorderBytes, std::int64_t drugBytes,
                           const SignSet& signs) {
  // Measured on 65,000 samples with three events after each: the body and the page's own
  // figures about twice the recorder file, and each line of the chart some 20 bytes a sample
  // (its minutes and values, and their points while it is laid out), which is at most 0.3
  // bytes for each byte of the file, a sample taking 69 of them.
  std::uint64_t lines = 0;
  for (const recording::VitalSignFacts& f : recording::kVitalSigns)
    if (signs[static_cast<std::size_t>(f.sign)]) lines += f.ColumnCount();
  const auto recorder = static_cast<std::uint64_t>(std::max<std::int64_t>(recorderBytes, 0));
  return MemoryShareOf(recorderBytes, drugBytes) + recorder + recorder * lines * 3 / 10;
}

ChartInputs ReadChartInputs(const RecordingFiles& files, const ChartOptions& c,
                            Messages& messages) {
  ChartInputs in;
  in.body = recording::ReadRecorderBody(files.recorderPath);
  in.complete = ReportBody(in.body, files, messages);
  in.outOfMemory = in.body.failure == recording::BodyFailure::OutOfMemory;
  in.index = DrugIndexOf(files, messages, in.complete);
  if (!ReadCurves(files, in.index, c, in.curves, messages, &in.outOfMemory)) in.complete = false;
  return in;
}

namespace {

// The events a figure marks. Over the whole recording and with no text to match, the events
// that come whole are the first ones, and only their texts are needed; a window or a text to
// match needs every text.
values::Events FigureEvents(const recording::RecorderBody& body, const ChartOptions& c) {
  const bool fromTheStart = !c.from && !c.to && c.eventText.empty();
  return values::EventsOf(body, Cp437ToUtf8,
                          fromTheStart ? charts::kEventsInFull : static_cast<std::size_t>(-1));
}

// The figure of one recording, drawn and written.
Attempt DrawFigure(const FigureOptions& o, const RecordingFiles& files, Messages& messages) {
  Attempt a;
  const ChartInputs in = ReadChartInputs(files, o.chart, messages);
  const recording::RecorderBody& body = in.body;
  const recording::DrugIndex& index = in.index;
  const std::vector<DrugCurve>& curves = in.curves;
  a.ok = in.complete;
  a.outOfMemory = in.outOfMemory;
  // A picture that would lack a part for want of memory is not drawn: it is made again whole.
  if (a.outOfMemory) {
    a.ok = false;
    return a;
  }

  std::string file;
  {
    charts::Chart chart;
    chart.width = o.chart.width;
    chart.height = o.chart.height;
    // The command line gives seconds; the chart's axis is in minutes.
    chart.from = o.chart.from.value_or(0) / 60;
    chart.to =
        o.chart.to ? *o.chart.to / 60 : std::max(RecordingMinutes(body, index), chart.from + 1);
    chart.panels = SignPanels(body, o.chart.signs);
    for (charts::Panel& p : DrugPanels(index, curves)) chart.panels.push_back(std::move(p));
    if (o.chart.events) MarkEvents(FigureEvents(body, o.chart), chart, o.chart.eventText);

    const charts::Scene scene = charts::LayOut(chart);
    chart = charts::Chart{};
    std::string ext = std::filesystem::path(o.output).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    file = ext == ".png" ? charts::PngFile(scene) : charts::SvgFile(scene, files.ShownName());
  }
  if (file.empty()) {
    messages.Say(o.output + ": Out of memory!");
    a.ok = false;
    a.outOfMemory = true;
    return a;
  }
  const Written written = WriteOutputQuietly(o.output, [&file](platform::ByteSink& sink) {
    sink.Write(file);
    return true;
  });
  if (!written.ok) {
    messages.Say(written.message);
    a.ok = false;
    a.outOfMemory = a.outOfMemory || written.outOfMemory;
  }
  return a;
}

}  // namespace

int RunFigure(const FigureOptions& o, Messages& messages, unsigned threads) {
  std::vector<Listed> one(1);
  if (!FindRecording(o.dir, o.recording, one[0].files))
    return NoSuchRecording(messages, o.dir, o.recording);
  // The frame of the batch commands, for one recording: what runs short of memory is tried
  // again, and a failure, however it ends, names the recording.
  MemoryBudget budget(o.memory != 0 ? o.memory : DefaultMemoryBudget());
  const std::size_t failed = ForEachRecording(
      one, threads, messages,
      [&](std::size_t, Messages& said, Attempt& a) {
        const RecordingFiles& files = one[0].files;
        const BudgetShare share(budget, ChartShareOf(FileSize(files.recorderPath),
                                                     FileSize(files.drugPath), o.chart.signs));
        a = DrawFigure(o, files, said);
      },
      [](std::size_t, const Attempt&) {});
  return failed == 0 ? 0 : 1;
}

std::string ReadChartWords(const ChartWords& words, ChartOptions& c) {
  std::string error = ReadSigns(words.signs, c.signs);
  if (!error.empty()) return error;
  if (!words.drugs.empty()) {
    c.drugs = ParseDrugs(words.drugs, error);
    if (!c.drugs) return error;
  }
  return {};
}

namespace {

struct FigureWords {
  ChartWords chart;
  std::string from, to, size;
  // Counted through the option itself: looking an option up by name takes memory where
  // CLI11 may not throw, which would end the program when memory has run out.
  const CLI::Option* events = nullptr;
};

std::string ReadFigureWords(const FigureWords& w, FigureOptions& o) {
  ChartOptions& c = o.chart;
  std::string error = ReadChartWords(w.chart, c);
  if (!error.empty()) return error;
  c.events = w.events->count() > 0;
  if (!(error = ReadWindow(w.from, w.to, c.from, c.to)).empty()) return error;
  // A chart needs some time to span.
  if (c.from && c.to && !(*c.to > *c.from)) return "--to must come after --from";
  if (!w.size.empty() && !ParseSize(w.size, c.width, c.height))
    return "--size takes WxH, 200x150 to 8000x8000: '" + w.size + "'";
  const std::string ext = Folded(std::filesystem::path(o.output).extension().string());
  if (ext != ".svg" && ext != ".png")
    return "figure writes FILE.svg or FILE.png, not '" + o.output + "'";
  return {};
}

}  // namespace

Check AddFigure(CLI::App& command, FigureOptions& o) {
  const auto w = std::make_shared<FigureWords>();
  AddRecording(command, o);
  command
      .add_option("--signs", w->chart.signs,
                  "Comma-separated vital signs as for vitals (default hr,abp,spo2,etco2)")
      ->type_name("LIST");
  command
      .add_option("--drugs", w->chart.drugs,
                  "Comma-separated drugs, or none (default: every drug the recording holds)")
      ->type_name("LIST");
  w->events = command
                  .add_option("--events", o.chart.eventText,
                              "Mark the events; with TEXT only those whose text holds it")
                  ->expected(0, 1)
                  ->type_name("[TEXT]");
  command
      .add_option("--from", w->from,
                  "Start at T: seconds (300, 12.5), h:mm:ss, or with a unit (90s, 5min, 1h)")
      ->type_name("T");
  command.add_option("--to", w->to, "End at T: as --from")->type_name("T");
  command.add_option("--size", w->size, "Width and height in pixels (default 1200x800)")
      ->type_name("WxH");
  command.add_option("-o,--output", o.output, "The file to write: FILE.svg or FILE.png")
      ->required()
      ->type_name("FILE");
  AddBudget(command, o);
  return [&o, w] { return ReadFigureWords(*w, o); };
}

}  // namespace rectool
