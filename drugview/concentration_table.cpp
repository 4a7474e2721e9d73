#include "drugview/concentration_table.hpp"

#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "platform/files.hpp"
#include "recording/number_text.hpp"
#include "shell/dialogs.hpp"

namespace drugview {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kMaxFileName = 255;
constexpr int kTimeWidth = 10;
constexpr int kTimeDecimals = 1;
constexpr int kConcentrationWidth = 20;

std::string TrimTrailingBlanks(std::string text) {
  const std::size_t end = text.find_last_not_of(' ');
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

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
  line += recording::FixedField(minutes, kTimeWidth, kTimeDecimals);
  line += recording::FixedField(recording::ExactConcentration(plasma, drug), kConcentrationWidth,
                                ConcentrationDecimals(plasma));
  line += recording::FixedField(recording::ExactConcentration(effect, drug), kConcentrationWidth,
                                ConcentrationDecimals(effect));
}

void WriteConcentrationTable(std::string_view fileName, std::int8_t drug) {
  // Only the series in memory is written. When the drug's series could not be loaded there is
  // nothing to write, and an existing file of that name is left alone.
  if (drug <= 0 || drugSeries.loadedDrug != drug || drugSeries.samples == nullptr) return;
  platform::TextFile file;
  if (!file.Create(std::string(fileName.substr(0, kMaxFileName)))) return;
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
  file.Close();
}

void OutputData(const shell::PointerEvent& event) {
  if (event.row != 1) return;
  const std::string name =
      TrimTrailingBlanks(shell::AskText("Enter output file name for ascii data"));
  WriteConcentrationTable(name, static_cast<std::int8_t>(PickedDrug()));
}

}  // namespace drugview
