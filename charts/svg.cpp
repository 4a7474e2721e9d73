#include "charts/svg.hpp"

#include <cmath>

#include "charts/number.hpp"
#include "recording/number_text.hpp"

namespace charts {
namespace {

// Takes the six hex digits from the top four bits down, so 0xFF8000 becomes `#ff8000`. An index
// beyond the palette falls back to entry 0 and never reads past the table.
void AppendColour(recording::Text& out, std::uint8_t colour) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint32_t rgb = kPalette[colour < kPaletteSize ? colour : 0];
  out.Append('#');
  for (int shift = 20; shift >= 0; shift -= 4) out.Append(kHex[(rgb >> shift) & 0xF]);
}

void AppendNumber(recording::Text& out, double v) {
  AppendCoordinate(out, v);
}

void AppendAttribute(recording::Text& out, std::string_view name, double v) {
  out.Append(' ');
  out.Append(name);
  out.Append("=\"");
  AppendNumber(out, v);
  out.Append('"');
}

// The explicit `fill="none"` is needed because SVG otherwise fills a shape with black. A width of
// 1 is SVG's default and is not written, and an empty dash pattern means a solid line.
void AppendStroke(recording::Text& out, const Shape& s) {
  out.Append(" fill=\"none\" stroke=\"");
  AppendColour(out, s.colour);
  out.Append('"');
  if (s.width != 1) AppendAttribute(out, "stroke-width", s.width);
  const std::vector<double>& dash = DashPattern(s.dash);
  if (!dash.empty()) {
    out.Append(" stroke-dasharray=\"");
    for (std::size_t i = 0; i < dash.size(); ++i) {
      if (i > 0) out.Append(' ');
      AppendNumber(out, dash[i]);
    }
    out.Append('"');
  }
}

// The role is written as it stands, without escaping, so it must be a plain class name.
void AppendClass(recording::Text& out, const std::string& role) {
  if (role.empty()) return;
  out.Append(" class=\"");
  out.Append(role);
  out.Append('"');
}

// Tenths of a pixel, so that relative steps add up exactly to the absolute points.
long long Tenths(double v) {
  return std::llround(v * 10);
}

// A minus sign already separates a number from the one before it, so the space is needed only
// before zero and positive values.
void AppendTenths(recording::Text& out, long long tenths, bool withSpace) {
  if (withSpace && tenths >= 0) out.Append(' ');
  AppendCoordinate(out, static_cast<double>(tenths) / 10);
}

// One run: an absolute move, then relative steps, which are shorter.
void AppendRun(recording::Text& out, const std::vector<Point>& run) {
  if (run.empty()) return;
  long long x = Tenths(run[0].x), y = Tenths(run[0].y);
  out.Append('M');
  AppendTenths(out, x, false);
  AppendTenths(out, y, true);
  if (run.size() == 1) {
    out.Append("h0");  // a lone point still shows, as a dot of the line's width
    return;
  }
  // One `l` serves the whole run, as further pairs of numbers repeat the command.
  out.Append('l');
  for (std::size_t i = 1; i < run.size(); ++i) {
    // Each point is rounded before the difference is taken. For x of 1.04, 1.08 and 1.12 the
    // tenths are 10, 11 and 11, giving steps of 0.1 and 0; rounding the differences of 0.04
    // instead would give 0 each time and let the line drift from its points.
    const long long nx = Tenths(run[i].x), ny = Tenths(run[i].y);
    AppendTenths(out, nx - x, i > 1);
    AppendTenths(out, ny - y, true);
    x = nx;
    y = ny;
  }
}

// A shape with an id or a text keeps a path of its own, because a merged path has room for only
// one `data-label`.
bool SameStroke(const Shape& a, const Shape& b) {
  return a.kind == Shape::Kind::Path && b.kind == Shape::Kind::Path && a.colour == b.colour &&
         a.width == b.width && a.dash == b.dash && a.role == b.role && a.id.empty() &&
         b.id.empty() && a.text.empty() && b.text.empty();
}

void AppendText(recording::Text& out, const Shape& s, bool links) {
  // The link names an id in the same page, so a link of `event-7` leads to that row of
  // ReportHtml's table. A standalone file has no such table, hence neither anchors nor ids there.
  const bool linked = links && !s.link.empty();
  if (linked) {
    out.Append("<a href=\"#");
    out.Append(Escaped(s.link));
    out.Append("\">");
  }
  out.Append("<text");
  if (links && !s.id.empty()) {
    out.Append(" id=\"");
    out.Append(Escaped(s.id));
    out.Append('"');
  }
  AppendClass(out, s.role);
  AppendAttribute(out, "x", s.at.x);
  AppendAttribute(out, "y", s.at.y);
  // 11 is the font size on both root elements; change it there and here together.
  if (s.size != 11) AppendAttribute(out, "font-size", s.size);
  if (s.anchor == Anchor::Middle) out.Append(" text-anchor=\"middle\"");
  if (s.anchor == Anchor::End) out.Append(" text-anchor=\"end\"");
  if (s.bold) out.Append(" font-weight=\"bold\"");
  // Turns the text a quarter left about its own anchor point, so it reads up the page and `x`, `y`
  // and `text-anchor` keep their meaning.
  if (s.upright) {
    out.Append(" transform=\"rotate(-90 ");
    AppendNumber(out, s.at.x);
    out.Append(' ');
    AppendNumber(out, s.at.y);
    out.Append(")\"");
  }
  if (s.colour != kBlack) {
    out.Append(" fill=\"");
    AppendColour(out, s.colour);
    out.Append('"');
  }
  out.Append('>');
  out.Append(Escaped(s.text));
  out.Append("</text>");
  if (linked) out.Append("</a>");
  out.Append('\n');
}

void AppendShapes(recording::Text& out, const Scene& scene, bool links) {
  const std::vector<Shape>& shapes = scene.shapes;
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Shape& s = shapes[i];
    switch (s.kind) {
      case Shape::Kind::Rect:
        out.Append("<rect");
        AppendClass(out, s.role);
        AppendAttribute(out, "x", s.box[0]);
        AppendAttribute(out, "y", s.box[1]);
        AppendAttribute(out, "width", s.box[2]);
        AppendAttribute(out, "height", s.box[3]);
        // Width 0 marks a filled box, any other width an outline, the same rule Rasterise follows.
        if (s.width == 0) {
          out.Append(" fill=\"");
          AppendColour(out, s.colour);
          out.Append('"');
        } else {
          AppendStroke(out, s);
        }
        out.Append("/>\n");
        break;
      case Shape::Kind::Path: {
        out.Append("<path");
        AppendClass(out, s.role);
        if (!s.text.empty()) {
          out.Append(" data-label=\"");
          out.Append(Escaped(s.text));
          out.Append('"');
        }
        out.Append(" d=\"");
        for (const auto& run : s.runs) AppendRun(out, run);
        // Neighbours drawn alike (grid lines, ticks) share one path.
        while (i + 1 < shapes.size() && SameStroke(s, shapes[i + 1])) {
          // Moves the outer loop's index too, so a merged shape is not written twice. Only direct
          // neighbours merge, which leaves the painting order as it was.
          for (const auto& run : shapes[++i].runs) AppendRun(out, run);
        }
        out.Append('"');
        AppendStroke(out, s);
        // The round cap also makes the zero-length `h0` of a lone point visible; SVG's default cap
        // would paint nothing for it.
        if (s.role == "line") out.Append(" stroke-linejoin=\"round\" stroke-linecap=\"round\"");
        out.Append("/>\n");
        break;
      }
      case Shape::Kind::Text:
        AppendText(out, s, links);
        break;
    }
  }
}

