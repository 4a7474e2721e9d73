#pragma once
// The known name nearest to one mistyped: what a message offers for an unknown sign, drug or
// recording.
#include <cstddef>
#include <string_view>
#include <vector>

namespace recording {

// The number of single-character insertions, deletions and substitutions between the two,
// ASCII case aside.
std::size_t EditDistance(std::string_view a, std::string_view b);

// Of `candidates`, the first at the least edit distance from `name`; empty when there are none.
std::string_view NearestName(std::string_view name,
                             const std::vector<std::string_view>& candidates);

}  // namespace recording
