#include "platform/threads.hpp"

#include <atomic>

namespace platform {
namespace {

// Read by every thread that starts others, set by the command before it starts any.
std::atomic<bool> oneThread{false};

}  // namespace

void KeepToOneThread(bool one) noexcept {
  oneThread.store(one, std::memory_order_relaxed);
}

bool KeptToOneThread() noexcept {
  return oneThread.load(std::memory_order_relaxed);
}

}  // namespace platform
