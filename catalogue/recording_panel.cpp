#include "catalogue/recording_panel.hpp"

#include "catalogue/recorder_header.hpp"
#include "catalogue/recording_list.hpp"
#include "platform/graphics.hpp"
#include "platform/host.hpp"
#include "recording/number_text.hpp"
#include "shell/colours.hpp"
#include "shell/dialogs.hpp"
#include "shell/frame.hpp"
#include "shell/menus.hpp"

namespace catalogue {

std::string loadedFileName;
std::string drugFileName;

namespace {

constexpr std::size_t kMaxLoadedName = 64;
constexpr int kLines = 18;

// Only the first four digits of a larger number have room.
std::string NumberText(std::uint16_t n) {
  recording::Text text;
  text.Integer(n, 0);
  text.Cut(4);
  return text.String();
}

bool RecordingLine(int row, bool& loaded) {
  const RecordingEntry* entry = EntryAt(static_cast<std::int16_t>(row - 1));
  if (entry == nullptr) return false;
  loaded = entry->loaded;
  return true;
}

void DrawLine(int i, const RecordingEntry& entry) {
  const int y = 50 + 14 * i;
  platform::SetColour(shell::colours[3]);
  platform::Rectangle(148, y - 10, 158, y);
  if (entry.loaded) platform::OutTextXY(148, y, "x");
  platform::OutTextXY(162, y, entry.name.substr(0, 14));
  platform::OutTextXY(290, y, DateText(entry.datePart1, entry.datePart2, entry.datePart3));
  platform::OutTextXY(374, y, IncidentName(entry.incident));
  platform::OutTextXY(482, y, entry.fileName);
}

}  // namespace

std::string DrugFileNameFor(const std::string& recorderFileName) {
  std::string name = recorderFileName;
  const std::size_t at = name.find_first_of("Rr");
  if (at != std::string::npos) name[at] = name[at] == 'R' ? 'D' : 'd';
  return name;
}

std::string DateText(std::uint16_t part1, std::uint16_t part2, std::uint16_t part3) {
  return NumberText(part1) + "/" + NumberText(part2) + "/" + NumberText(part3) + "  ";
}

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
  for (int i = 0; i < kLines; ++i) {
    if (const RecordingEntry* entry = EntryAt(static_cast<std::int16_t>(i))) DrawLine(i, *entry);
  }
  shell::ShowPointer();
}

void NextPage() {
  pageTop = NextPageTop();
  DrawRecordingPanel();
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
  if (event.column != 1 || event.row < 1 || event.row > kLines) return;
  RecordingEntry* entry = EntryAt(static_cast<std::int16_t>(event.row - 1));
  if (entry == nullptr) return;
  ResetForLoading();
  loadedFileName = entry->fileName.substr(0, kMaxLoadedName);
  shell::Call(shell::TheProgram().recordingLoaded);
  shell::ShowRecordingInTitle(entry->fileName);
  shell::SavedArea area = shell::OpenWaitBox("Loading " + loadedFileName);
  for (std::size_t i = 1; i <= 3; ++i) shell::mainItems[i].enabled = true;
  for (RecordingEntry* e = listHead; e != nullptr; e = e->next) e->loaded = false;
  entry->loaded = true;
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
