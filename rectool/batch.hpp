#pragma once
// The commands over every recording of the working directory.
#include <ostream>
#include <string>
#include <vector>

#include "recording/recorder_header.hpp"
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/parallel.hpp"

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
// Makes the folder `dir` for a command's outputs and opens it in `folder`, for every output to be
// made inside it; false, and said, when it cannot be one.
bool MakeOutFolder(const std::string& dir, Messages& messages, platform::OutputFolder& folder);
// Whether a failure to make a file in a command's output folder is one that no other file in
// the folder would escape (a full disk, no right to write), so that the command stops.
bool FolderCannotTakeFiles(int error);
// YYYY-MM-DD where the header's date is one, else the recording panel's text without its blanks.
std::string DateOf(const recording::RecorderHeader& h);
// The stem of each recording's outputs, distinct even without regard to case; a stem that is
// not the plain one is said.
std::vector<std::string> StemsOf(const std::vector<Listed>& list, Messages& messages);

Check AddList(CLI::App& command, Options& o);
Check AddExport(CLI::App& command, Options& o);
int RunList(const Options& o, Messages& messages);
// Export on `threads` threads.
int RunExport(const Options& o, std::ostream& out, Messages& messages, bool progress,
              unsigned threads);

}  // namespace rectool