// The viewBox repeats the pixel size, so one unit is one pixel at natural size, and a style sheet
// can shrink the chart as a whole without cutting it.
void AppendSize(recording::Text& out, const Scene& scene) {
  out.Append(" width=\"");
  out.Integer(scene.width, 0);
  out.Append("\" height=\"");
  out.Integer(scene.height, 0);
  out.Append("\" viewBox=\"0 0 ");
  out.Integer(scene.width, 0);
  out.Append(' ');
  out.Integer(scene.height, 0);
  out.Append('"');
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&#39;";
          break;
        default:
          if (c < 0x20 || c == 0x7F)
            out += kReplacement;
          else
            out += static_cast<char>(c);
      }
      ++i;
      continue;
    }
    // A whole UTF-8 sequence, and not one of the two noncharacters XML forbids, or one
    // replacement for the byte.
    const std::size_t length = recording::Utf8Length(text, i);
    const bool ok = length != 0 && !(length == 3 && static_cast<unsigned char>(text[i]) == 0xEF &&
                                     static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                                     static_cast<unsigned char>(text[i + 2]) >= 0xBE);
    if (ok) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
}

std::string Escaped(std::string_view text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

// A file of its own needs the XML declaration and the namespace, without which a viewer would not
// take it for SVG.
std::string SvgFile(const Scene& scene, std::string_view title) {
  recording::Text out;
  out.Append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  out.Append("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"");
  AppendSize(out, scene);
  out.Append(" font-family=\"sans-serif\" font-size=\"11\">\n<title>");
  out.Append(Escaped(title));
  out.Append("</title>\n");
  AppendShapes(out, scene, false);
  out.Append("</svg>\n");
  return out.String();
}

// Inside HTML the parser knows the svg element without a namespace. The class `chart` is what the
// report's style sheet uses to fit it to the page and keep it whole in print.
std::string SvgElement(const Scene& scene, std::string_view title) {
  recording::Text out;
  out.Append("<svg class=\"chart\"");
  AppendSize(out, scene);
  out.Append(" role=\"img\" font-family=\"sans-serif\" font-size=\"11\">\n<title>");
  out.Append(Escaped(title));
  out.Append("</title>\n");
  AppendShapes(out, scene, true);
  out.Append("</svg>\n");
  return out.String();
}

}  // namespace charts
