#include "rectool/emit.hpp"

#include <array>
#include <string>
#include <vector>

#include "rectool/text.hpp"

namespace rectool {
namespace {

// Rows are gathered and handed to the sink in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;

class Rows {
 public:
  explicit Rows(platform::ByteSink& sink) : sink_(sink) { text_.Reserve(kPiece + 4096); }
  ~Rows() { sink_.Write(text_.View()); }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  Text& text() { return text_; }
  void EndRow() {
    text_.Append('\n');
    if (text_.Size() >= kPiece) {
      sink_.Write(text_.View());
      text_.Clear();
    }
  }

 private:
  platform::ByteSink& sink_;
  Text text_;
};

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A sample's fields as the CSV has them: each sign's columns with their offsets in the sample.
struct CsvColumn {
  std::string_view name;
  std::uint8_t offset;
  bool real;  // a single real; otherwise a signed 16-bit integer
};
struct SignColumns {
  std::array<CsvColumn, 3> columns;
  std::size_t count;
};

constexpr std::array<SignColumns, kSignCount> kSignColumns = {{
    {{{{"hr", 2, false}}}, 1},
    {{{{"abp_sys", 4, false}, {"abp_dia", 6, false}, {"abp_mean", 8, false}}}, 3},
    {{{{"cvp", 10, false}}}, 1},
    {{{{"pap_sys", 12, false}, {"pap_dia", 14, false}, {"pap_mean", 16, false}}}, 3},
    {{{{"paop", 18, false}}}, 1},
    {{{{"co", 20, true}}}, 1},
    {{{{"rr", 24, false}}}, 1},
    {{{{"tv", 26, false}}}, 1},
    {{{{"pip", 28, false}}}, 1},
    {{{{"eep", 30, false}}}, 1},
    {{{{"spo2", 32, false}}}, 1},
    {{{{"fio2", 34, false}}}, 1},
    {{{{"agin", 36, true}}}, 1},
    {{{{"aget", 40, true}}}, 1},
    {{{{"etco2", 44, true}}}, 1},
    {{{{"ph", 49, true}}}, 1},
    {{{{"pco2", 53, false}}}, 1},
    {{{{"po2", 55, false}}}, 1},
    {{{{"glucose", 57, false}}}, 1},
    {{{{"temp", 63, true}}}, 1},
}};

}  // namespace

void WriteVitalsCsv(const recording::RecorderBody& body, const SignSet& signs,
                    platform::ByteSink& sink) {
  std::vector<CsvColumn> columns;
  for (std::size_t i = 0; i < kSignCount; ++i)
    if (signs[i])
      columns.insert(
          columns.end(), kSignColumns[i].columns.begin(),
          kSignColumns[i].columns.begin() + static_cast<std::ptrdiff_t>(kSignColumns[i].count));
  Rows rows(sink);
  Text& out = rows.text();
  out.Append("time_s,clock");
  for (const CsvColumn& c : columns) {
    out.Append(',');
    out.Append(c.name);
  }
  rows.EndRow();
  body.ForEachSample([&](const recording::VitalSignSample& sample) {
    out.Integer(sample.Time(), 0);
    out.Append(',');
    AppendClock(out, sample.Time());
    for (const CsvColumn& c : columns) {
      out.Append(',');
      if (c.real)
        AppendReal(out, sample.Real(c.offset));
      else
        out.Integer(sample.Integer(c.offset), 0);
    }
    rows.EndRow();
  });
}

std::string_view CsvUnit(int drug) {
  return Trimmed(recording::DrugTable(drug).unit);
}

void WriteDrugCsv(const recording::DrugIndex& index, const recording::DrugSeries& series, int drug,
                  platform::ByteSink& sink) {
  Rows rows(sink);
  Text& out = rows.text();
  out.Append("time_s,time_min,plasma,effect,unit");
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
    out.Append(',');
    AppendReal(out, seconds / 60.0);
    out.Append(',');
    concentration(series.At(k).plasma);
    out.Append(',');
    concentration(series.At(k).effect);
    out.Append(',');
    AppendCsvField(out, unit);
    rows.EndRow();
  }
}

void WriteEventsCsv(const recording::RecorderBody& body, platform::ByteSink& sink) {
  Rows rows(sink);
  Text& out = rows.text();
  out.Append("time_s,clock,type,subtype,text");
  rows.EndRow();
  Text text;
  body.ForEachEvent([&](const recording::Event& e) {
    if (e.sampleBefore != recording::kNoSample) {
      const std::uint16_t t = body.Sample(e.sampleBefore).Time();
      out.Integer(t, 0);
      out.Append(',');
      AppendClock(out, t);
    } else {
      out.Append(',');
    }
    out.Append(',');
    out.Integer(e.type, 0);
    out.Append(',');
    out.Integer(e.subtype, 0);
    out.Append(',');
    text.Clear();
    AppendCp437AsUtf8(text, e.text);
    AppendCsvField(out, text.View());
    rows.EndRow();
  });
}

void WriteEventsText(const recording::RecorderBody& body, platform::ByteSink& sink) {
  Rows rows(sink);
  Text& out = rows.text();
  out.Append("time_s  clock     type  subtype  text");
  rows.EndRow();
  const auto right = [&out](long long v, int width) { out.Integer(v, width); };
  body.ForEachEvent([&](const recording::Event& e) {
    if (e.sampleBefore != recording::kNoSample) {
      const std::uint16_t t = body.Sample(e.sampleBefore).Time();
      right(t, 6);
      out.Append("  ");
      AppendClock(out, t);
    } else {
      out.Blanks(16);
    }
    out.Append("  ");
    right(e.type, 4);
    out.Append("  ");
    right(e.subtype, 7);
    out.Append("  ");
    AppendCp437AsUtf8(out, e.text);
    rows.EndRow();
  });
}

}  // namespace rectool
