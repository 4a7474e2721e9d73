#include "vsexport/vital_sign_table.hpp"

#include <array>
#include <new>
#include <string_view>
#include <utility>

#include "platform/output_file.hpp"
#include "shell/dialogs.hpp"
#include "vsexport/recorder_stream.hpp"
#include "vsexport/vital_sign_panel.hpp"

namespace vsexport {
namespace {

constexpr std::string_view kOutOfMemory = "Out of memory!";

// The list panel's cell (column, row) of every sign, in the table's column order.
constexpr std::array<std::pair<int, int>, recording::kVitalSignCount> kCells = {{
    {1, 1},  {1, 2},  {1, 4},  {1, 3},  {1, 5},  {1, 6}, {1, 7}, {1, 8}, {1, 9}, {1, 10},
    {1, 11}, {1, 12}, {1, 13}, {1, 14}, {1, 15}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5},
}};

// Whether the last WriteVitalSignTable ran out of memory, so that the command says so.
bool writerOutOfMemory = false;

}  // namespace

recording::VitalSignSet TickedSigns() {
  recording::VitalSignSet signs;
  for (std::size_t i = 0; i < kCells.size(); ++i)
    signs.set(i, CellAt(kCells[i].first, kCells[i].second).selected);
  return signs;
}

bool WriteVitalSignTable(const std::string& fileName) {
  writerOutOfMemory = false;
  platform::OutputFile file;
  if (!file.Create(fileName)) return false;
  const recording::TableResult result =
      recording::WriteVitalSignTable(loadedTimeline, TickedSigns(), file);
  writerOutOfMemory = result == recording::TableResult::OutOfMemory;
  // A table not written whole is abandoned: an old file of the name stays as it was.
  return result == recording::TableResult::Written && file.Finish();
}

void OutputData(const shell::PointerEvent& /*event*/) {
  const std::string name =
      shell::TrimTrailingBlanks(shell::AskText("Enter file name for ascii data"));
  // An empty name is the way to back out: nothing is read, written or shown.
  if (name.empty()) return;
  // The reader and the writer take their room through the failable helper; anything else that
  // finds no memory (a message being put together, a box) ends the command here, not the
  // program. What was read is given back first, so that the boxes have room to be shown.
  bool outOfMemoryShown = false;  // a box thrown out of was never drawn
  bool written = false;
  try {
    ReadTimeline();
    outOfMemoryShown = loadedTimeline.failure == recording::BodyFailure::OutOfMemory;
    written = WriteVitalSignTable(name);
  } catch (const std::bad_alloc&) {
    writerOutOfMemory = true;
  }
  ReleaseTimeline();
  if (writerOutOfMemory && !outOfMemoryShown) shell::ShowErrorBox(kOutOfMemory);
  if (!written) shell::ShowErrorBox(platform::CannotWriteMessage(name));
}

}  // namespace vsexport
