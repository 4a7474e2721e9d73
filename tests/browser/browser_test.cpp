// The report page and the figures in a real browser, headless: the DOM it builds, what it
// prints, what it shows, and that the page fetches and runs nothing.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

namespace fs = std::filesystem;

// Binary mode keeps each byte as it is, which the PNG reader needs. A file that cannot be opened
// gives an empty string, and ReadImage refuses that by its length.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The command's standard output; `code` its exit status.
std::string Capture(const std::string& command, int* code = nullptr) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  std::array<char, 65536> buffer{};
  // The output is read to its end before pclose; a child still writing would otherwise find its
  // pipe shut. An empty command output simply leaves the string empty.
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    out.append(buffer.data(), n);
  const int status = pclose(pipe);
  // A command ended by a signal has no exit status of its own and is reported as -1, so that it
  // cannot pass for success.
  if (code != nullptr) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// Makes one shell word of any text. Inside single quotes only the quote itself is special, so each
// one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Asks the shell itself whether it can find the program. The name goes into the command unquoted,
// so pass plain program names only.
bool OnPath(const std::string& program) {
  int code = 0;
  Capture("command -v " + program + " >/dev/null 2>&1", &code);
  return code == 0;
}

// Headless chromium with a profile of its own that is thrown away, talking to nobody; the
// sandbox only goes where it cannot work, as root.
class Browser {
 public:
  explicit Browser(const fs::path& work) : profile_(work / "profile") {
    fs::create_directories(profile_);
  }
  // The arguments are put into the command as they stand, so callers quote each path first. After
  // 60 seconds timeout ends the browser and returns a non-zero status. Standard error is dropped,
  // which leaves only the page's own output in the result.
  std::string Run(const std::string& arguments, int* code = nullptr) const {
    std::string command =
        "timeout 60 chromium --headless --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--user-data-dir=" +
        Quoted(profile_.string());
    if (geteuid() == 0) command += " --no-sandbox";
    return Capture(command + " " + arguments + " 2>/dev/null", code);
  }
  // Gives the document as the browser writes it out again after parsing, not the file's own bytes.
  // Text that holds < or & comes back as entities, while real elements come back as tags; the
  // escaping tests rest on this difference.
  std::string Dom(const fs::path& page) const {
    return Run("--dump-dom " + Quoted("file://" + page.string()));
  }
  // Success needs both a zero exit status and the file. The window size fixes the size of the
  // picture, so whatever lies below the given height is not in it.
  bool Screenshot(const fs::path& page, const fs::path& png, int width, int height) const {
    int code = 0;
    Run("--hide-scrollbars --window-size=" + std::to_string(width) + "," + std::to_string(height) +
            " --screenshot=" + Quoted(png.string()) + " " + Quoted("file://" + page.string()),
        &code);
    return code == 0 && fs::exists(png);
  }

 private:
  fs::path profile_;
};

// ---- PNG files read back: 8-bit RGB, RGBA or palette, as the browser and our writer make them.
struct Image {
  int width = 0, height = 0;
  // Row after row from the top, width * height entries. At checks no bounds, so callers keep x and
  // y inside the picture.
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB
  std::uint32_t At(int x, int y) const {
    return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)];
  }
};

