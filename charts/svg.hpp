#pragma once
// A laid-out chart as SVG: a standalone SVG 1.1 file, or an element to put inside an HTML page,
// where the events' labels link to the page's event table.
#include <string>

#include "charts/chart.hpp"

namespace charts {

// Text made safe inside XML and HTML, as character data or a quoted attribute: the markup
// characters as entities, control characters and broken UTF-8 as U+FFFD.
void AppendEscaped(std::string& out, std::string_view text);
std::string Escaped(std::string_view text);

// `title` names the picture for readers that cannot see it.
std::string SvgFile(const Scene& scene, std::string_view title);
std::string SvgElement(const Scene& scene, std::string_view title);

}  // namespace charts
