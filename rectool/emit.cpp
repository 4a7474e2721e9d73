#include "rectool/emit.hpp"

#include <string>

#include "rectool/text.hpp"

namespace rectool {
namespace {

// Rows are gathered and handed to the sink in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;

class Rows {
 public:
  explicit Rows(platform::ByteSink& sink) : sink_(sink) { text_.reserve(kPiece + 1024); }
  ~Rows() { sink_.Write(text_); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  std::string& text() { return text_; }
  void EndRow() {
    text_ += '\n';
    if (text_.size() >= kPiece) {
      sink_.Write(text_);
      text_.clear();
    }
  }

 private:
  platform::ByteSink& sink_;
  std::string text_;
};

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string_view CsvUnit(int drug) {
  return Trimmed(recording::DrugTable(drug).unit);
}

void WriteDrugCsv(const recording::DrugIndex& index, const recording::DrugSeries& series, int drug,
                  platform::ByteSink& sink) {
  Rows rows(sink);
  std::string& out = rows.text();
  out += "time_s,time_min,plasma,effect,unit";
  rows.EndRow();
  const std::string_view unit = CsvUnit(drug);
  const bool inhaled = recording::IsInhaled(drug);
  const auto concentration = [&out, inhaled, drug](float stored) {
    if (inhaled)
      AppendReal(out, static_cast<double>(recording::ExactConcentration(stored, drug)));
    else
      AppendReal(out, stored);
  };
  for (std::size_t k = 1; k <= series.Count(); ++k) {
    const double seconds = recording::SampleSeconds(index, drug, static_cast<std::int64_t>(k));
    AppendReal(out, seconds);
    out += ',';
    AppendReal(out, seconds / 60.0);
    out += ',';
    concentration(series.At(k).plasma);
    out += ',';
    concentration(series.At(k).effect);
    out += ',';
    AppendCsvField(out, unit);
    rows.EndRow();
  }
}

void WriteEventsCsv(const recording::RecorderBody& body, platform::ByteSink& sink) {
  Rows rows(sink);
  std::string& out = rows.text();
  out += "time_s,clock,type,subtype,text";
  rows.EndRow();
  std::string text;
  body.ForEachEvent([&](const recording::Event& e) {
    if (e.sampleBefore != recording::kNoSample) {
      const std::uint16_t t = body.Sample(e.sampleBefore).Time();
      AppendInteger(out, t);
      out += ',';
      AppendClock(out, t);
    } else {
      out += ',';
    }
    out += ',';
    AppendInteger(out, e.type);
    out += ',';
    AppendInteger(out, e.subtype);
    out += ',';
    text.clear();
    AppendCp437AsUtf8(text, e.text);
    AppendCsvField(out, text);
    rows.EndRow();
  });
}

void WriteEventsText(const recording::RecorderBody& body, platform::ByteSink& sink) {
  Rows rows(sink);
  std::string& out = rows.text();
  out += "time_s  clock     type  subtype  text";
  rows.EndRow();
  std::string field;
  const auto right = [&out, &field](long long v, std::size_t width) {
    field.clear();
    AppendInteger(field, v);
    out.append(field.size() < width ? width - field.size() : 0, ' ');
    out += field;
  };
  body.ForEachEvent([&](const recording::Event& e) {
    if (e.sampleBefore != recording::kNoSample) {
      const std::uint16_t t = body.Sample(e.sampleBefore).Time();
      right(t, 6);
      out += "  ";
      AppendClock(out, t);
    } else {
      out.append(16, ' ');
    }
    out += "  ";
    right(e.type, 4);
    out += "  ";
    right(e.subtype, 7);
    out += "  ";
    AppendCp437AsUtf8(out, e.text);
    rows.EndRow();
  });
}

}  // namespace rectool
