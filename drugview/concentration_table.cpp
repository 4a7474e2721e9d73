#include "drugview/concentration_table.hpp"

#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "platform/output_file.hpp"
#include "recording/number_text.hpp"
#include "shell/dialogs.hpp"

namespace drugview {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMaxFileName = 255;
constexpr int kTimeWidth = 10;
constexpr int kTimeDecimals = 1;
constexpr int kConcentrationWidth = 20;

}  // namespace

int ConcentrationDecimals(float stored) {
  const auto v = static_cast<long double>(stored);
  if (v <= 0.005L) return 4;
  if (v < 0.05L) return 3;
  return 2;
}

std::string DrugLine(int drug) {
  const DrugInfo& info = DrugTable(drug);
  std::string line(info.name);
  line += "  ";
  line += info.unit;
  return line;
}

void AppendDataLine(std::string& line, float minutes, float plasma, float effect, int drug) {
  recording::Text text;
  text.Fixed(minutes, kTimeWidth, kTimeDecimals);
  text.Fixed(recording::ExactConcentration(plasma, drug), kConcentrationWidth,
             ConcentrationDecimals(plasma));
  text.Fixed(recording::ExactConcentration(effect, drug), kConcentrationWidth,
             ConcentrationDecimals(effect));
  line += text.View();
}

bool SeriesHeld(std::int8_t drug) {
  return drug > 0 && drugSeries.loadedDrug == drug && drugSeries.samples != nullptr;
}

bool WriteConcentrationTable(std::string_view fileName, std::int8_t drug) {
  // Only the series in memory is written. When the drug's series could not be loaded there is
  // nothing to write, and an existing file of that name is left alone.
  if (!SeriesHeld(drug)) return false;
  platform::OutputFile file;
  if (!file.Create(std::string(fileName.substr(0, kMaxFileName)))) return false;
  std::string line = DrugLine(drug);
  line += kLineEnd;
  line += kHeadingLine;
  line += kLineEnd;
  file.Write(line);

  const TimeBase time = TimeBaseOf(drug);
  const std::int32_t count = drugIndex.count[static_cast<std::size_t>(drug)];
  float t = time.first;
  for (std::int32_t k = 1; k <= count; ++k) {
    if (k > 1) t = t + time.step;
    const DrugSample& s = SampleAt(k);
    line.clear();
    AppendDataLine(line, t, s.plasma, s.effect, drug);
    line += kLineEnd;
    file.Write(line);
  }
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