// PNG stores its numbers with the highest byte first. Each char goes through unsigned char before
// it is widened, or a byte from 0x80 up would be sign-extended and fill the higher bits with ones.
// The caller makes sure that four bytes are there.
std::uint32_t Big32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// Walks the chunks to gather header, palette and packed data, inflates the data in one go, then
// undoes the row filters from top to bottom and turns each pixel into 0xRRGGBB. Formats other than
// the ones handled here give false; the image may then be partly filled and must not be used.
bool ReadImage(const std::string& file, Image& image) {
  if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  std::string idat;
  std::vector<std::uint32_t> palette;
  int depth = 0, type = 0;
  // A chunk is a four-byte length, a four-byte name, the data and a four-byte checksum, hence the
  // 12 added to the length at each step. The 13 data bytes of IHDR take the position from 8 to 33.
  for (std::size_t at = 8; at + 8 <= file.size();) {
    const std::uint32_t length = Big32(file, at);
    const std::string kind = file.substr(at + 4, 4);
    // A chunk that claims more bytes than the file has left is refused before its data is cut out.
    if (at + 12 + length > file.size()) return false;
    const std::string data = file.substr(at + 8, length);
    if (kind == "IHDR") {
      image.width = static_cast<int>(Big32(data, 0));
      image.height = static_cast<int>(Big32(data, 4));
      depth = static_cast<unsigned char>(data[8]);
      type = static_cast<unsigned char>(data[9]);
      if (data[12] != 0) return false;  // interlaced
    } else if (kind == "PLTE") {
      // Three bytes make one palette entry; an incomplete entry at the end is left out.
      for (std::size_t i = 0; i + 2 < data.size(); i += 3)
        palette.push_back(static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8 |
                          static_cast<unsigned char>(data[i + 2]));
    } else if (kind == "IDAT") {
      // The compressed stream may be split over several IDAT chunks at any byte, so the pieces are
      // joined before anything is inflated.
      idat += data;
    }
    at += 12 + length;
  }
  // Colour type 2 is RGB, 6 is RGB with alpha and 3 is a palette index. Others get 0 channels and
  // are refused below, as are depths other than 8, or 4 for a palette.
  const int channels = type == 2 ? 3 : type == 6 ? 4 : type == 3 ? 1 : 0;
  if (channels == 0 || (type != 3 && depth != 8) || (type == 3 && depth != 4 && depth != 8))
    return false;
  const std::size_t bitsPerPixel = static_cast<std::size_t>(channels * depth);
  // Rows begin on a whole byte, so the bits are rounded up: five pixels at four bits are 20 bits
  // and take 3 bytes.
  const std::size_t stride = (static_cast<std::size_t>(image.width) * bitsPerPixel + 7) / 8;
  // Each row carries one filter byte in front, hence stride + 1.
  std::vector<unsigned char> raw((stride + 1) * static_cast<std::size_t>(image.height));
  uLongf size = raw.size();
  // uncompress takes the room there is in size and leaves the number of bytes written there. Fewer
  // bytes than the header promises mean missing rows, so this counts as failure too.
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) !=
          Z_OK ||
      size != raw.size())
    return false;
  // Filters look back by whole bytes to the same byte of the pixel on the left. With four-bit
  // pixels that would be zero bytes, so the distance is at least one.
  const std::size_t bpp = std::max<std::size_t>(1, bitsPerPixel / 8);
  // The row above the first one counts as all zeros.
  std::vector<unsigned char> previous(stride, 0), row(stride);
  image.rgb.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height),
                   0);
  for (int y = 0; y < image.height; ++y) {
    const unsigned char* line = raw.data() + static_cast<std::size_t>(y) * (stride + 1);
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      // a is the byte to the left, b the one above and c the one above left. All three are already
      // unfiltered, which is why rows and bytes must be handled in order.
      const int a = i >= bpp ? row[i - bpp] : 0, b = previous[i],
                c = i >= bpp ? previous[i - bpp] : 0;
      // Filter 0 stores the bytes as they are, so the prediction stays 0.
      int predicted = 0;
      if (filter == 1) predicted = a;
      if (filter == 2) predicted = b;
      if (filter == 3) predicted = (a + b) / 2;
      if (filter == 4) {
        // The Paeth filter takes whichever neighbour is nearest to a + b - c, with ties going to
        // a, then b. For a = 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6,
        // and b is taken.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      // The sum wraps at 256, as the format wants: 250 + 10 gives 4.
      row[i] = static_cast<unsigned char>(line[1 + i] + predicted);
    }
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t& px =
          image.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                    static_cast<std::size_t>(x)];
      if (type == 3) {
        // At four bits the left pixel of a pair sits in the high half of the byte: 0x5A gives 5
        // for an even x and 10 for an odd one. An index beyond the palette is read as black.
        const std::size_t index =
            depth == 8 ? row[static_cast<std::size_t>(x)]
                       : (row[static_cast<std::size_t>(x) / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
        px = index < palette.size() ? palette[index] : 0;
      } else {
        // With RGBA the fourth byte is stepped over through the channel count but not read, so
        // transparency has no effect on the result.
        const unsigned char* p =
            &row[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels)];
        px = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
      }
    }
    // The finished row becomes the row above for the next round; the old buffer is overwritten in
    // full, so it needs no clearing.
    previous.swap(row);
  }
  return true;
}

// The sum of the differences of the three colour channels, from 0 for equal colours to 765 between
// black and white.
int Distance(std::uint32_t a, std::uint32_t b) {
  int d = 0;
  for (int shift = 0; shift <= 16; shift += 8)
    d += std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255));
  return d;
}

