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

}  // namespace

recording::VitalSignSet TickedSigns() {
  recording::VitalSignSet signs;
  for (const recording::VitalSignFacts& f : recording::kVitalSigns)
    signs.set(static_cast<std::size_t>(f.sign), CellAt(f.panelColumn, f.panelRow).selected);
  return signs;
}

recording::TableResult WriteVitalSignTable(const std::string& fileName) {
  platform::OutputFile file;
  if (!file.Create(fileName)) return recording::TableResult::WriteFailed;
  const recording::TableResult result =
      recording::WriteVitalSignTable(loadedTimeline, TickedSigns(), file);
  // A table not written whole is abandoned: an old file of the name stays as it was.
  if (result != recording::TableResult::Written) return result;
  return file.Finish() ? recording::TableResult::Written : recording::TableResult::WriteFailed;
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
  recording::TableResult result = recording::TableResult::WriteFailed;
  try {
    ReadTimeline();
    outOfMemoryShown = loadedTimeline.failure == recording::BodyFailure::OutOfMemory;
    result = WriteVitalSignTable(name);
  } catch (const std::bad_alloc&) {
    result = recording::TableResult::OutOfMemory;
  }
  ReleaseTimeline();
  if (result == recording::TableResult::OutOfMemory && !outOfMemoryShown)
    shell::ShowErrorBox(kOutOfMemory);
  if (result != recording::TableResult::Written)
    shell::ShowErrorBox(platform::CannotWriteMessage(name));
}

}  // namespace vsexport
