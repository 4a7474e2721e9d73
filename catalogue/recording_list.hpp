#pragma once
// The recording list: one entry per readable recorder header, newest first.
#include <cstdint>
#include <string>

#include "recording/recorder_header.hpp"

namespace catalogue {

struct RecordingEntry {
  std::string fileName;  // as the directory holds it, at most 80 characters: for display
  std::string hostPath;  // the file as the scan found it, whole: for every open
  std::string name;      // at most 80 characters
  std::uint16_t datePart1 = 0;
  std::uint16_t datePart2 = 0;
  std::uint16_t datePart3 = 0;
  std::uint8_t incident = 0;
  RecordingEntry* next = nullptr;
  RecordingEntry* previous = nullptr;
  bool loaded = false;
};

extern RecordingEntry* listHead;
extern RecordingEntry* pageTop;

void StartCatalogue();
void ScanRecordings();
RecordingEntry* MakeEntry(const std::string& fileName, const recording::RecorderHeader& header);
RecordingEntry* EntryAt(std::int16_t steps);
RecordingEntry* NextPageTop();
RecordingEntry* PreviousPageTop();
void ResetForLoading();
void ShutDownCatalogue();

void FreeRecordingList();

}  // namespace catalogue
