/*
 * Finds vital signs by a typed name, either exactly but for case or by the smallest edit distance.
 * Both searches walk kVitalSigns in order, trying a sign's key before its CSV columns.
 */
#include "recording/vital_signs.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace recording {
namespace {

// Each entry stands at the place its sign names, so that a sign and its facts are one index.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kVitalSigns.size(); ++i)
    if (static_cast<std::size_t>(kVitalSigns[i].sign) != i) return false;
  return true;
}
// Facts() indexes the table by enum value, so a misplaced row must stop the build.
static_assert(InOrder());

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // Only a is lowered: b must already be lower case, as the table's names are. The size test keeps
  // std::equal from running past b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == y; });
}

// The number of single-character insertions, deletions and substitutions between the two, case
// aside.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row is reused: after pass i, row[j] is the distance from a's first i characters to b's
  // first j. For "hx" and "hr" it goes 0 1 2, 1 0 1, 2 1 1, giving 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::optional<VitalSign> FindVitalSign(std::string_view name) {
  for (const VitalSignFacts& f : kVitalSigns) {
    if (SameIgnoringCase(name, f.key)) return f.sign;
    // Unused column slots are empty and would match an empty name.
    for (std::size_t k = 0; k < f.ColumnCount(); ++k)
      if (SameIgnoringCase(name, f.columns[k])) return f.sign;
  }
  return std::nullopt;
}

std::string_view NearestVitalSignName(std::string_view name) {
  std::string_view nearest = kVitalSigns.front().key;
  std::size_t best = EditDistance(name, nearest);
  for (const VitalSignFacts& f : kVitalSigns) {
    const auto consider = [&](std::string_view candidate) {
      const std::size_t d = EditDistance(name, candidate);
      // Strictly less, so the earliest candidate wins a tie.
      if (d < best) {
        best = d;
        nearest = candidate;
      }
    };
    consider(f.key);
    for (std::size_t k = 0; k < f.ColumnCount(); ++k) consider(f.columns[k]);
  }
  return nearest;
}

}  // namespace recording
