#include "platform/alloc.hpp"

namespace platform {
namespace {
long calls = 0;
long failFrom = 0;
}  // namespace

bool AllocationAllowed() {
  ++calls;
  return failFrom == 0 || calls < failFrom;
}

void FailAllocationsFrom(long n) {
  calls = 0;
  failFrom = n;
}

}  // namespace platform
