#pragma once
// A drug data file in memory, read as the loaded recording's, with one drug's series held: the
// state the plot and the table work from.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.hpp"

namespace testsupport {

class HeldSeries {
 public:
  // Clears the drug index, reads a file of one series for `drug` and loads that series.
  // Gives whether the load succeeded.
  bool Hold(int drug, std::int32_t length, std::int32_t start,
            const std::vector<std::pair<float, float>>& series);

 private:
  std::string image_;
  platform::ByteFile file_;
};

}  // namespace testsupport
