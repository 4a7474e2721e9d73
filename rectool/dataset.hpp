#pragma once
// dataset: the vital signs and drug concentrations of many recordings as one tidy table on one
// time grid, cut to time windows or to windows around events; signs: what every sign is.
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/options.hpp"

namespace rectool {

// The recordings are made on `threads` threads; the output keeps their order and holds no more
// than the recordings in flight.
Check AddDataset(CLI::App& command, Options& o);
Check AddSignsCommand(CLI::App& command, Options& o);
int RunDataset(const Options& o, Messages& messages, unsigned threads);
int RunSigns(const Options& o, Messages& messages);

// `text` with its letters small, for a search without regard to case: ASCII and the Latin and
// Greek capitals of the PC's code page, which are all there is in an event's text.
std::string FoldedUtf8(std::string_view text);

}  // namespace rectool