// ---- the lines of an SVG: each path of class "line" as its colour and absolute points.
struct SvgLine {
  std::string label;
  // 0xRRGGBB, the same form as the pixels of Image, so that Distance can compare the two.
  std::uint32_t colour = 0;
  std::vector<std::pair<double, double>> points;
};

// The space before the name keeps a short name such as x from matching the tail of a longer one
// such as rx. The 3 added to the name's length stands for that space, the equals sign and the
// opening quote. A missing attribute gives an empty string.
std::string Attribute(const std::string& element, const std::string& name) {
  const std::size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 3;
  return element.substr(start, element.find('"', start) - start);
}

std::vector<SvgLine> LinesOf(const std::string& svg) {
  std::vector<SvgLine> lines;
  for (std::size_t at = svg.find("<path class=\"line\""); at != std::string::npos;
       at = svg.find("<path class=\"line\"", at + 1)) {
    const std::string element = svg.substr(at, svg.find("/>", at) - at);
    SvgLine line;
    line.label = Attribute(element, "data-label");
    // The leading # is cut off and the rest read as hexadecimal. A stroke that is not written so
    // makes substr or stoul throw, which fails the test.
    line.colour =
        static_cast<std::uint32_t>(std::stoul(Attribute(element, "stroke").substr(1), nullptr, 16));
    const std::string d = Attribute(element, "d");
    double x = 0, y = 0;
    char mode = 'M';
    std::vector<double> numbers;
    std::size_t i = 0;
    // Turns the numbers gathered since the last letter into points. The first pair after M is a
    // place; other pairs are steps from the point before. "M10 20l5 -3" thus gives (10, 20) and
    // (15, 17).
    const auto flush = [&] {
      for (std::size_t k = 0; k + 1 < numbers.size(); k += 2) {
        if (mode == 'M' && k == 0) {
          x = numbers[0];
          y = numbers[1];
        } else {
          x += numbers[k];
          y += numbers[k + 1];
        }
        line.points.emplace_back(x, y);
      }
      numbers.clear();
    };
    while (i < d.size()) {
      const char c = d[i];
      if (c == 'M' || c == 'l' || c == 'h') {
        // Numbers belong to the letter before them, so they are used up under the old mode before
        // it changes.
        flush();
        mode = c;
        ++i;
        // The point was already added by the flush above, so the digits are passed over and add
        // nothing.
        if (c == 'h') {  // "h0": a lone point
          while (i < d.size() && (std::isdigit(static_cast<unsigned char>(d[i])) != 0)) ++i;
        }
      } else if (c == ' ') {
        ++i;
      } else {
        std::size_t used = 0;
        // stod stops at the first character that cannot belong to the number and tells how many it
        // used, so a minus sign can part two numbers without a space.
        numbers.push_back(std::stod(d.substr(i), &used));
        i += used;
      }
    }
    // No letter follows the last numbers, so they are still waiting here.
    flush();
    lines.push_back(std::move(line));
  }
  return lines;
}

// Where the picture of a chart stands in a screenshot: the top right corner of its first
// panel's frame, found as the first long dark row and its last dark pixel (ticks stick out on
// the left only).
bool FindFirstPanel(const Image& shot, int& right, int& top) {
  // Goes through the rows from the top, counting neighbouring grey pixels. The count starts afresh
  // on each row, and the first row with a long enough run gives the frame's upper edge.
  for (int y = 0; y < shot.height; ++y) {
    int run = 0;
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t p = shot.At(x, y);
      const int r = static_cast<int>(p >> 16), g = static_cast<int>((p >> 8) & 255),
                b = static_cast<int>(p & 255);
      // Grey means that neighbouring channels differ by less than 12; the limit of 190 keeps white
      // and pale greys out.
      const bool grey = std::abs(r - g) < 12 && std::abs(g - b) < 12 && r < 190;
      // The run is judged at the first pixel after it, which makes x - 1 its last pixel. A run
      // that reaches the edge of the picture is therefore not taken.
      if (!grey && run >= 600) {
        right = x - 1;
        top = y;
        return true;
      }
      run = grey ? run + 1 : 0;
    }
  }
  return false;
}

