#pragma once
// The debrief page of one recording and the index of many, as self-contained HTML5: the style
// sheet and the charts inline, no script, nothing fetched. Every text is given as UTF-8 and
// escaped here.
#include <cstddef>
#include <string>
#include <vector>

namespace charts {

struct Fact {
  std::string name, value;
};

// One row of the summary table; the texts are the numbers as they should read.
struct SummaryRow {
  std::string sign, unit;
  bool any = false;  // false: the row says there was no value
  std::string first, min, minClock, max, maxClock, median;
  std::string range;    // "< 90", "< 50 or > 120"; empty: none
  std::string outside;  // minutes outside it
};

struct EventRow {
  int number = 0;
  std::string clock, minutes, text;
  std::string hr, abp, spo2;  // at that moment; empty when unknown
  bool charted = true;        // the chart has its label, which the number links to
};

struct ReportPage {
  std::string title;  // the recording's name
  std::vector<Fact> facts;
  std::vector<SummaryRow> summary;
  std::string chartSvg;  // the trend chart, an inline <svg> element; empty: none
  std::string drugSvg;   // the drug curves; empty: the recording has none
  std::vector<EventRow> events;
  // Events of the recording after those in `events`, which the page counts without showing
  // them, and the command that lists them all.
  std::size_t moreEvents = 0;
  std::string allEventsCommand;
  std::string back;  // the index page beside it, when there is one
};

std::string ReportHtml(const ReportPage& page);

struct IndexRow {
  std::string href;      // the page, a file name beside the index
  bool missing = false;  // no page could be written: the row names the recording alone
  std::string name, date, incident, duration, lowestSpo2;
  std::vector<std::string> outside;  // minutes, one per range heading
};

struct IndexPage {
  std::string title;
  std::vector<std::string> outsideHeadings;  // "SpO2 < 90 %"
  std::vector<IndexRow> rows;
  std::size_t missing = 0;  // recordings without a page, those rows and any the list lacks
};

std::string IndexHtml(const IndexPage& page);

// The policy every page carries: it may load nothing but its own inline style and data images.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src data:";

}  // namespace charts
