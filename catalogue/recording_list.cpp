/*
 * Keeps the recordings as a doubly linked list, newest first, with two shared pointers into it:
 * listHead holds the whole chain and pageTop marks where the current page begins. A scan fills the
 * list through MakeEntry and puts pageTop at the head. The paging functions count links from
 * pageTop and return a new top without storing it. The list must be freed before another scan, as
 * StartCatalogue does, because a scan adds in front of what is there.
 */
#include "catalogue/recording_list.hpp"

#include "catalogue/recording_panel.hpp"
#include "platform/alloc.hpp"
#include "platform/files.hpp"
#include "recording/recording_list.hpp"
#include "shell/config.hpp"
#include "shell/frame.hpp"
#include "shell/program.hpp"

namespace catalogue {

RecordingEntry* listHead = nullptr;
RecordingEntry* pageTop = nullptr;

namespace {

constexpr std::size_t kMaxListName = 80;

}  // namespace

// The next pointer is read before its entry is deleted. Both shared pointers end up null, so
// calling this on an empty list does nothing harmful.
void FreeRecordingList() {
  while (listHead != nullptr) {
    RecordingEntry* next = listHead->next;
    delete listHead;
    listHead = next;
  }
  pageTop = nullptr;
}

void StartCatalogue() {
  shell::quitRequested = false;
  FreeRecordingList();
  loadedFileName.clear();
  drugFileName.clear();
  loadedHostPath.clear();
  drugHostPath.clear();
  shell::Call(shell::TheProgram().resetState);
  shell::ReadConfiguration();
  ScanRecordings();
}

void ScanRecordings() {
  recording::RecordingList found = recording::ListRecordings("Recorder", false);
  if (!found.ok()) {
    shell::WriteTextLine(found.failure);
    shell::EndProgram(1);
  }
  // The library gives the newest first; the list is built from its tail so that its head
  // stays the newest.
  for (auto r = found.entries.rbegin(); r != found.entries.rend(); ++r) {
    // Without memory for the entry this recording is left out and the scan goes on.
    RecordingEntry* entry = MakeEntry(r->fileName, r->header);
    if (entry == nullptr) continue;
    entry->hostPath = std::move(r->hostPath);
    entry->next = listHead;
    if (listHead != nullptr) listHead->previous = entry;
    listHead = entry;
  }
  pageTop = listHead;
}

// Returns an entry not yet linked and without its host path, both left to the caller, or null when
// memory runs out. Longer names are cut to 80 characters.
RecordingEntry* MakeEntry(const std::string& fileName, const recording::RecorderHeader& header) {
  auto* entry = platform::Allocate<RecordingEntry>();
  if (entry == nullptr) return nullptr;
  entry->fileName = fileName.substr(0, kMaxListName);
  entry->name = header.name.substr(0, kMaxListName);
  entry->datePart1 = header.datePart1;
  entry->datePart2 = header.datePart2;
  entry->datePart3 = header.datePart3;
  entry->incident = header.incident;
  return entry;
}

// Positive steps go towards older entries, negative ones towards newer, and 0 gives pageTop
// itself. Walking past either end gives null.
RecordingEntry* EntryAt(std::int16_t steps) {
  RecordingEntry* entry = pageTop;
  const int count = steps < 0 ? -static_cast<int>(steps) : steps;
  for (int i = 0; i < count && entry != nullptr; ++i)
    entry = steps > 0 ? entry->next : entry->previous;
  return entry;
}

// With less than a full page left to step over, the current top stays.
RecordingEntry* NextPageTop() {
  RecordingEntry* entry = EntryAt(shell::kRecordingPageLength);
  return entry != nullptr ? entry : pageTop;
}

// With fewer entries before the top than a page holds, the first page begins at the head.
RecordingEntry* PreviousPageTop() {
  RecordingEntry* entry = EntryAt(-shell::kRecordingPageLength);
  return entry != nullptr ? entry : listHead;
}

void ResetForLoading() {
  loadedFileName.clear();
  drugFileName.clear();
  loadedHostPath.clear();
  drugHostPath.clear();
  shell::Call(shell::TheProgram().resetForLoading);
}

void ShutDownCatalogue() {
  shell::Call(shell::TheProgram().releaseAtEnd);
  platform::DeleteFile("tsum.txt");
  platform::DeleteFile("tsyn.txt");
  // The list would live until the end anyway; giving it back keeps leak checks quiet.
  FreeRecordingList();
}

}  // namespace catalogue
