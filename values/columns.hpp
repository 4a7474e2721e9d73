#pragma once
// A table of values as columns of numbers and texts, each with its name and unit: what the
// commands compute, before any of it becomes text. Writers of CSV, JSON, HTML, EDF and the
// Python module all take their numbers from here.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace values {

// A stored single stays a single, so that its shortest text and its bits are the recording's.
using Reals32 = std::vector<float>;
using Reals = std::vector<double>;
using Integers = std::vector<std::int64_t>;
using Texts = std::vector<std::optional<std::string>>;  // nothing: missing

struct Column {
  std::string name;  // the CSV column's name
  std::string unit;  // empty when it has none
  using Cells = std::variant<Reals32, Reals, Integers, Texts>;
  Cells cells;

  std::size_t Size() const {
    return std::visit([](const auto& v) { return v.size(); }, cells);
  }
};

// Columns of one length.
struct Table {
  std::vector<Column> columns;

  std::size_t Rows() const { return columns.empty() ? 0 : columns.front().Size(); }
};

}  // namespace values
