#include "platform/alloc.hpp"

#include <atomic>

namespace platform {
namespace {
// Atomic because the recording library allocates from several threads at once.
std::atomic<long> calls = 0;
std::atomic<long> failFrom = 0;
}  // namespace

bool AllocationAllowed() {
  const long call = ++calls;
  const long from = failFrom;
  return from == 0 || call < from;
}

void FailAllocationsFrom(long n) {
  calls = 0;
  failFrom = n;
}

}  // namespace platform
