#pragma once
// Work spread over threads: items taken one at a time from a shared counter, so that a long
// recording does not hold up the others behind it.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace rectool {

// Every core the machine offers (at least one).
inline unsigned AllCores() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// What a caught exception says: "Out of memory!" as the programs put it, an exception's own
// text, or a plain word for anything else that was thrown.
inline std::string FailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "Out of memory!";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unexpected failure";
  }
}

// Calls job(i) for every i in 0..count-1 on up to `threads` threads (the calling one among them)
// and returns when all are done. `job` must be safe to call from several threads at once.
// Whatever job(i) throws, of any type, goes to failed(i, exception) on the same thread, and the
// work goes on with the next item. A thread that cannot be started (a limit on memory or on
// threads) is simply not there: the others, the calling one at least, do its share.
template <class Job, class Failed>
void ForEachInParallel(std::size_t count, unsigned threads, Job job, Failed failed) {
  std::atomic<std::size_t> next{0};
  const auto work = [&]() noexcept {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        job(i);
      } catch (...) {
        try {
          failed(i, std::current_exception());
        } catch (...) {
          // Nothing is left to report it with; the item stays failed all the same.
        }
      }
    }
  };
  const std::size_t helpers = std::min<std::size_t>(std::max(1u, threads), count) - (count > 0);
  std::vector<std::thread> pool;
  try {
    pool.reserve(helpers);
    for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  } catch (...) {
    // Fewer threads than asked for; those already running and this one take the rest.
  }
  work();
  for (std::thread& t : pool) t.join();
}

// The same for work whose failure ends the whole: the first exception thrown is thrown again
// once every item has been tried.
template <class Job>
void ForEachInParallel(std::size_t count, unsigned threads, Job job) {
  std::mutex mutex;
  std::exception_ptr first;
  ForEachInParallel(count, threads, job, [&](std::size_t, const std::exception_ptr& failure) {
    const std::lock_guard lock(mutex);
    if (!first) first = failure;
  });
  if (first) std::rethrow_exception(first);
}

}  // namespace rectool
