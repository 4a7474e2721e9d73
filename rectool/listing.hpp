#pragma once
// The recordings of a folder as the commands over many of them take them: each recording's
// files and header in the recording panel's order, the recorder files that could not be
// listed, and the stems of their outputs.
#include <string>
#include <vector>

#include "recording/recorder_header.hpp"
#include "rectool/command_support.hpp"

namespace rectool {

// One recording of the list, as the recording panel has it.
struct Listed {
  RecordingFiles files;
  recording::RecorderHeader header;
};

// The recordings in the panel's order, newest first, and the recorder files that could not be
// listed with them.
struct Listing {
  std::vector<Listed> recordings;
  std::vector<std::string> unopened;  // recorder files that cannot be opened, each said
  std::vector<std::string> tooShort;  // recorder files shorter than a header
  std::string directory;              // the host directory of the recorder files
};
// The headers are read on `threads` threads.
Listing ListAll(const std::string& dir, Messages& messages, unsigned threads = 1);
// Says each recorder file of the listing that is too short for a header; the count of the
// recorder files that failed before a header could be read, those and the unopened ones.
std::size_t SayUnlisted(const Listing& listing, Messages& messages);
// The stem of each recording's outputs, distinct even without regard to case; a stem that is
// not the plain one is said.
std::vector<std::string> StemsOf(const std::vector<Listed>& list, Messages& messages);

}  // namespace rectool
