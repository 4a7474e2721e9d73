#pragma once
// Work spread over threads: items taken one at a time from a shared counter, so that a long
// recording does not hold up the others behind it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace rectool {

// Every core the machine offers (at least one).
inline unsigned AllCores() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// Calls job(i) for every i in 0..count-1 on up to `threads` threads (the calling one among them)
// and returns when all are done. `job` must be safe to call from several threads at once.
template <class Job>
void ForEachInParallel(std::size_t count, unsigned threads, Job job) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) job(i);
  };
  const std::size_t helpers = std::min<std::size_t>(std::max(1u, threads), count) - (count > 0);
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

}  // namespace rectool
