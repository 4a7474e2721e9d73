#include "rectool/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Shares taken on many threads at once: what is held never passes the room, except for a share
// larger than the room, which is then held alone; every share is granted in the end.
TEST(MemoryBudget, HeldSharesStayWithinTheRoomAndALargeOneGoesAlone) {
  constexpr std::uint64_t kRoom = 100;
  const std::vector<std::uint64_t> shares = {30, 30, 30, 150, 30, 60, 10, 100, 40, 1, 250, 20};
  rectool::MemoryBudget budget(kRoom);
  std::mutex mutex;
  std::uint64_t held = 0;
  std::size_t holders = 0;
  bool overrun = false;
  std::atomic<std::size_t> granted{0};
  rectool::ForEachInParallel(shares.size() * 20, 8, [&](std::size_t i) {
    const std::uint64_t share = shares[i % shares.size()];
    budget.Take(share);
    {
      const std::lock_guard lock(mutex);
      held += share;
      ++holders;
      if (held > kRoom && holders > 1) overrun = true;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    {
      const std::lock_guard lock(mutex);
      held -= share;
      --holders;
    }
    budget.Give(share);
    ++granted;
  });
  EXPECT_FALSE(overrun);
  EXPECT_EQ(granted, shares.size() * 20);
}

// A large share waiting for the room is not passed by the small ones asked for after it.
TEST(MemoryBudget, SharesAreGrantedInTheOrderAsked) {
  rectool::MemoryBudget budget(100);
  budget.Take(60);
  std::atomic<bool> largeGranted{false}, smallGranted{false};
  std::thread large([&] {
    budget.Take(80);
    largeGranted = true;
  });
  while (budget.Waiting() < 1) std::this_thread::yield();
  std::thread small([&] {
    budget.Take(10);  // would fit beside the 60 held
    smallGranted = true;
  });
  while (budget.Waiting() < 2) std::this_thread::yield();
  EXPECT_FALSE(largeGranted);
  EXPECT_FALSE(smallGranted);
  budget.Give(60);
  large.join();
  small.join();
  EXPECT_TRUE(largeGranted);
  EXPECT_TRUE(smallGranted);  // 80 + 10 fit in the room together
}

}  // namespace
