#include "rectool/facts.hpp"

#include <memory>
#include <string>
#include <vector>

#include "recording/drug_file.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/text.hpp"

namespace rectool {
namespace {

// A sign's CSV columns, joined by `between`.
std::string ColumnsOf(const recording::VitalSignFacts& f, std::string_view between) {
  std::string columns;
  for (std::size_t k = 0; k < f.ColumnCount(); ++k) {
    if (k != 0) columns += between;
    columns += f.columns[k];
  }
  return columns;
}

void AppendSignsCsv(Text& text) {
  text.Append("key,columns,unit,label\n");
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    AppendCsvField(text, f.key);
    text.Append(',');
    AppendCsvField(text, ColumnsOf(f, ";"));
    text.Append(',');
    AppendCsvField(text, f.unit);
    text.Append(',');
    AppendCsvField(text, f.label);
    text.Append('\n');
  }
}

void AppendSignsJson(Text& text) {
  text.Append("[\n");
  for (const recording::VitalSignFacts& f : recording::kVitalSigns) {
    text.Append("  {\"key\": ");
    AppendJsonString(text, f.key);
    text.Append(", \"columns\": [");
    for (std::size_t k = 0; k < f.ColumnCount(); ++k) {
      if (k != 0) text.Append(", ");
      AppendJsonString(text, f.columns[k]);
    }
    text.Append("], \"unit\": ");
    AppendJsonString(text, f.unit);
    text.Append(", \"label\": ");
    AppendJsonString(text, f.label);
    text.Append(&f == &recording::kVitalSigns.back() ? "}\n" : "},\n");
  }
  text.Append("]\n");
}

void AppendSignLines(Text& text) {
  std::string lines;
  const auto line = [&lines](std::string_view key, std::string_view columns, std::string_view unit,
                             std::string_view label) {
    std::string l;
    AppendPadded(l, key, 9);
    AppendPadded(l, columns, 28);
    AppendPadded(l, unit, 7);
    l += label;
    lines += l;
    lines += '\n';
  };
  line("key", "columns", "unit", "label");
  for (const recording::VitalSignFacts& f : recording::kVitalSigns)
    line(f.key, ColumnsOf(f, " "), f.unit, f.label);
  text.Append(lines);
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(text);
}

std::string Joined(const std::vector<std::string>& items, std::string_view between) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += between;
    out += item;
  }
  return out;
}

void AppendCsv(Text& text, const std::vector<DrugFacts>& rows) {
  text.Append("number,key,name,group,unit,columns\n");
  for (const DrugFacts& r : rows) {
    text.Append(std::to_string(r.number));
    for (const std::string_view field :
         {std::string_view(r.key), std::string_view(r.name), r.group, std::string_view(r.unit)}) {
      text.Append(',');
      AppendCsvField(text, field);
    }
    text.Append(',');
    AppendCsvField(text, Joined(r.columns, ";"));
    text.Append('\n');
  }
}

void AppendJson(Text& text, const std::vector<DrugFacts>& rows) {
  text.Append("[\n");
  for (const DrugFacts& r : rows) {
    text.Append("  {\"number\": ");
    text.Append(std::to_string(r.number));
    text.Append(", \"key\": ");
    AppendJsonString(text, r.key);
    text.Append(", \"name\": ");
    AppendJsonString(text, r.name);
    text.Append(", \"group\": ");
    AppendJsonString(text, r.group);
    text.Append(", \"unit\": ");
    AppendJsonString(text, r.unit);
    text.Append(", \"columns\": [");
    for (std::size_t k = 0; k < r.columns.size(); ++k) {
      if (k != 0) text.Append(", ");
      AppendJsonString(text, r.columns[k]);
    }
    text.Append(&r == &rows.back() ? "]}\n" : "]},\n");
  }
  text.Append("]\n");
}

void AppendLines(Text& text, const std::vector<DrugFacts>& rows) {
  std::string lines;
  const auto line = [&lines](std::string_view number, std::string_view key, std::string_view name,
                             std::string_view group, std::string_view unit,
                             std::string_view columns) {
    std::string l;
    AppendPadded(l, number, 8);
    AppendPadded(l, key, 15);
    AppendPadded(l, name, 16);
    AppendPadded(l, group, 15);
    AppendPadded(l, unit, 9);
    l += columns;
    lines += l;
    lines += '\n';
  };
  line("number", "key", "name", "group", "unit", "columns");
  for (const DrugFacts& r : rows)
    line(std::to_string(r.number), r.key, r.name, r.group, r.unit, Joined(r.columns, " "));
  text.Append(lines);
}

}  // namespace

std::vector<DrugFacts> DrugList() {
  std::vector<DrugFacts> rows;
  for (int drug = recording::kFirstDrug; drug <= recording::kLastDrug; ++drug) {
    const recording::DrugInfo& info = recording::DrugTable(drug);
    const std::string key = DrugKey(drug);
    rows.push_back({drug,
                    key,
                    Trimmed(info.name),
                    recording::IsInhaled(drug) ? "inhaled agent" : "intravenous",
                    Trimmed(info.unit),
                    {key + "_plasma", key + "_effect"}});
  }
  return rows;
}

int RunSigns(const SignsOptions& o, Messages& messages) {
  Text text;
  if (o.format == Format::Csv)
    AppendSignsCsv(text);
  else if (o.format == Format::Json)
    AppendSignsJson(text);
  else
    AppendSignLines(text);
  return WriteOutputBytes(o.output, messages, text.View()) ? 0 : 1;
}

Check AddNamesCommand(CLI::App& command, NamesOptions& o) {
  const auto format = std::make_shared<std::string>();
  AddFormat(command, *format, {"text", "csv", "json"});
  AddOutput(command, o);
  return [&o, format] {
    o.format = FormatNamed(*format);
    return std::string();
  };
}

int RunDrugs(const DrugsOptions& o, Messages& messages) {
  const std::vector<DrugFacts> rows = DrugList();
  Text text;
  if (o.format == Format::Csv)
    AppendCsv(text, rows);
  else if (o.format == Format::Json)
    AppendJson(text, rows);
  else
    AppendLines(text, rows);
  return WriteOutputBytes(o.output, messages, text.View()) ? 0 : 1;
}

}  // namespace rectool