// The share of a line's points that show its colour within four pixels (a dashed line's gaps are
// shorter) in the screenshot, with
// the chart's first panel at (dx, dy) from where the SVG has it.
double Shown(const Image& shot, const SvgLine& line, double dx, double dy) {
  std::size_t seen = 0;
  for (const auto& [x, y] : line.points) {
    bool found = false;
    // floor gives the pixel that holds the point, also for negative places, where a plain cast
    // would round towards zero.
    const int cx = static_cast<int>(std::floor(x + dx)), cy = static_cast<int>(std::floor(y + dy));
    // Searches a square of 9 x 9 pixels and stops at the first match. The bounds are tested before
    // At is called, so a point outside the picture counts as not shown.
    for (int j = cy - 4; j <= cy + 4 && !found; ++j)
      for (int i = cx - 4; i <= cx + 4 && !found; ++i)
        found = i >= 0 && j >= 0 && i < shot.width && j < shot.height &&
                Distance(shot.At(i, j), line.colour) < 90;
    seen += found;
    if (!found && std::getenv("CHART_DEBUG") != nullptr)
      std::fprintf(stderr, "%s: %.1f,%.1f not shown\n", line.label.c_str(), x + dx, y + dy);
  }
  // A line without points gives 0, so it fails the callers' limit of 0.9 and avoids a division by
  // zero.
  return line.points.empty() ? 0
                             : static_cast<double>(seen) / static_cast<double>(line.points.size());
}

int Rectool(std::vector<std::string> args) {
  return testsupport::RunRectool(std::move(args)).code;
}

// Each test gets its own directory with a fresh recording and the report made from it. The tool is
// given bare file names and its output is then looked for in dir_, so its runs depend on dir_
// being the working directory.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OnPath("chromium"))
        << "chromium is not installed: bash tools/install_packages.sh test installs it";
    chartfixture::WriteDebriefRecording(dir_.path().string());
    ASSERT_EQ(Rectool({"report", "RDEBRIEF.DAT", "-o", "page.html"}), 0);
    page_ = dir_.path() / "page.html";
  }
  testsupport::WorkDir dir_;
  fs::path page_;
};

TEST_F(BrowserTest, DomHoldsTheFactsTheFiguresAndEveryEventAndTheNameStaysText) {
  const std::string dom = Browser(dir_.path()).Dom(page_);
  // Must come first: with empty output the check that no script element is there would pass
  // without having tested anything.
  ASSERT_TRUE(Holds(dom, "</html>")) << dom.substr(0, 500);
  EXPECT_TRUE(Holds(dom, "<h1 id=\"title\">&lt;script&gt;alert(1)&lt;/script&gt;</h1>"));
  EXPECT_TRUE(Holds(dom, "<title>&lt;script&gt;alert(1)&lt;/script&gt;</title>"));
  EXPECT_FALSE(Holds(dom, "<script"));
  EXPECT_TRUE(Holds(dom, "<dt>Samples</dt><dd>7</dd>"));
  EXPECT_TRUE(Holds(dom, "<dt>Date</dt><dd>1996-03-14</dd>"));
  EXPECT_TRUE(Holds(dom,
                    "<td>O2 Sat</td><td>%</td><td class=\"n\">98</td><td class=\"n\">85</td>"
                    "<td class=\"n\">0:02:00</td><td class=\"n\">100</td><td class=\"n\">"
                    "0:06:00</td><td class=\"n\">97</td><td>outside &lt; 90</td><td "
                    "class=\"n\">2.0</td>"));
  EXPECT_TRUE(Holds(dom, "<td class=\"n\">37.0</td><td>outside &lt; 30 or &gt; 50</td>"));
  // As the browser writes them out. The second name really contains the characters &amp;, which is
  // why its ampersand appears escaped once more.
  const char* events[] = {"Induction", "Desaturation &lt;b&gt;&amp;amp;", "Recovery"};
  for (int n = 1; n <= 3; ++n) {
    const std::string row = "<tr id=\"event-" + std::to_string(n) + "\">";
    ASSERT_TRUE(Holds(dom, row)) << n;
    // Only the 400 characters from the row's start are searched, so a name elsewhere on the page,
    // such as in the chart, is less likely to satisfy the check.
    const std::string tail = dom.substr(dom.find(row), 400);
    EXPECT_TRUE(Holds(tail, events[n - 1])) << tail;
  }
  EXPECT_TRUE(Holds(dom, "id=\"chart-event-3\""));
  EXPECT_TRUE(Holds(dom,
                    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src "
                    "'none'; style-src 'unsafe-inline'; img-src data:\">"));
}

