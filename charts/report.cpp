#include "charts/report.hpp"

#include "charts/number.hpp"
#include "charts/svg.hpp"

namespace charts {
namespace {

// Screen and print alike: system fonts, the tables compact; on paper A4, the charts never cut
// and the event table's header on every page.
constexpr const char* kStyle =
    R"(body{font-family:sans-serif;margin:1.5em auto;max-width:1240px;padding:0 1em;color:#111;background:#fff}
h1{font-size:1.5em;margin:0 0 .4em}h2{font-size:1.15em;margin:1.4em 0 .4em}
table{border-collapse:collapse;font-size:.9em}th,td{padding:.2em .6em;border-bottom:1px solid #ccc;text-align:left;vertical-align:top}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
dl.facts{display:grid;grid-template-columns:max-content auto;gap:.15em 1.2em;margin:0}dl.facts dt{font-weight:bold}dl.facts dd{margin:0}
figure{margin:0}svg.chart{max-width:100%;height:auto;display:block}
tr:target{background:#ffef9e}p.note{color:#555;font-size:.9em}a{color:#0050a0}
@media print{@page{size:A4;margin:12mm}body{max-width:none;margin:0;padding:0;font-size:10pt}
figure,svg.chart{break-inside:avoid;page-break-inside:avoid}thead{display:table-header-group}tr{break-inside:avoid;page-break-inside:avoid}
section.chart{break-before:page;page-break-before:always}a{color:inherit;text-decoration:none}}
)";

// Leaves the body element open, so the caller must end with the closing body and html tags. The
// policy stands unescaped in a double-quoted attribute: its single quotes are fine there, but a
// double quote would end it early.
void Head(std::string& out, const std::string& title) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += kContentSecurityPolicy;
  out += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  AppendEscaped(out, title);
  out += "</title>\n<style>\n";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n";
}

// `number` picks the class `n`, which kStyle aligns right with digits of equal width. An empty
// text still writes its cell, which keeps the later columns of the row in place.
void Cell(std::string& out, const std::string& text, bool number = false) {
  out += number ? "<td class=\"n\">" : "<td>";
  AppendEscaped(out, text);
  out += "</td>";
}

void HeadCell(std::string& out, const std::string& text, bool number = false) {
  out += number ? "<th class=\"n\" scope=\"col\">" : "<th scope=\"col\">";
  AppendEscaped(out, text);
  out += "</th>";
}

void AppendFacts(std::string& out, const ReportPage& page) {
  if (!page.back.empty()) {
    out += "<p><a href=\"";
    AppendEscaped(out, page.back);
    out += "\">All recordings</a></p>\n";
  }
  out += "<h1 id=\"title\">";
  AppendEscaped(out, page.title);
  out += "</h1>\n<dl class=\"facts\" id=\"facts\">\n";
  for (const Fact& f : page.facts) {
    out += "<dt>";
    AppendEscaped(out, f.name);
    out += "</dt><dd>";
    AppendEscaped(out, f.value);
    out += "</dd>\n";
  }
  out += "</dl>\n";
}

void AppendSummary(std::string& out, const std::vector<SummaryRow>& summary) {
  out += "<h2>Vital signs</h2>\n<table id=\"summary\">\n<thead><tr>";
  for (const char* h : {"Sign", "Unit"}) HeadCell(out, h);
  for (const char* h : {"First", "Minimum", "at", "Maximum", "at", "Median"})
    HeadCell(out, h, true);
  HeadCell(out, "Range");
  HeadCell(out, "Minutes outside", true);
  out += "</tr></thead>\n<tbody>\n";
  for (const SummaryRow& r : summary) {
    out += "<tr>";
    Cell(out, r.sign);
    Cell(out, r.unit);
    if (r.any) {
      for (const std::string* t : {&r.first, &r.min, &r.minClock, &r.max, &r.maxClock, &r.median})
        Cell(out, *t, true);
    } else {
      out += "<td colspan=\"6\">no value recorded</td>";
    }
    Cell(out, r.range.empty() ? "" : "outside " + r.range);
    Cell(out, r.range.empty() || !r.any ? "" : r.outside, true);
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
  out +=
      "<p class=\"note\">Minutes outside: the time the sign spent outside the range shown, "
      "each sample counted until the next one.</p>\n";
}

void AppendFigures(std::string& out, const ReportPage& page) {
  if (!page.chartSvg.empty()) {
    out += "<section class=\"chart\">\n<h2>Trends and events</h2>\n<figure id=\"trend\">\n";
    out += page.chartSvg;
    out += "</figure>\n</section>\n";
  }
  if (!page.drugSvg.empty()) {
    out += "<section class=\"chart\">\n<h2>Drug concentrations</h2>\n<figure id=\"drugs\">\n";
    out += page.drugSvg;
    out += "</figure>\n</section>\n";
  }
}

// One row of the event log; an event the chart shows links to its number there.
void AppendEventRow(std::string& out, const EventRow& e) {
  const std::string number = IntegerText(e.number);
  if (e.charted)
    out += "<tr id=\"event-" + number + "\"><td class=\"n\"><a href=\"#chart-event-" + number +
           "\">" + number + "</a></td>";
  else
    out += "<tr id=\"event-" + number + "\"><td class=\"n\">" + number + "</td>";
  Cell(out, e.clock, true);
  Cell(out, e.minutes, true);
  Cell(out, e.text);
  Cell(out, e.hr, true);
  Cell(out, e.abp, true);
  Cell(out, e.spo2, true);
  out += "</tr>\n";
}

void AppendEventLog(std::string& out, const ReportPage& page) {
  out += "<h2>Event log</h2>\n";
  if (page.events.empty()) {
    out += "<p id=\"no-events\">The recording holds no event.</p>\n";
    return;
  }
  out += "<table id=\"events\">\n<thead><tr>";
  HeadCell(out, "No.", true);
  HeadCell(out, "Clock", true);
  HeadCell(out, "Minute", true);
  HeadCell(out, "Event");
  HeadCell(out, "HR", true);
  HeadCell(out, "Mean ABP", true);
  HeadCell(out, "SpO2", true);
  out += "</tr></thead>\n<tbody>\n";
  for (const EventRow& e : page.events) AppendEventRow(out, e);
  out += "</tbody>\n</table>\n";
  if (page.moreEvents != 0) {
    out += "<p class=\"note\" id=\"more-events\">";
    out += IntegerText(static_cast<long long>(page.moreEvents));
    out += page.moreEvents == 1 ? " more event is" : " more events are";
    out += " not shown here; <code>";
    AppendEscaped(out, page.allEventsCommand);
    out += "</code> lists every one.</p>\n";
  }
}

}  // namespace

std::string ReportHtml(const ReportPage& page) {
  std::string out;
  out.reserve(page.chartSvg.size() + page.drugSvg.size() + 16384 + page.events.size() * 160);
  Head(out, page.title);
  AppendFacts(out, page);
  AppendSummary(out, page.summary);
  AppendFigures(out, page);
  AppendEventLog(out, page);
  out += "</body>\n</html>\n";
  return out;
}

std::string IndexHtml(const IndexPage& page) {
  std::string out;
  Head(out, page.title);
  out += "<h1>";
  AppendEscaped(out, page.title);
  out += "</h1>\n<table id=\"recordings\">\n<thead><tr>";
  for (const char* h : {"Recording", "Date", "Incident"}) HeadCell(out, h);
  HeadCell(out, "Duration", true);
  HeadCell(out, "Lowest SpO2", true);
  for (const std::string& h : page.outsideHeadings) HeadCell(out, "Minutes " + h, true);
  out += "</tr></thead>\n<tbody>\n";
  for (const IndexRow& r : page.rows) {
    if (r.missing) {
      out += "<tr class=\"missing\"><td>";
      AppendEscaped(out, r.name.empty() ? r.href : r.name);
      out += "</td><td colspan=\"" +
             IntegerText(static_cast<long long>(4 + page.outsideHeadings.size())) +
             "\">no page</td></tr>\n";
      continue;
    }
    out += "<tr><td><a href=\"";
    AppendEscaped(out, r.href);
    out += "\">";
    AppendEscaped(out, r.name.empty() ? r.href : r.name);
    out += "</a></td>";
    Cell(out, r.date);
    Cell(out, r.incident);
    Cell(out, r.duration, true);
    Cell(out, r.lowestSpo2, true);
    for (const std::string& m : r.outside) Cell(out, m, true);
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
  if (page.missing != 0) {
    out += "<p class=\"note\" id=\"missing\">";
    out += IntegerText(static_cast<long long>(page.missing));
    out += page.missing == 1 ? " recording has" : " recordings have";
    out += " no page; the reason for each was given as the pages were made.</p>\n";
  }
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace charts
