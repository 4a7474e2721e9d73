#include "drugview/concentration_table.hpp"

#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "platform/output_file.hpp"
#include "recording/concentration_table.hpp"
#include "shell/dialogs.hpp"

namespace drugview {

namespace {

constexpr std::size_t kMaxFileName = 255;

}  // namespace

bool SeriesHeld(std::int8_t drug) {
  return drug > 0 && drugSeries.loadedDrug == drug && drugSeries.samples != nullptr;
}

bool WriteConcentrationTable(std::string_view fileName, std::int8_t drug) {
  // Only the series in memory is written. When the drug's series could not be loaded there is
  // nothing to write, and an existing file of that name is left alone.
  if (!SeriesHeld(drug)) return false;
  platform::OutputFile file;
  if (!file.Create(std::string(fileName.substr(0, kMaxFileName)))) return false;
  recording::WriteConcentrationTable(drugIndex, drug, drugSeries, file);
  return file.Finish();
}

void OutputData(const shell::PointerEvent& event) {
  if (event.row != 1) return;
  const std::string name =
      shell::TrimTrailingBlanks(shell::AskText("Enter output file name for ascii data"));
  const auto drug = static_cast<std::int8_t>(PickedDrug());
  // An empty name is the way to back out; a series that could not be loaded has nothing to
  // write. Both pass in silence.
  if (name.empty() || !SeriesHeld(drug)) return;
  if (!WriteConcentrationTable(name, drug)) shell::ShowErrorBox(platform::CannotWriteMessage(name));
}

}  // namespace drugview
