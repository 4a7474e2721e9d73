#pragma once
// The commands over every recording of the working directory.
#include <ostream>
#include <string>
#include <vector>

#include "recording/recorder_header.hpp"
#include "rectool/command_support.hpp"
#include "rectool/parallel.hpp"

namespace rectool {

// One recording of the list, as the recording panel has it.
struct Listed {
  RecordingFiles files;
  recording::RecorderHeader header;
};

// The recordings in the panel's order, newest first; false with the programs' message when a
// matching entry cannot be opened.
bool ListAll(const std::string& dir, std::vector<Listed>& list, std::string& failure);
// YYYY-MM-DD where the header's date is one, else the recording panel's text without its blanks.
std::string DateOf(const recording::RecorderHeader& h);
void AppendZeroPadded(std::string& out, unsigned v, std::size_t places);

int RunList(const Options& o, std::ostream& out, Messages& messages);
// Export on `threads` threads.
int RunExport(const Options& o, std::ostream& out, Messages& messages, bool progress,
              unsigned threads);

}  // namespace rectool
