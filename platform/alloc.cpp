#include "platform/alloc.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <limits>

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

std::uint64_t AddressSpaceLeft() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::numeric_limits<std::uint64_t>::max();
  // The first figure of /proc/self/statm: the pages of address space taken now.
  unsigned long long pages = 0;
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char text[32] = {};
    if (::read(fd, text, sizeof text - 1) > 0) pages = std::strtoull(text, nullptr, 10);
    ::close(fd);
  }
  const std::uint64_t used = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
  return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace platform
