#include "platform/alloc.hpp"

#include <malloc.h>

#include <atomic>
#include <climits>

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

void KeepFreedMemory(std::size_t bytes) {
  const int kept = static_cast<int>(bytes < INT_MAX / 2 ? bytes : INT_MAX / 2);
  // Blocks up to that size come from the heaps too, so that they are among what is kept, and
  // a heap gives back only what stands above twice that.
  mallopt(M_MMAP_THRESHOLD, kept);
  mallopt(M_TRIM_THRESHOLD, 2 * kept);
  mallopt(M_TOP_PAD, kept);
}

}  // namespace platform
