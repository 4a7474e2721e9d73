#include "vsexport/node_store.hpp"

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define VSEXPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VSEXPORT_ASAN 1
#endif
#endif
#ifdef VSEXPORT_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace vsexport::nodestore {
namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kBlockSize = 64 * 1024;

constexpr std::size_t RoundUp(std::size_t n) {
  return (n + kAlign - 1) / kAlign * kAlign;
}

struct Block {
  Block* next;
};
constexpr std::size_t kHeader = RoundUp(sizeof(Block));

Block* blocks = nullptr;
std::byte* next = nullptr;
std::byte* end = nullptr;
std::size_t taken = 0;  // pieces given out and not yet given back
std::size_t held = 0;

// Under the address sanitizer the room not given out, or given back, cannot be touched, so that
// a node used after it was freed is caught as it would be from the heap.
void Seal(void* p, std::size_t size) {
#ifdef VSEXPORT_ASAN
  ASAN_POISON_MEMORY_REGION(p, size);
#else
  (void)p, (void)size;
#endif
}

void Open(void* p, std::size_t size) {
#ifdef VSEXPORT_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, size);
#else
  (void)p, (void)size;
#endif
}

bool NewBlock() {
  void* raw = ::operator new(kBlockSize, std::nothrow);
  if (raw == nullptr) return false;
  blocks = new (raw) Block{blocks};
  next = static_cast<std::byte*>(raw) + kHeader;
  end = static_cast<std::byte*>(raw) + kBlockSize;
  held += kBlockSize;
  Seal(next, static_cast<std::size_t>(end - next));
  return true;
}

void FreeBlocks() {
  while (blocks != nullptr) {
    Block* b = blocks;
    Open(b, kBlockSize);
    blocks = b->next;
    ::operator delete(b);
  }
  next = end = nullptr;
  held = 0;
}

}  // namespace

void* Take(std::size_t size) noexcept {
  const std::size_t rounded = RoundUp(size == 0 ? 1 : size);
  if (rounded > kBlockSize - kHeader) return nullptr;
  if (static_cast<std::size_t>(end - next) < rounded && !NewBlock()) return nullptr;
  void* p = next;
  next += rounded;
  ++taken;
  Open(p, rounded);
  return p;
}

void Give(void* p, std::size_t size) noexcept {
  if (p == nullptr) return;
  Seal(p, RoundUp(size == 0 ? 1 : size));
  if (--taken == 0) FreeBlocks();
}

std::size_t BlockBytes() noexcept {
  return held;
}

}  // namespace vsexport::nodestore
