/*
 * Draws one page of the recording list, moves that page, and loads the entry picked on it. Attach
 * hands these functions to the shell's program description. The list and its page position belong
 * to the recording list; paging stores a new pageTop first and then redraws, and rows are looked
 * up through EntryAt. Loading records the chosen file's names and paths, marks its entry and
 * redraws the main screen.
 */
#include "catalogue/recording_panel.hpp"

#include <filesystem>

#include "catalogue/recording_list.hpp"
#include "platform/files.hpp"
#include "platform/graphics.hpp"
#include "platform/host.hpp"
#include "recording/number_text.hpp"
#include "recording/recorder_header.hpp"
#include "recording/recording_list.hpp"
#include "shell/colours.hpp"
#include "shell/dialogs.hpp"
#include "shell/frame.hpp"
#include "shell/menus.hpp"

namespace catalogue {

std::string loadedFileName;
std::string drugFileName;
std::string loadedHostPath;
std::string drugHostPath;

namespace {

constexpr std::size_t kMaxLoadedName = 64;
// The file column starts at x 482 and the panel ends at 599: 14 characters of 8 pixels fit.
constexpr std::size_t kFileColumnCharacters = 14;

// Only the first four digits of a larger number have room.

bool RecordingLine(int row, bool& loaded) {
  // Rows count from 1 but EntryAt from 0, so row 1 asks for step 0. Without an entry, `loaded`
  // keeps the caller's value.
  const RecordingEntry* entry = EntryAt(static_cast<std::int16_t>(row - 1));
  if (entry == nullptr) return false;
  loaded = entry->loaded;
  return true;
}

void DrawLine(int i, const RecordingEntry& entry) {
  // Lines stand 14 pixels apart: i = 3 gives y = 92, with its mark box from 82 to 92.
  const int y = 50 + 14 * i;
  platform::SetColour(shell::colours[3]);
  platform::Rectangle(148, y - 10, 158, y);
  if (entry.loaded) platform::OutTextXY(148, y, "x");
  platform::OutTextXY(162, y, entry.name.substr(0, 14));
  platform::OutTextXY(290, y,
                      recording::DateText(entry.datePart1, entry.datePart2, entry.datePart3));
  platform::OutTextXY(374, y, recording::IncidentName(entry.incident));
  platform::OutTextXY(482, y, entry.fileName.substr(0, kFileColumnCharacters));
}

}  // namespace

void DrawRecordingPanel() {
  shell::HidePointer();
  shell::ScreenRegion& r = shell::regions[shell::kRecordingPanel];
  platform::SetFillColour(shell::colours[4]);
  r.active = true;
  platform::Bar(r.left, r.top, r.right, r.bottom);
  platform::SetColour(shell::colours[3]);
  platform::Rectangle(r.left, r.top, r.right, r.bottom);
  platform::SetColour(shell::colours[1]);
  platform::OutTextXY(162, 34, "Name");
  platform::OutTextXY(290, 34, "Date");
  platform::OutTextXY(374, 34, "Incident");
  platform::OutTextXY(482, 34, "File");
  for (int i = 0; i < shell::kRecordingPageLength; ++i) {
    if (const RecordingEntry* entry = EntryAt(static_cast<std::int16_t>(i))) DrawLine(i, *entry);
  }
  shell::ShowPointer();
}

void NextPage() {
  pageTop = NextPageTop();
  DrawRecordingPanel();
  // NextPageTop is asked again from the new page; getting the same top back means there is no
  // further page, so the item goes off.
  shell::fileOptionsItems[1].enabled = NextPageTop() != pageTop;
  shell::fileOptionsItems[2].enabled = true;
  shell::DrawFileOptionsPanel();
}

void PreviousPage() {
  pageTop = PreviousPageTop();
  DrawRecordingPanel();
  shell::fileOptionsItems[1].enabled = true;
  shell::fileOptionsItems[2].enabled = pageTop != listHead;
  shell::DrawFileOptionsPanel();
}

void LoadRecording(const shell::PointerEvent& event) {
  // Rejects clicks outside column 1 and the page's rows before the row is narrowed to 16 bits.
  if (event.column != 1 || event.row < 1 || event.row > shell::kRecordingPageLength) return;
  RecordingEntry* entry = EntryAt(static_cast<std::int16_t>(event.row - 1));
  if (entry == nullptr) return;
  ResetForLoading();
  loadedFileName = entry->fileName.substr(0, kMaxLoadedName);
  loadedHostPath = entry->hostPath;
  drugHostPath = recording::DrugHostPathFor(entry->hostPath);
  // Called after the reset and once the names and paths are set, so the callee finds the new
  // recording in them.
  shell::Call(shell::TheProgram().recordingLoaded);
  // The title has room for the whole host name, which the list and the wait box cut.
  shell::ShowRecordingInTitle(std::filesystem::path(entry->hostPath).filename().string());
  shell::SavedArea area = shell::OpenWaitBox("Loading " + loadedFileName);
  for (std::size_t i = 1; i <= 3; ++i) shell::mainItems[i].enabled = true;
  // Clearing every mark before setting one keeps at most one entry marked, also when the same
  // recording is loaded again.
  for (RecordingEntry* e = listHead; e != nullptr; e = e->next) e->loaded = false;
  entry->loaded = true;
  // The recordingLoaded call has already returned; this pause just keeps the wait box in view.
  platform::Delay(500);
  shell::CloseWaitBox(area);
  shell::ClearPanels();
  shell::DrawMainScreen();
}

void Attach(shell::Program& program) {
  program.startUp = StartCatalogue;
  program.shutDown = ShutDownCatalogue;
  program.drawRecordingPanel = DrawRecordingPanel;
  program.loadRecording = LoadRecording;
  program.nextPage = NextPage;
  program.previousPage = PreviousPage;
  program.recordingLine = RecordingLine;
}

}  // namespace catalogue
