#pragma once
// The recordings of a recorder directory as plain values: every recorder file with a whole
// header, newest first, as the recording panel lists them.
#include <string>
#include <vector>

#include "recording/recorder_header.hpp"

namespace recording {

struct RecordingListing {
  std::string fileName;  // the host file name, whole; every later open uses it
  std::string hostPath;  // where the file is
  RecorderHeader header;
  std::string drugFileName;  // the host name of its drug data file beside it, or empty
};

struct RecordingList {
  std::string directory;                  // the host directory that was searched
  std::vector<RecordingListing> entries;  // newest first
  // "Cannot open NAME !" for the first recorder file (oldest first) that could not be opened;
  // the entries then hold the others, for a caller that goes on without it.
  std::string failure;
  // The recorder files left out of the entries, oldest first: those that could not be opened,
  // and those too short for a header.
  std::vector<std::string> unopened;
  std::vector<std::string> tooShort;
  bool ok() const { return failure.empty(); }
};

// The recorder files "R*.dat" of a directory (a DOS-style path such as "Recorder", found
// without regard to case). Files too short for a header are left out; directories, devices,
// FIFOs and dangling links are not files and are passed over. The drug data file names are
// looked up only when `withDrugFiles` is set. With `threads` above 1 the headers are read on up
// to that many threads at once, a folder of few files on this thread alone; the list is the
// same.
RecordingList ListRecordings(const std::string& recorderDirectory, bool withDrugFiles = true,
                             unsigned threads = 1);

// The name of the drug data file that goes with a recorder file: its first R becomes D, in the
// same case.
std::string DrugFileNameFor(const std::string& recorderFileName);
// The drug data file beside a recorder file, found without regard to case as the name it
// derives; the derived name when there is none (opening it then fails, as for a missing file).
std::string DrugHostPathFor(const std::string& recorderHostPath);

}  // namespace recording
