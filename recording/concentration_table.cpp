#include "recording/concentration_table.hpp"

#include "recording/number_text.hpp"

namespace recording {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr int kTimeWidth = 10;
constexpr int kTimeDecimals = 1;
constexpr int kConcentrationWidth = 20;

// Lines go to the sink in pieces of this size: a write per line would cost more than the line.
constexpr std::size_t kPiece = 256 * 1024;

}  // namespace

int ConcentrationDecimals(float stored) {
  if (stored <= 0.005L) return 4;
  if (stored < 0.05L) return 3;
  return 2;
}

void WriteConcentrationTable(const DrugIndex& index, int drug, const DrugSeries& series,
                             platform::ByteSink& sink) {
  const DrugInfo& info = DrugTable(drug);
  Text text;
  text.Reserve(kPiece + 1024);
  text.Append(info.name);
  text.Append("  ");
  text.Append(info.unit);
  text.Append(kLineEnd);
  text.Append(kConcentrationHeading);
  text.Append(kLineEnd);

  const TimeBase time = TimeBaseOf(index, drug);
  float minutes = time.first;
  const std::size_t count = series.Count();
  for (std::size_t k = 1; k <= count; ++k) {
    if (k > 1) minutes = minutes + time.step;
    const DrugSample& s = series.At(k);
    // The products are formed before the time is written, so that they are in memory, ready to
    // be taken apart, when their turn comes.
    const long double plasma = ExactConcentration(s.plasma, drug);
    const long double effect = ExactConcentration(s.effect, drug);
    text.Fixed(minutes, kTimeWidth, kTimeDecimals);
    text.Fixed(plasma, kConcentrationWidth, ConcentrationDecimals(s.plasma));
    text.Fixed(effect, kConcentrationWidth, ConcentrationDecimals(s.effect));
    text.Append(kLineEnd);
    if (text.Size() >= kPiece) {
      sink.Write(text.View());
      text.Clear();
    }
  }
  sink.Write(text.View());
}

}  // namespace recording
