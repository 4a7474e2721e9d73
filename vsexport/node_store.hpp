#pragma once
// Where the timeline's nodes and event texts live. An export makes a node for every record of a
// recording, hundreds of thousands of them, and frees them all within moments of each other;
// taking them from large blocks and handing the blocks back once the last node is gone costs a
// fraction of what the general heap does. Each node is still asked for on its own and may be
// refused, exactly as from the heap.
#include <cstddef>
#include <new>

namespace vsexport::nodestore {

// Room for `size` bytes, aligned for any node; nothing when no block can be had.
void* Take(std::size_t size) noexcept;
// Gives back what Take gave for `size` bytes. When nothing taken is left, every block goes back
// to the heap.
void Give(void* p, std::size_t size) noexcept;
// Bytes held in blocks now, for tests.
std::size_t BlockBytes() noexcept;

// For the standard containers (the event texts).
template <class T>
struct Allocator {
  using value_type = T;
  Allocator() = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    void* p = Take(n * sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) noexcept { Give(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const Allocator<U>&) const noexcept {
    return true;
  }
};

// Mixed into a node type, so that platform::Allocate takes it from the store.
struct StoredNode {
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Take(size); }
  static void operator delete(void* p, std::size_t size) noexcept { Give(p, size); }
  static void* operator new(std::size_t) = delete;
};

}  // namespace vsexport::nodestore
