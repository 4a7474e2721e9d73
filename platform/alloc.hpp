#pragma once
// The one allocation helper for the requests that may fail: it gives nothing instead of ending
// the program. Tests can make every call from the n-th on fail.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace platform {

bool AllocationAllowed();          // counts the call; false once the failure point is reached
void FailAllocationsFrom(long n);  // 1 = the next call fails; 0 = never fail

// From now on up to `bytes` of freed memory at the top of each heap stays with the process for
// the next allocations, rather than going back to the system to be faulted in page by page
// when the next piece of work takes it again.
void KeepFreedMemory(std::size_t bytes);

// The address space this process may still take under its limit (ulimit -v, as clusters and
// shared servers set it); the most there is without one.
std::uint64_t AddressSpaceLeft();

template <class T, class... Args>
T* Allocate(Args&&... args) {
  if (!AllocationAllowed()) return nullptr;
  return new (std::nothrow) T(std::forward<Args>(args)...);
}

template <class T>
T* AllocateArray(std::size_t count) {
  if (!AllocationAllowed()) return nullptr;
  return new (std::nothrow) T[count]{};
}

// The same without clearing the room first, for large blocks that are written before they are
// read.
template <class T>
T* AllocateArrayForOverwrite(std::size_t count) {
  if (!AllocationAllowed()) return nullptr;
  return new (std::nothrow) T[count];
}

}  // namespace platform
