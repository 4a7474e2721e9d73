// rectool report and figure on a small hand-made recording: the page's facts, summary figures,
// event rows and escaping, the index of a directory, and the figure's files.
#include "charts/report.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rectool/rectool.hpp"
#include "tests/charts/fixture.hpp"
#include "tests/support/rectool_run.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

// Hands back the exit code and drops standard output, since the tests read the files rectool
// writes. Standard error is copied only when the caller passes a string for it.
int Rectool(std::vector<std::string> args, std::string* err = nullptr) {
  const testsupport::RectoolResult r = testsupport::RunRectool(std::move(args));
  if (err != nullptr) *err = r.err;
  return r.code;
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Report, PageHoldsTheFactsTheFiguresAndEveryEvent) {
  // The work directory has to exist before the first run: the relative names given to rectool and
  // those given to dir.Read both resolve in it.
  testsupport::WorkDir dir;
  chartfixture::WriteDebriefRecording(dir.path().string());
  std::string err;
  // The file on disk is RDEBRIEF.DAT, so the lower case name also checks that a recording is found
  // whatever its case.
  ASSERT_EQ(Rectool({"report", "rdebrief.dat", "-o", "page.html"}, &err), 0) << err;
  const std::string html = dir.Read("page.html");
  // The policy, and nothing to fetch or run.
  EXPECT_TRUE(Holds(html, std::string("<meta http-equiv=\"Content-Security-Policy\" content=\"") +
                              charts::kContentSecurityPolicy + "\">"));
  // The search covers the whole page, text and inline drawing alike. The recording's own name
  // contains a script tag, so the first entry fails as soon as the name is put in unescaped, and a
  // namespace address in the chart would fail on "http:".
  for (const char* never : {"<script", "http:", "https:", "//", "url(", "src=", "@import"})
    EXPECT_FALSE(Holds(html, never)) << never;
  EXPECT_TRUE(Holds(html, "<h1 id=\"title\">&lt;script&gt;alert(1)&lt;/script&gt;</h1>"));
  // The header's date parts are 3, 14 and 1996, month first; the page puts the year in front and
  // pads the month.
  EXPECT_TRUE(Holds(html, "<dt>Date</dt><dd>1996-03-14</dd>"));
  EXPECT_TRUE(Holds(html, "<dt>Incident</dt><dd>8 Esophageal</dd>"));
  // The duration runs from the first sample at 0 s to the last at 360 s, so seven samples make six
  // minutes.
  EXPECT_TRUE(Holds(html, "<dt>Duration</dt><dd>0:06:00 (6.0 min)</dd>"));
  EXPECT_TRUE(Holds(html, "<dt>Samples</dt><dd>7</dd>"));
  EXPECT_TRUE(Holds(html, "<dt>Events</dt><dd>3</dd>"));
  EXPECT_TRUE(Holds(html, "<dt>Drugs</dt><dd>Propofol</dd>"));
  // Summary rows: first, minimum and when, maximum and when, median, range, minutes outside.
  const char* rows[] = {
      "<tr><td>Heart Rate</td><td>bpm</td><td class=\"n\">80</td><td class=\"n\">45</td><td "
      "class=\"n\">0:01:00</td><td class=\"n\">130</td><td class=\"n\">0:02:00</td><td "
      "class=\"n\">74</td><td>outside &lt; 50 or &gt; 120</td><td class=\"n\">2.0</td></tr>",
      "<tr><td>ABP mean</td><td>mmHg</td><td class=\"n\">90</td><td class=\"n\">55</td><td "
      "class=\"n\">0:02:00</td><td class=\"n\">90</td><td class=\"n\">0:00:00</td><td "
      "class=\"n\">85</td><td>outside &lt; 65</td><td class=\"n\">2.0</td></tr>",
      "<tr><td>O2 Sat</td><td>%</td><td class=\"n\">98</td><td class=\"n\">85</td><td "
      "class=\"n\">0:02:00</td><td class=\"n\">100</td><td class=\"n\">0:06:00</td><td "
      "class=\"n\">97</td><td>outside &lt; 90</td><td class=\"n\">2.0</td></tr>",
      "<tr><td>CO2 Et</td><td>mmHg</td><td class=\"n\">35.5</td><td class=\"n\">25.0</td><td "
      "class=\"n\">0:03:00</td><td class=\"n\">55.0</td><td class=\"n\">0:02:00</td><td "
      "class=\"n\">37.0</td><td>outside &lt; 30 or &gt; 50</td><td class=\"n\">2.0</td></tr>",
  };
  // Heart rate sorted is 45, 70, 72, 74, 76, 80, 130, which gives the median 74; 45 and 130 lie
  // outside 50 to 120 and count one minute each. Mean pressure reaches 90 at both 0:00:00 and
  // 0:06:00, and the earlier time is the one shown. For EtCO2, 55 and 25 make the two minutes, and
  // the NaN sample adds nothing to any figure.
  for (const char* row : rows) EXPECT_TRUE(Holds(html, row)) << row;
  // The event log: numbers linked to the chart's labels, which link back.
  EXPECT_TRUE(Holds(html,
                    "<tr id=\"event-2\"><td class=\"n\"><a href=\"#chart-event-2\">2</a>"
                    "</td><td class=\"n\">0:02:00</td><td class=\"n\">2.0</td><td>"
                    "Desaturation &lt;b&gt;&amp;amp;</td><td class=\"n\">130</td><td "
                    "class=\"n\">55</td><td class=\"n\">85</td></tr>"));
  // Both ends of the link are checked for each event: the row's id that the chart points to, and
  // the chart label's id that the row points to. A change to one id scheme has to be made in the
  // other as well.
  for (const char* n : {"1", "2", "3"}) {
    EXPECT_TRUE(Holds(html, std::string("<tr id=\"event-") + n + "\">")) << n;
    EXPECT_TRUE(
        Holds(html, std::string("<a href=\"#event-") + n + "\"><text id=\"chart-event-" + n + "\""))
        << n;
  }
  EXPECT_TRUE(Holds(html, "data-label=\"Propofol effect site\""));
}

