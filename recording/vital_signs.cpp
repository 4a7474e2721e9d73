#include "recording/vital_signs.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "recording/nearest_name.hpp"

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
  std::vector<std::string_view> names;
  for (const VitalSignFacts& f : kVitalSigns) {
    names.push_back(f.key);
    for (std::size_t k = 0; k < f.ColumnCount(); ++k) names.push_back(f.columns[k]);
  }
  return NearestName(name, names);
}

}  // namespace recording
