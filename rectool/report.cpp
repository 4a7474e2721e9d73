#include "rectool/report.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>

#include "charts/number.hpp"
#include "charts/svg.hpp"
#include "platform/files.hpp"
#include "recording/drug_file.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/batch.hpp"
#include "rectool/each_recording.hpp"
#include "rectool/figure.hpp"
#include "rectool/listing.hpp"
#include "rectool/single.hpp"
#include "rectool/summary.hpp"
#include "rectool/text.hpp"
#include "values/events.hpp"
#include "values/summary.hpp"

namespace rectool {
namespace {

namespace fs = std::filesystem;
using recording::VitalSign;
using recording::VitalSignFacts;

// The bounds for columns the caller gives none for. The flag is true for a lower bound and false
// for an upper one, so the two etco2 entries together read as below 30 or above 50.
const std::vector<RangeBound>& DefaultRanges() {
  static const std::vector<RangeBound> kDefaults = {
      {"hr", true, 50},   {"hr", false, 120},  {"abp_mean", true, 65},
      {"spo2", true, 90}, {"etco2", true, 30}, {"etco2", false, 50},
  };
  return kDefaults;
}

// The shortest of 0 to 6 decimals that shows the bound as given.
std::string BoundText(double v) {
  int decimals = 0;
  // A tolerance is needed because most decimals have no exact binary form. For 37.25 the scaled
  // values are 37.25, 372.5 and 3725; only the last is whole, so two decimals are used. At six the
  // loop stops whatever remains, and the text is then rounded.
  while (decimals < 6 &&
         std::fabs(v * std::pow(10.0, decimals) - std::round(v * std::pow(10.0, decimals))) > 1e-9)
    ++decimals;
  return charts::FixedText(v, decimals);
}

// "< 50 or > 120"
std::string RangeText(const std::vector<const RangeBound*>& bounds) {
  std::string text;
  for (const RangeBound* b : bounds) {
    if (!text.empty()) text += " or ";
    text += b->below ? "< " : "> ";
    text += BoundText(b->value);
  }
  return text;
}

values::Range RangeOf(const std::vector<const RangeBound*>& bounds) {
  values::Range r;
  for (const RangeBound* b : bounds) {
    if (b->below)
      r.low = std::isnan(r.low) ? b->value : std::max(r.low, b->value);
    else
      r.high = std::isnan(r.high) ? b->value : std::min(r.high, b->value);
  }
  return r;
}

// The bounds of each column, in the order of the signs' columns.
std::vector<std::pair<std::string, std::vector<const RangeBound*>>> ByColumn(
    const std::vector<RangeBound>& ranges) {
  std::vector<std::pair<std::string, std::vector<const RangeBound*>>> columns;
  for (const VitalSignFacts& f : recording::kVitalSigns)
    for (std::size_t k = 0; k < f.ColumnCount(); ++k) {
      std::vector<const RangeBound*> bounds;
      // These are pointers into `ranges`, not copies, so the caller's vector must outlive the
      // result and must not be changed meanwhile. A bound whose column belongs to no sign ends up
      // in no group.
      for (const RangeBound& b : ranges)
        if (b.column == f.columns[k]) bounds.push_back(&b);
      if (!bounds.empty()) columns.emplace_back(std::string(f.columns[k]), std::move(bounds));
    }
  return columns;
}

constexpr std::array<std::string_view, 3> kPressureParts = {" sys", " dia", " mean"};

// A sign with exactly three columns is taken to be a pressure, and `k` then picks the part of it.
// Any other sign shows its bare label, whatever `k` is.
std::string ColumnLabel(const VitalSignFacts& f, std::size_t k) {
  std::string label(f.label);
  if (f.ColumnCount() == 3) label += kPressureParts[k];
  return label;
}

// `k` is itself the loop variable, so on a match it is left at the column's place within the sign.
// It means nothing when the result is null.
const VitalSignFacts* FactsOfColumn(std::string_view column, std::size_t& k) {
  for (const VitalSignFacts& f : recording::kVitalSigns)
    for (k = 0; k < f.ColumnCount(); ++k)
      if (f.columns[k] == column) return &f;
  return nullptr;
}

// A sign's value as the page shows it: integers whole, reals with the table's decimals (one at
// least); a median between two integers gets its half.
std::string ValueText(double v, const VitalSignFacts& f) {
  if (!f.IsReal()) return charts::FixedText(v, v == std::floor(v) ? 0 : 1);
  return charts::FixedText(v, std::max<int>(f.table.decimals, 1));
}

std::string MinutesText(double seconds) {
  return charts::FixedText(seconds / 60, 1);
}

// Safe in a link: letters, digits and . _ - as they are, every other byte as %XX.
std::string LinkTo(const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : name) {
    // Unsigned first: a negative char is not a valid argument to isalnum, and shifting it would
    // index outside kHex. Byte 0xE9 gives digits 14 and 9, hence %E9, and a space gives %20.
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

// A single given bound drops both default sides of its column: giving only an upper hr bound of
// 130 also removes the default lower one of 50. Columns not mentioned keep their defaults.
std::vector<RangeBound> EffectiveRanges(const std::vector<RangeBound>& given) {
  std::vector<RangeBound> ranges;
  for (const RangeBound& b : DefaultRanges()) {
    const bool replaced = std::any_of(given.begin(), given.end(),
                                      [&](const RangeBound& g) { return g.column == b.column; });
    if (!replaced) ranges.push_back(b);
  }
  ranges.insert(ranges.end(), given.begin(), given.end());
  return ranges;
}

std::vector<std::string> OutsideHeadings(const std::vector<RangeBound>& ranges) {
  std::vector<std::string> headings;
  for (const auto& [column, bounds] : ByColumn(ranges)) {
    std::size_t k = 0;
    // Not null here: ByColumn takes its column names from the same table that FactsOfColumn
    // searches.
    const VitalSignFacts* f = FactsOfColumn(column, k);
    std::string heading = ColumnLabel(*f, k) + " " + RangeText(bounds);
    if (!f->unit.empty()) {
      heading += ' ';
      heading += f->unit;
    }
    headings.push_back(std::move(heading));
  }
  return headings;
}

namespace {

// The bounds of each column that has any, in the order of the index's columns.
using ColumnBounds = std::vector<std::pair<std::string, std::vector<const RangeBound*>>>;

// Each column's range, for the summary to count the time outside it.
std::vector<values::ColumnRange> ColumnRanges(const ColumnBounds& columns) {
  std::vector<values::ColumnRange> ranges;
  ranges.reserve(columns.size());
  for (const auto& [column, bounds] : columns) ranges.push_back({column, RangeOf(bounds)});
  return ranges;
}

}  // namespace

std::vector<values::ColumnRange> SummaryRanges(const std::vector<RangeBound>& given) {
  const std::vector<RangeBound> ranges = EffectiveRanges(given);
  return ColumnRanges(ByColumn(ranges));
}

namespace {

// The page's table of facts about the recording.
void AddFacts(charts::ReportPage& page, const RecordingFiles& files, const values::Facts& facts,
              const std::vector<DrugCurve>& curves) {
  std::vector<std::string> drugNames;
  for (const DrugCurve& curve : curves)
    drugNames.emplace_back(recording::DrugTable(curve.drug).name);
  std::string drugs;
  for (const std::string& d : drugNames) drugs += (drugs.empty() ? "" : ", ") + d;
  const std::string drugFile = files.ShownDrugName();
  page.facts = {
      {"Name", facts.name},
      {"Date", facts.date},
      {"Incident",
       charts::IntegerText(facts.incident) + " " + recording::IncidentName(facts.incident)},
      {"Duration", charts::ClockText(std::llround(facts.durationSeconds)) + " (" +
                       MinutesText(facts.durationSeconds) + " min)"},
      {"File", facts.file + (drugFile.empty() ? "" : ", drugs in " + drugFile)},
      {"Samples", charts::IntegerText(static_cast<long long>(facts.samples))},
      {"Events", charts::IntegerText(static_cast<long long>(facts.events))},
      {"Drugs", drugs.empty() ? "none" : drugs},
  };
}

// The summary's line of one column; `bounds` those of the column, or null when it has none.
charts::SummaryRow SummaryRowOf(const values::ColumnSummary& c,
                                const std::vector<const RangeBound*>* bounds) {
  const VitalSignFacts& f = *c.sign;
  const values::SignStats& st = c.stats;
  charts::SummaryRow row;
  row.sign = ColumnLabel(f, c.part);
  row.unit = std::string(f.unit);
  row.any = st.any;
  if (st.any) {
    row.first = ValueText(st.first, f);
    row.min = ValueText(st.min, f);
    row.minClock = charts::ClockText(std::llround(st.minSeconds));
    row.max = ValueText(st.max, f);
    row.maxClock = charts::ClockText(std::llround(st.maxSeconds));
    row.median = ValueText(st.median, f);
  }
  if (bounds != nullptr) {
    row.range = RangeText(*bounds);
    row.outside = MinutesText(st.outsideSeconds);
  }
  return row;
}

// The summary table: every sign's columns.
void AddSummary(charts::ReportPage& page, const values::Summary& summary,
                const ColumnBounds& columns) {
  for (const values::ColumnSummary& c : summary.columns) {
    const auto bounds = std::find_if(columns.begin(), columns.end(),
                                     [&](const auto& b) { return b.first == c.Column(); });
    page.summary.push_back(SummaryRowOf(c, bounds != columns.end() ? &bounds->second : nullptr));
  }
}

// The events the event log shows; the rest are counted.
std::size_t EventsShown(const values::Events& events) {
  return std::min(events.Count(), charts::kEventsInFull);
}

// With more events than the chart draws one by one, not every event has its label there, nor
// every label its row in the log: a link goes only where its other end is. Gives, by event
// number, whether the chart labels it; empty when it labels every event.
std::vector<bool> LinkLabelled(charts::Scene& trendScene, const values::Events& events) {
  std::vector<bool> labelled;
  if (events.Count() <= charts::kEventsInFull) return labelled;
  const std::size_t shown = EventsShown(events);
  labelled.assign(shown + 1, false);
  for (charts::Shape& shape : trendScene.shapes) {
    if (shape.role != "event-label") continue;
    std::size_t n = 0;
    std::from_chars(shape.text.data(), shape.text.data() + shape.text.size(), n);
    if (n >= 1 && n <= shown)
      labelled[n] = true;
    else
      shape.link.clear();
  }
  return labelled;
}

// The trend chart with the events, and the drugs' curves under it. Gives, by event number,
// whether the trend chart labels it; empty when it labels every event.
std::vector<bool> AddFigures(charts::ReportPage& page, const recording::RecorderBody& body,
                             const values::Events& events, const recording::DrugIndex& index,
                             const std::vector<DrugCurve>& curves, const ChartOptions& c) {
  const double span = std::max(RecordingMinutes(body, index), 1.0);
  charts::Chart trend;
  trend.width = 1200;
  trend.height = 640;
  trend.to = span;
  trend.panels = SignPanels(body, c.signs);
  MarkEvents(events, trend);
  trend.eventList = false;  // the event log below is the list, linked to the labels
  charts::Scene trendScene = charts::LayOut(trend);
  std::vector<bool> labelled = LinkLabelled(trendScene, events);
  page.chartSvg = charts::SvgElement(trendScene, "Trends of " + page.title);
  trendScene = charts::Scene{};
  if (!curves.empty()) {
    charts::Chart drugChart;
    drugChart.width = 1200;
    drugChart.height = 80 + 130 * static_cast<int>(curves.size());
    drugChart.to = span;
    drugChart.panels = DrugPanels(index, curves);
    page.drugSvg = charts::SvgElement(charts::LayOut(drugChart), "Drugs of " + page.title);
  }
  return labelled;
}

// The event log, with the heart rate, mean ABP and SpO2 of the sample before each event.
void AddEventLog(charts::ReportPage& page, const RecordingFiles& files,
                 const recording::RecorderBody& body, const values::Events& events,
                 const std::vector<bool>& labelled) {
  const auto at = [&](std::size_t i, VitalSign sign) -> std::string {
    if (!events.Timed(i)) return "";
    const VitalSignFacts& f = recording::Facts(sign);
    return charts::IntegerText(
        body.Sample(events.SampleBefore(i)).Integer(f.ColumnOffset(f.ColumnCount() - 1)));
  };
  const std::size_t shown = EventsShown(events);
  page.events.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) {
    charts::EventRow row;
    row.number = static_cast<int>(i + 1);
    row.charted = labelled.empty() || labelled[i + 1];
    if (events.Timed(i)) {
      row.clock = charts::ClockText(events.Seconds(i));
      row.minutes = MinutesText(events.Seconds(i));
    }
    row.text = events.Text(i);
    row.hr = at(i, VitalSign::HeartRate);
    row.abp = at(i, VitalSign::Abp);
    row.spo2 = at(i, VitalSign::O2Sat);
    page.events.push_back(std::move(row));
  }
  page.moreEvents = events.Count() - shown;
  if (page.moreEvents != 0)
    page.allEventsCommand = "rectool events " + ControlsAsPictures(files.fileName);
}

// The recording's line of the index, its href left to the caller.
charts::IndexRow IndexRowOf(const charts::ReportPage& page, const values::Summary& summary,
                            const ColumnBounds& columns) {
  charts::IndexRow row;
  row.name = page.title;
  row.date = summary.facts.date;
  row.incident = recording::IncidentName(summary.facts.incident);
  row.duration = charts::ClockText(std::llround(summary.facts.durationSeconds));
  const values::ColumnSummary* spo2 = summary.Find("spo2");
  row.lowestSpo2 =
      spo2 != nullptr && spo2->stats.any ? ValueText(spo2->stats.min, *spo2->sign) : "";
  for (const auto& [column, bounds] : columns) {
    const values::ColumnSummary* c = summary.Find(column);
    row.outside.push_back(c != nullptr && c->stats.any ? MinutesText(c->stats.outsideSeconds) : "");
  }
  return row;
}

}  // namespace

MadePage MakeReportPage(const RecordingFiles& files, const recording::RecorderHeader& header,
                        const ChartOptions& c, Messages& messages, const std::string& back) {
  MadePage made;
  const ChartInputs in = ReadChartInputs(files, c, messages);
  made.complete = in.complete;
  made.outOfMemory = in.outOfMemory;
  const std::vector<RangeBound> ranges = EffectiveRanges(c.ranges);
  const ColumnBounds columns = ByColumn(ranges);  // points into `ranges`
  values::Facts facts;
  facts.file = files.ShownName();
  facts.name = Cp437ToUtf8(header.name);
  facts.date = DateOf(header);
  const values::Summary summary =
      values::SummaryOf(std::move(facts), header, in.body, ColumnRanges(columns));
  // The log and the chart show the texts of the first events only.
  const values::Events events =
      values::EventsOf(in.body, Cp437ToUtf8, std::min(in.body.EventCount(), charts::kEventsInFull));

  charts::ReportPage page;
  page.title = summary.facts.name.empty() ? summary.facts.file : summary.facts.name;
  page.back = back;
  AddFacts(page, files, summary.facts, in.curves);
  AddSummary(page, summary, columns);
  const std::vector<bool> labelled = AddFigures(page, in.body, events, in.index, in.curves, c);
  AddEventLog(page, files, in.body, events, labelled);
  made.html = charts::ReportHtml(page);
  made.row = IndexRowOf(page, summary, columns);
  return made;
}

int RunReport(const ReportOptions& o, Messages& messages) {
  RecordingFiles files;
  if (!FindRecording(o.dir, o.recording, files))
    return NoSuchRecording(messages, o.dir, o.recording);
  recording::RecorderHeader header;
  if (!ReadHeaderOf(files, header)) {
    SayNoHeader(messages, files.fileName, files.recorderPath);
    return 1;
  }
  // In the batch commands' frame, for one recording: what runs short of memory is tried again,
  // and a failure, however it ends, names the recording.
  std::vector<Listed> one(1);
  one[0].files = files;
  const std::size_t failed = ForEachRecording(
      one, 1, messages,
      [&](std::size_t, Messages& said, Attempt& a) {
        const MadePage made = MakeReportPage(files, header, o.chart, said);
        a.outOfMemory = made.outOfMemory;
        // A page that lacks a part for want of memory is not written: the standard output
        // would take it and then the whole one made again.
        if (made.outOfMemory) {
          a.ok = false;
          return;
        }
        const Written written = WriteOutputQuietly(o.output, [&made](platform::ByteSink& sink) {
          sink.Write(made.html);
          return true;
        });
        if (!written.ok) {
          said.Say(written.message);
          a.outOfMemory = a.outOfMemory || written.outOfMemory;
        }
        a.ok = made.complete && written.ok;
      },
      [](std::size_t, const Attempt&) {});
  return failed == 0 ? 0 : 1;
}

namespace {

// A page into its folder. Inside the folder only: a link found there is replaced, not written
// through.
Written WriteBytesIn(platform::OutputFolder& folder, const std::string& name,
                     const std::string& html) {
  return WriteOutputIn(
      folder, name,
      [&html](platform::ByteSink& sink) {
        sink.Write(html);
        return true;
      },
      platform::LinkPolicy::Replace);
}

// A recording's page into the folder, counted in `a`; false when it could not be written, said,
// or handed to stop() where the folder takes no more files.
template <class Stop>
bool WritePageIn(platform::OutputFolder& folder, const std::string& name, const std::string& html,
                 Attempt& a, Messages& said, Stop& stop) {
  const Written written = WriteBytesIn(folder, name, html);
  if (written.ok) {
    a.Wrote(0, written.bytes);
    return true;
  }
  a.ok = false;
  a.outOfMemory = a.outOfMemory || written.outOfMemory;
  if (FolderCannotTakeFiles(written.error))
    stop(written.error);
  else
    said.Say(written.message);
  return false;
}

// The index's first lines, one a recording, linked to the page named by its stem; a page made
// replaces its line.
std::vector<charts::IndexRow> FirstIndexRows(const std::vector<Listed>& list,
                                             const std::vector<std::string>& stems) {
  std::vector<charts::IndexRow> rows(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    rows[i].href = LinkTo(stems[i] + ".html");
    rows[i].name = list[i].files.ShownName();
  }
  return rows;
}

// Each recording's share of the memory while its page is made.
std::vector<std::uint64_t> PageShares(const std::vector<Listed>& list, const ChartOptions& chart) {
  std::vector<std::uint64_t> shares(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    shares[i] = ChartShareOf(FileSize(list[i].files.recorderPath), FileSize(list[i].files.drugPath),
                             chart.signs);
  return shares;
}

// The index of the pages into the folder; false, said, when it cannot be written.
bool WriteIndex(platform::OutputFolder& folder, const std::string& outDir,
                const ChartOptions& chart, std::vector<charts::IndexRow> rows, std::size_t missing,
                Messages& messages) {
  try {
    charts::IndexPage index;
    index.title = "Recordings";
    index.outsideHeadings = OutsideHeadings(EffectiveRanges(chart.ranges));
    index.rows = std::move(rows);
    index.missing = missing;
    const std::string html = charts::IndexHtml(index);
    const Written written = WriteBytesIn(folder, "index.html", html);
    if (written.ok) return true;
    messages.Say(written.message);
  } catch (...) {
    messages.SayFailure(platform::JoinHostPath(outDir, "index.html"), std::current_exception());
  }
  return false;
}

}  // namespace

namespace {

// The index's numbers for a spreadsheet: the summary of the same recordings and ranges.
bool WriteIndexCsv(platform::OutputFolder& folder, const ReportOptions& o,
                   const std::vector<Listed>& list, unsigned threads, Messages& messages) {
  try {
    const Written csv =
        WriteBytesIn(folder, "index.csv", SummaryCsv(list, o.chart.ranges, threads));
    if (csv.ok) return true;
    messages.Say(csv.message);
  } catch (...) {
    messages.SayFailure(platform::JoinHostPath(o.outDir, "index.csv"), std::current_exception());
  }
  return false;
}

}  // namespace

int RunReportAll(const ReportOptions& o, Messages& messages, unsigned threads) {
  const Listing listing = ListAll(o.dir, messages, threads);
  const std::vector<Listed>& list = listing.recordings;
  // The folder is opened once and every page made in it: a link put in its place while the
  // pages are made sends none of them elsewhere.
  platform::OutputFolder folder;
  if (!MakeOutFolder(o.outDir, messages, folder)) return 1;
  // A recorder file that cannot be read or is too short for a header failed, though no page
  // can be made for it.
  const std::size_t unlisted = SayUnlisted(listing, messages);
  // One page a recording, named as export names its files.
  const std::vector<std::string> stems = StemsOf(list, messages);
  std::vector<charts::IndexRow> rows = FirstIndexRows(list, stems);
  // The folder takes no more files: said once, and nothing more is tried.
  std::atomic<bool> stopped{false};
  const auto stop = [&](int error) {
    if (!stopped.exchange(true))
      messages.Say(o.outDir + ": " + platform::ErrorText(error) +
                   "; the folder takes no more files, report stopped");
  };
  const std::vector<std::uint64_t> shares = PageShares(list, o.chart);
  const std::uint64_t room = o.memory != 0 ? o.memory : DefaultMemoryBudget();
  MemoryBudget budget(room);
  threads = ThreadsWithin(threads, room,
                          shares.empty() ? 0 : *std::max_element(shares.begin(), shares.end()));
  std::size_t failures = unlisted;
  std::size_t missing = unlisted;
  failures += ForEachRecording(
      list, threads, messages,
      [&](std::size_t i, Messages& said, Attempt& a) {
        if (stopped) {
          a.ok = false;
          return;
        }
        const BudgetShare share(budget, shares[i]);
        MadePage made = MakeReportPage(list[i].files, list[i].header, o.chart, said, "index.html");
        made.row.href = rows[i].href;
        a.ok = made.complete;
        a.outOfMemory = made.outOfMemory;
        if (stopped) {
          a.ok = false;
          return;
        }
        if (WritePageIn(folder, stems[i] + ".html", made.html, a, said, stop))
          rows[i] = std::move(made.row);
      },
      [&](std::size_t i, const Attempt& a) {
        if (a.files != 0) return;
        rows[i].missing = true;
        ++missing;
      });
  if (stopped) return 1;
  if (!WriteIndex(folder, o.outDir, o.chart, std::move(rows), missing, messages)) ++failures;
  if (!WriteIndexCsv(folder, o, list, threads, messages)) ++failures;
  return failures == 0 ? 0 : 1;
}

Check AddReport(CLI::App& command, ReportOptions& o) {
  const auto ranges = std::make_shared<std::vector<std::string>>();
  command.add_option("REC", o.recording,
                     "A recorder file: a path, or a name in Recorder/ in any case");
  command.add_option("-o,--output", o.output, "The HTML file to write")->type_name("FILE");
  command
      .add_option("--out", o.outDir,
                  "Write a page for every recording and index.html into DIR instead")
      ->type_name("DIR");
  command
      .add_option("--range", *ranges,
                  "Normal range bounds, replacing a sign's defaults: spo2<90, abp<65, "
                  "hr<50,hr>120 (repeatable)")
      ->type_name("BOUNDS");
  AddBudget(command, o);
  return [&o, ranges] {
    ChartOptions& c = o.chart;
    std::string error = ReadChartWords({}, c);
    if (!error.empty()) return error;
    c.events = true;
    if (error = ReadRanges(*ranges, c.ranges); !error.empty()) return error;
    if (o.outDir.empty() == o.recording.empty())
      return std::string(o.outDir.empty() ? "report needs REC or --out DIR"
                                          : "report takes REC or --out DIR, not both");
    if (!o.outDir.empty() && !o.output.empty())
      return std::string("report --out writes into DIR; -o is for one recording");
    return std::string();
  };
}

int RunReportCommand(const ReportOptions& o, Messages& messages, unsigned threads) {
  return o.outDir.empty() ? RunReport(o, messages) : RunReportAll(o, messages, threads);
}

}  // namespace rectool