TEST_F(BrowserTest, ThePageRequestsNothingAndItsPolicyHoldsBackScriptsAndImages) {
  const std::string html = Slurp(page_);
  for (const char* never : {"://", "src=", "url(", "@import", "<script", "<link", "<iframe"})
    EXPECT_FALSE(Holds(html, never)) << never;
  // The policy works: the same page with a script and a remote image does not run the script.
  std::string hostile = html;
  // The script would change the title if it ran, which makes its running visible in the DOM.
  const std::string planted =
      "<script>document.title='ran'</script><img src=\"http://192.0.2.1/x.png\">";
  hostile.insert(hostile.find("</body>"), planted);
  // The stream is a temporary and closes at the end of this statement, so the file is complete
  // before the browser opens it.
  std::ofstream(dir_.path() / "hostile.html", std::ios::binary) << hostile;
  const std::string dom = Browser(dir_.path()).Dom(dir_.path() / "hostile.html");
  // The old title shows two things at once: the browser did give output, and the planted script
  // did not replace the title.
  EXPECT_TRUE(Holds(dom, "<title>&lt;script&gt;alert(1)&lt;/script&gt;</title>"))
      << dom.substr(0, 400);
  EXPECT_FALSE(Holds(dom, "<title>ran</title>"));
}

TEST_F(BrowserTest, PrintsOnA4Pages) {
  ASSERT_TRUE(OnPath("pdfinfo")) << "pdfinfo (poppler-utils) is not installed";
  const fs::path pdf = dir_.path() / "page.pdf";
  Browser(dir_.path())
      .Run("--no-pdf-header-footer --print-to-pdf=" + Quoted(pdf.string()) + " " +
           Quoted("file://" + page_.string()));
  ASSERT_TRUE(fs::exists(pdf));
  const std::string info = Capture("pdfinfo " + Quoted(pdf.string()));
  EXPECT_TRUE(Holds(info, "(A4)")) << info;
  const std::size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos);
  // Skips the six characters of "Pages:"; stoi passes over the blanks before the number.
  EXPECT_GE(std::stoi(info.substr(pages + 6)), 2);  // the facts and summary, then the chart
}

TEST_F(BrowserTest, ScreenshotShowsTheLinesWhereTheValuesPutThem) {
  const fs::path shot = dir_.path() / "page.png";
  ASSERT_TRUE(Browser(dir_.path()).Screenshot(page_, shot, 1280, 2600));
  Image image;
  ASSERT_TRUE(ReadImage(Slurp(shot), image));
  // The trend chart is the first figure: its first panel's frame in the SVG and on screen.
  const std::string html = Slurp(page_);
  // Only this one svg element is cut out, so LinesOf cannot pick up lines from later figures.
  const std::size_t chart = html.find("<svg class=\"chart\"");
  const std::string svg = html.substr(chart, html.find("</svg>", chart) - chart);
  const std::size_t frame = svg.find("<rect class=\"panel\"");
  ASSERT_NE(frame, std::string::npos);
  const std::string rect = svg.substr(frame, svg.find("/>", frame) - frame);
  const double x1 = std::stod(Attribute(rect, "x")) + std::stod(Attribute(rect, "width"));
  const double y0 = std::stod(Attribute(rect, "y"));
  int right = 0, top = 0;
  ASSERT_TRUE(FindFirstPanel(image, right, top));
  // How far the picture is moved from the SVG's own coordinates. Both sides are whole pixels: a
  // right edge at 1180.5 in the SVG and found at 1190 gives 10.
  const double dx = right - std::floor(x1), dy = top - std::floor(y0);
  const std::vector<SvgLine> lines = LinesOf(svg);
  ASSERT_EQ(lines.size(), 6u);  // heart rate, the three pressures, SpO2, EtCO2
  for (const SvgLine& line : lines) EXPECT_GE(Shown(image, line, dx, dy), 0.9) << line.label;
  // Against a place where no line is: half a minute in, at the top of the heart rate's scale.
  const double minute = std::stod(Attribute(rect, "width")) / 6;
  EXPECT_EQ(image.At(right - static_cast<int>(11 * minute / 2), top + 3), 0xFFFFFFu);
}

