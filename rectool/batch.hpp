#pragma once
// The commands over every recording of the working directory.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "recording/recorder_header.hpp"
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/listing.hpp"
#include "rectool/parallel.hpp"

namespace rectool {

// What `list --details` adds, read from the recording's files.
struct Details {
  std::size_t samples = 0;
  std::uint16_t duration = 0;
  std::size_t events = 0;
  std::vector<int> drugs;
  bool complete = true;
  bool outOfMemory = false;
};
// Reads them, saying what could not be read.
Details DetailsOf(const RecordingFiles& files, Messages& messages);
// The drugs' names, as the list gives them.
std::string DrugNames(const std::vector<int>& drugs, std::string_view separator);

// Makes the folder `dir` for a command's outputs and opens it in `folder`, for every output to be
// made inside it; false, and said, when it cannot be one.
bool MakeOutFolder(const std::string& dir, Messages& messages, platform::OutputFolder& folder);
// Whether a failure to make a file in a command's output folder is one that no other file in
// the folder would escape (a full disk, no right to write), so that the command stops.
bool FolderCannotTakeFiles(int error);
// YYYY-MM-DD where the header's date is one, else the recording panel's text without its blanks.
std::string DateOf(const recording::RecorderHeader& h);
void AppendZeroPadded(std::string& out, unsigned v, std::size_t places);

struct ListOptions : CommonOptions, OutputOption {
  bool details = false;
  Format format = Format::Text;
};
struct ExportOptions : CommonOptions, BudgetOptions {
  std::string outDir;  // --out
  SignSet signs{};
  Format format = Format::Text;
};
Check AddList(CLI::App& command, ListOptions& o);
Check AddExport(CLI::App& command, ExportOptions& o);
int RunList(const ListOptions& o, Messages& messages);
// Export on `threads` threads.
int RunExport(const ExportOptions& o, std::ostream& out, Messages& messages, bool progress,
              unsigned threads);

}  // namespace rectool