TEST(Report, RangesGivenReplaceTheDefaultsOfTheirSign) {
  testsupport::WorkDir dir;
  chartfixture::WriteDebriefRecording(dir.path().string());
  // A given range replaces both default limits of its sign, not just the one on the same side.
  // With hr>100 the limit under 50 is gone too, so the minute at 45 no longer counts and heart
  // rate drops from 2.0 minutes to 1.0. Mean pressure is not named and keeps its default.
  ASSERT_EQ(Rectool({"report", "RDEBRIEF.DAT", "-o", "p.html", "--range", "spo2<96,hr>100"}), 0);
  const std::string html = dir.Read("p.html");
  // SpO2 under 96 for samples 2, 3 and 4; heart rate over 100 for sample 2 only.
  EXPECT_TRUE(Holds(html, "<td>outside &lt; 96</td><td class=\"n\">3.0</td>"));
  EXPECT_TRUE(Holds(html, "<td>outside &gt; 100</td><td class=\"n\">1.0</td>"));
  EXPECT_TRUE(Holds(html, "<td>outside &lt; 65</td><td class=\"n\">2.0</td>"));
}

TEST(Report, EveryRecordingAndAnIndexInTheListsOrder) {
  testsupport::WorkDir dir;
  chartfixture::WriteDebriefRecording(dir.path().string());
  dir.Write("Recorder/R&2.DAT", std::string(207, '\0'));  // a header and nothing else
  // The times are set by hand because the index is ordered by them, and two files written in quick
  // succession could otherwise come out in either order.
  dir.SetTime("Recorder/RDEBRIEF.DAT", 1000);
  dir.SetTime("Recorder/R&2.DAT", 2000);
  std::string err;
  ASSERT_EQ(Rectool({"report", "--out", "pages"}, &err), 0) << err;
  const std::string index = dir.Read("pages/index.html");
  // This header is all zero bytes and gives no name, so the link shows the file name instead. The
  // ampersand is written as %26 in the address but as an entity in the text.
  const std::size_t second = index.find("<a href=\"R%262.html\">R&amp;2.DAT</a>");
  const std::size_t first = index.find(
      "<a href=\"RDEBRIEF.html\">&lt;script&gt;alert(1)&lt;/script&gt;</a></td><td>1996-03-14"
      "</td><td>Esophageal</td><td class=\"n\">0:06:00</td><td class=\"n\">85</td><td "
      "class=\"n\">2.0</td><td class=\"n\">2.0</td><td class=\"n\">2.0</td><td "
      "class=\"n\">2.0</td></tr>");
  // Both finds are checked before the comparison, because npos is the largest value of its type:
  // with the older row missing, second < first would still hold.
  ASSERT_NE(first, std::string::npos) << index;
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(second, first);  // newest first
  EXPECT_TRUE(dir.Exists("pages/RDEBRIEF.html"));
  // The file on disk keeps the plain ampersand; only the link to it is percent-encoded. A
  // recording without samples or events still gets its page.
  EXPECT_TRUE(Holds(dir.Read("pages/R&2.html"), "The recording holds no event."));
}

