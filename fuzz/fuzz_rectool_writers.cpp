// rectool's vitals, events and drug CSV writers and the events' aligned text over a recorder
// file and a drug data file of any bytes. Every number a CSV holds reads back as exactly the
// value it was made from, whatever counter or conversion made its text; every row has the
// heading's cells; and the tables made on several threads are byte for byte the ones made on
// one.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_recording_input.hpp"
#include "platform/files.hpp"
#include "platform/output_file.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/emit.hpp"

namespace {

using fuzzinput::Check;

// The cells of each line of a CSV without quoted fields.
std::vector<std::vector<std::string_view>> Cells(std::string_view text) {
  std::vector<std::vector<std::string_view>> rows;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    Check(end != std::string_view::npos);  // the last row ends with its line end
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::vector<std::string_view> cells;
    for (std::size_t comma; (comma = line.find(',')) != std::string_view::npos;) {
      cells.push_back(line.substr(0, comma));
      line.remove_prefix(comma + 1);
    }
    cells.push_back(line);
    rows.push_back(std::move(cells));
  }
  return rows;
}

// A cell read whole as a number by `read` (strtod, or strtof for a single's text, which its
// shortest digits are made to be read as).
template <class Read>
auto Parsed(std::string_view cell, Read read) {
  const std::string text(cell);
  char* end = nullptr;
  const auto v = read(text.c_str(), &end);
  Check(!text.empty() && end == text.c_str() + text.size());
  return v;
}

double Number(std::string_view cell) {
  return Parsed(cell, [](const char* t, char** e) { return std::strtod(t, e); });
}

float Single(std::string_view cell) {
  return Parsed(cell, [](const char* t, char** e) { return std::strtof(t, e); });
}

// The same value: NaN for NaN, and -0 apart from 0.
bool Same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

std::string Csv(unsigned threads, const auto& write) {
  platform::StringSink sink;
  write(sink, threads);
  return std::string(sink.Bytes());
}

void CheckVitals(const recording::RecorderBody& body) {
  const recording::VitalSignSet all = recording::VitalSignSet().set();
  const std::string one =
      Csv(1, [&](platform::ByteSink& s, unsigned t) { rectool::WriteVitalsCsv(body, all, s, t); });
  Check(one == Csv(3, [&](platform::ByteSink& s, unsigned t) {
          rectool::WriteVitalsCsv(body, all, s, t);
        }));
  const auto rows = Cells(one);
  Check(rows.size() == body.SampleCount() + 1);
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const recording::VitalSignSample& sample = body.Sample(i - 1);
    const auto& cells = rows[i];
    Check(cells.size() == rows[0].size());
    Check(Number(cells[0]) == sample.Time());
    std::size_t c = 2;
    for (const recording::VitalSignFacts& f : recording::kVitalSigns)
      for (std::size_t k = 0; k < f.ColumnCount(); ++k, ++c) {
        const std::size_t offset = f.ColumnOffset(k);
        if (f.IsReal())
          Check(Same(Single(cells[c]), sample.Real(offset)));
        else
          Check(Number(cells[c]) == sample.Integer(offset));
      }
  }
}

void CheckEvents(const recording::RecorderBody& body) {
  platform::StringSink sink;
  rectool::WriteEventsCsv(body, sink);
  // A quoted text may hold line ends: count the rows outside quotes.
  std::size_t rows = 0;
  bool quoted = false;
  for (char c : sink.Bytes()) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '\n') ++rows;
  }
  Check(!quoted && rows == body.EventCount() + 1);
  // The aligned text shows a text's control bytes as pictures, so its lines are the events'.
  platform::StringSink text;
  rectool::WriteEventsText(body, text);
  Check(static_cast<std::size_t>(std::count(text.Bytes().begin(), text.Bytes().end(), '\n')) ==
        body.EventCount() + 1);
}

void CheckDrugs(std::string_view drugBytes) {
  platform::ByteFile file;
  file.OpenMemory(drugBytes);
  const recording::DrugIndex index = recording::ReadDrugIndex(file);
  for (int drug : recording::UsableDrugs(index)) {
    platform::ByteFile again;
    again.OpenMemory(drugBytes);
    const recording::DrugSeriesResult read = recording::ReadDrugSeries(again, index, drug);
    if (!read.ok()) continue;
    const recording::DrugSeries& series = read.series;
    const auto write = [&](platform::ByteSink& s, unsigned t) {
      rectool::WriteDrugCsv(index, series, drug, s, t);
    };
    const std::string one = Csv(1, write);
    Check(one == Csv(3, write));
    const auto rows = Cells(one);
    Check(rows.size() == series.Count() + 1);
    const bool inhaled = recording::IsInhaled(drug);
    for (std::size_t k = 1; k < rows.size(); ++k) {
      const auto& cells = rows[k];
      Check(cells.size() == 5);
      const double seconds = recording::SampleSeconds(index, drug, static_cast<std::int64_t>(k));
      Check(Same(Number(cells[0]), seconds));
      Check(Same(Number(cells[1]), seconds / 60.0));
      for (int part = 0; part < 2; ++part) {
        const float stored = part == 0 ? series.At(k).plasma : series.At(k).effect;
        const std::string_view cell = cells[2 + static_cast<std::size_t>(part)];
        if (inhaled)
          Check(
              Same(Number(cell), static_cast<double>(recording::ExactConcentration(stored, drug))));
        else
          Check(Same(Single(cell), stored));
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t split = std::min<std::size_t>(size - 3, data[1] | (data[2] << 8));
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  platform::ByteFile recorder;
  recorder.OpenMemory(bytes.substr(0, split));
  const recording::RecorderBody body = recording::ReadRecorderBody(recorder);
  CheckVitals(body);
  CheckEvents(body);
  CheckDrugs(bytes.substr(split));
  return 0;
}
