#pragma once
// rectool run in the test's process, as from a shell: what it says and the code it ends with.
#include <sstream>
#include <string>
#include <vector>

#include "rectool/rectool.hpp"

namespace testsupport {

struct RectoolResult {
  int code;
  std::string out;
  std::string err;
};

// `args` without the program's name.
inline RectoolResult RunRectool(std::vector<std::string> args) {
  args.insert(args.begin(), "rectool");
  std::ostringstream out, err;
  const int code = rectool::Run(args, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace testsupport