// The pages made on many threads within a room smaller than any of them: each is made alone,
// and the pages are those of one thread with room to spare. The room must be something.
TEST(Report, ARoomSmallerThanAnyPageStillMakesEveryPage) {
  testsupport::WorkDir dir;
  chartfixture::WriteDebriefRecording(dir.path().string());
  for (int r = 0; r < 6; ++r)
    std::filesystem::copy_file(dir.path() / "Recorder/RDEBRIEF.DAT",
                               dir.path() / ("Recorder/RCOPY" + std::to_string(r) + ".DAT"));
  std::string err;
  ASSERT_EQ(Rectool({"report", "--out", "one", "--jobs", "1"}, &err), 0) << err;
  ASSERT_EQ(Rectool({"report", "--out", "small", "--jobs", "8", "--memory", "1k"}, &err), 0) << err;
  for (const char* page : {"index.html", "RDEBRIEF.html", "RCOPY0.html", "RCOPY5.html"})
    EXPECT_EQ(dir.Read(std::string("small/") + page), dir.Read(std::string("one/") + page)) << page;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"report", "--out", "none", "--memory", "0"},
        {"figure", "RDEBRIEF.DAT", "-o", "f.svg", "--jobs", "0"}}) {
    EXPECT_EQ(Rectool(args, &err), 2) << args[0];
    EXPECT_TRUE(Holds(err, args[0] == "report" ? "the room must be more than nothing" : "--jobs"))
        << err;
  }
}

TEST(Figure, SvgAndPngOfTheRecording) {
  testsupport::WorkDir dir;
  chartfixture::WriteDebriefRecording(dir.path().string());
  // A part of the text is enough to choose an event, so "Desat" keeps the second and leaves out
  // Induction.
  ASSERT_EQ(Rectool({"figure", "RDEBRIEF.DAT", "--events", "Desat", "-o", "f.svg"}), 0);
  const std::string svg = dir.Read("f.svg");
  // Searching backwards from position 0 can match at the very start only, which makes this a test
  // of how the file begins.
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/"
                      "2000/svg\" version=\"1.1\" width=\"1200\" height=\"800\"",
                      0),
            0u);
  EXPECT_TRUE(Holds(svg, ">Desaturation &lt;b&gt;&amp;amp;</text>"));
  EXPECT_FALSE(Holds(svg, ">Induction<"));
  EXPECT_TRUE(Holds(svg, "font-weight=\"bold\">2</text>"));  // its number among all events
  ASSERT_EQ(Rectool({"figure", "RDEBRIEF.DAT", "--size", "600x400", "-o", "f.png"}), 0);
  const std::string png = dir.Read("f.png");
  // Width and height stand in bytes 16 to 23 of a PNG, after the 8-byte signature and the length
  // and type of the first chunk, so a shorter file could not be looked at below.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The size is big-endian: 0x0258 is 600 and 0x0190 is 400. The length 8 has to be given, because
  // the literal starts with a zero byte and would otherwise make an empty string.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x58\0\0\x01\x90", 8));  // 600 x 400
  std::string err;
  // A recording that isn't there gives exit code 1, with its name in the message, and must not
  // leave an output file behind.
  EXPECT_EQ(Rectool({"figure", "RNONE.DAT", "-o", "x.svg"}, &err), 1);
  EXPECT_TRUE(Holds(err, "RNONE.DAT: no such recorder file"));
  EXPECT_FALSE(dir.Exists("x.svg"));
}

// Past the events a chart draws whole, a figure of a window still gives the texts of the events
// in it, and a text to match finds an event however late it comes.
TEST(Figure, LateEventsKeepTheirTextsInAWindowOrAMatch) {
  testsupport::WorkDir dir;
  std::string bytes = samples::RecorderHeaderBytes({});
  for (int i = 0; i < 2500; ++i) {
    samples::VitalSignSample s;
    s.time = static_cast<std::uint16_t>(10 * i);
    s.heartRate = 70;
    bytes += samples::SampleRecordBytes(s);
    bytes += samples::EventRecordBytes(2, 0, "ev" + std::to_string(i) + "!");
  }
  dir.Write("Recorder/RLATE.DAT", bytes);
  ASSERT_EQ(Rectool({"figure", "RLATE.DAT", "--events", "-o", "all.svg"}), 0);
  ASSERT_EQ(Rectool({"figure", "RLATE.DAT", "--events", "--from", "23000", "-o", "late.svg"}), 0);
  ASSERT_EQ(Rectool({"figure", "RLATE.DAT", "--events", "ev2400!", "-o", "one.svg"}), 0);
  // The list under the chart has room for the first few of those in the window.
  EXPECT_TRUE(Holds(dir.Read("all.svg"), "ev0!"));
  EXPECT_FALSE(Holds(dir.Read("all.svg"), "ev2301!"));
  EXPECT_TRUE(Holds(dir.Read("late.svg"), "ev2301!"));
  EXPECT_TRUE(Holds(dir.Read("one.svg"), "ev2400!"));
}

}  // namespace