TEST_F(BrowserTest, FigureIsValidSvgAndItsPngMatchesItsRendering) {
  ASSERT_EQ(Rectool({"figure", "RDEBRIEF.DAT", "--events", "-o", "f.svg"}), 0);
  ASSERT_EQ(Rectool({"figure", "RDEBRIEF.DAT", "--events", "-o", "f.png"}), 0);
  int code = 0;
  Capture("xmllint --noout " + Quoted((dir_.path() / "f.svg").string()) + " 2>&1", &code);
  EXPECT_EQ(code, 0);
  const fs::path shot = dir_.path() / "svg.png";
  // The window has the size of the figure, so SVG coordinates are pixels here and Shown needs no
  // shift.
  ASSERT_TRUE(Browser(dir_.path()).Screenshot(dir_.path() / "f.svg", shot, 1200, 800));
  Image rendered, drawn;
  ASSERT_TRUE(ReadImage(Slurp(shot), rendered));
  const std::string png = Slurp(dir_.path() / "f.png");
  ASSERT_TRUE(ReadImage(png, drawn));
  // Stops the test before the loops below, which read pixels up to 1200 x 800 without a bounds
  // check.
  ASSERT_EQ(drawn.width, 1200);
  ASSERT_EQ(drawn.height, 800);
  // The lines where the SVG puts them, in the browser and in our own pixels.
  const std::vector<SvgLine> lines = LinesOf(Slurp(dir_.path() / "f.svg"));
  ASSERT_EQ(lines.size(), 8u);  // the six signs and propofol's two curves
  for (const SvgLine& line : lines) {
    EXPECT_GE(Shown(rendered, line, 0, 0), 0.9) << line.label;
    EXPECT_GE(Shown(drawn, line, 0, 0), 0.9) << line.label;
  }
  // At a coarse level the two pictures agree: in cells of 20 x 20 pixels, where there is ink
  // and where there is none.
  std::size_t cells = 0, agree = 0;
  // There are 60 x 40 = 2400 cells, so at the limit of 0.95 up to 120 of them may differ.
  for (int cy = 0; cy < 800; cy += 20)
    for (int cx = 0; cx < 1200; cx += 20) {
      bool inkA = false, inkB = false;
      for (int y = cy; y < cy + 20; ++y)
        for (int x = cx; x < cx + 20; ++x) {
          // One pixel is enough to mark a cell. The threshold passes over faint tints: a grey of
          // 0xE0E0E0 is 93 away from white and does not count, 0xD0D0D0 is 141 away and does.
          inkA = inkA || Distance(rendered.At(x, y), 0xFFFFFF) > 120;
          inkB = inkB || Distance(drawn.At(x, y), 0xFFFFFF) > 120;
        }
      ++cells;
      agree += inkA == inkB;
    }
  EXPECT_GE(static_cast<double>(agree) / static_cast<double>(cells), 0.95);
  // Compressed: far below the 480,000 bytes of its pixels at four bits each.
  EXPECT_LT(png.size(), 100000u);
}

// A recording of a million events makes a page a browser opens whole: the first events in the
// log, the rest counted.
TEST_F(BrowserTest, APageOfAMillionEventsOpens) {
  samples::HeaderFields h;
  h.name = "crowded";
  std::string bytes = samples::RecorderHeaderBytes(h);
  const std::string event = samples::EventRecordBytes(2, 0, "");
  for (int i = 0; i < 1000; ++i) {
    samples::VitalSignSample sample;
    sample.time = static_cast<std::uint16_t>(i * 10);
    sample.heartRate = static_cast<std::int16_t>(60 + i % 30);
    bytes += samples::SampleRecordBytes(sample);
    for (int k = 0; k < 1000; ++k) bytes += event;
  }
  dir_.Write("Recorder/RCROWD.DAT", bytes);
  ASSERT_EQ(Rectool({"report", "RCROWD.DAT", "-o", "crowd.html"}), 0);
  const std::string dom = Browser(dir_.path()).Dom(dir_.path() / "crowd.html");
  ASSERT_TRUE(Holds(dom, "</html>")) << dom.substr(0, 500);
  EXPECT_TRUE(Holds(dom, "<dt>Events</dt><dd>1000000</dd>"));
  EXPECT_TRUE(Holds(dom, "<tr id=\"event-2000\">"));
  EXPECT_TRUE(Holds(dom, "998000 more events are not shown here"));
  EXPECT_TRUE(Holds(dom, "id=\"chart-event-1\""));
}

}  // namespace
