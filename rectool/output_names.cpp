#include "rectool/output_names.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>

#include "recording/number_text.hpp"

namespace rectool {
namespace {

char FoldedChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), FoldedChar);
  return folded;
}

}  // namespace

std::string PlainStem(const std::string& fileName) {
  constexpr std::string_view kSuffix = ".dat";
  if (fileName.size() <= kSuffix.size() ||
      Folded(std::string_view(fileName).substr(fileName.size() - kSuffix.size())) != kSuffix)
    return fileName;
  return fileName.substr(0, fileName.size() - kSuffix.size());
}

std::vector<std::string> OutputStems(const std::vector<std::string>& fileNames) {
  std::vector<std::string> stems;
  stems.reserve(fileNames.size());
  // The recordings of each folded stem, by their place in `fileNames`; the map keeps the groups
  // in a fixed order, so that which clash is numbered first never depends on the listing.
  std::map<std::string, std::vector<std::size_t>> groups;
  std::set<std::string> taken;  // folded
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    stems.push_back(PlainStem(fileNames[i]));
    std::string folded = Folded(stems.back());
    groups[folded].push_back(i);
    taken.insert(std::move(folded));
  }
  for (auto& [folded, members] : groups) {
    if (members.size() < 2) continue;
    std::sort(members.begin(), members.end(),
              [&](std::size_t a, std::size_t b) { return fileNames[a] < fileNames[b]; });
    long long n = 0;
    for (std::size_t member : members) {
      std::string stem;
      do {
        recording::Text number;
        number.Integer(++n, 0);
        stem = stems[member] + "~" + number.String();
      } while (!taken.insert(Folded(stem)).second);
      stems[member] = std::move(stem);
    }
  }
  return stems;
}

}  // namespace rectool
