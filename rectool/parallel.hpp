#pragma once
// Work spread over threads: items taken one at a time from a shared counter, so that a long
// recording does not hold up the others behind it. The threads come from platform's ThreadGroup,
// so that a process kept to one thread does all of it on the calling one.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/alloc.hpp"
#include "platform/threads.hpp"

namespace rectool {

// Every core this process may run on (at least one): a process limited to some of the
// machine's cores (taskset, a container's cpuset) gets no more threads than it has cores. One
// where the process is kept to one thread.
inline unsigned AllCores() {
  if (platform::KeptToOneThread()) return 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// What a caught exception says: "Out of memory!" as the programs put it, an exception's own
// text, or a plain word for anything else that was thrown. The text lives as long as `failure`
// does, and finding it takes no memory.
inline const char* FailureReason(const std::exception_ptr& failure) noexcept {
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

inline std::string FailureText(const std::exception_ptr& failure) {
  return FailureReason(failure);
}

inline bool IsOutOfMemory(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

// Calls job(i) for every i in 0..count-1 on up to `threads` threads (the calling one among them)
// and returns when all are done. `job` must be safe to call from several threads at once.
// Whatever job(i) throws, of any type, goes to failed(i, exception) on the same thread, and the
// work goes on with the next item. A thread that cannot be started (a limit on memory or on
// threads) is simply not there: the others, the calling one at least, do its share. Gives the
// count of items whose failure `failed` could not take either (it threw in turn), so that a
// caller can count them all the same.
template <class Job, class Failed>
std::size_t ForEachInParallel(std::size_t count, unsigned threads, Job job, Failed failed) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> unreported{0};
  const auto work = [&]() noexcept {
    for (std::size_t i = next++; i < count; i = next++) {
      try {
        job(i);
      } catch (...) {
        try {
          failed(i, std::current_exception());
        } catch (...) {
          ++unreported;
        }
      }
    }
  };
  const std::size_t helpers = std::min<std::size_t>(std::max(1u, threads), count) - (count > 0);
  platform::ThreadGroup pool;
  pool.Reserve(helpers);
  for (std::size_t t = 0; t < helpers && pool.Start(work); ++t) {
    // Fewer threads than asked for; those already running and this one take the rest.
  }
  work();
  pool.Join();
  return unreported;
}

// The same for work whose failure ends the whole: the first exception thrown is thrown again
// once every item has been tried.
template <class Job>
void ForEachInParallel(std::size_t count, unsigned threads, Job job) {
  std::mutex mutex;
  std::exception_ptr first;
  const std::size_t unreported =
      ForEachInParallel(count, threads, job, [&](std::size_t, const std::exception_ptr& failure) {
        const std::lock_guard lock(mutex);
        if (!first) first = failure;
      });
  if (first) std::rethrow_exception(first);
  if (unreported != 0) throw std::bad_alloc();
}

// Room for what the workers hold at one time, in bytes. Each takes its share before it starts
// and gives it back when done; a share waits until it fits beside those held, or until nothing
// else is held, so that a share larger than the whole room still goes, alone. Shares are granted
// in the order asked, so that a large one is not passed over for ever by small ones.
class MemoryBudget {
 public:
  explicit MemoryBudget(std::uint64_t bytes) : limit_(bytes) {}

  void Take(std::uint64_t bytes) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = nextTicket_++;
    changed_.wait(lock, [&] {
      return serving_ == ticket && (held_ == 0 || bytes <= limit_ - std::min(held_, limit_));
    });
    held_ += bytes;
    ++serving_;
    changed_.notify_all();
  }
  void Give(std::uint64_t bytes) {
    {
      const std::lock_guard lock(mutex_);
      held_ -= std::min(bytes, held_);
    }
    changed_.notify_all();
  }
  std::uint64_t Waiting() {  // shares asked for and not yet granted
    const std::lock_guard lock(mutex_);
    return nextTicket_ - serving_;
  }

 private:
  const std::uint64_t limit_;
  std::uint64_t held_ = 0;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// No more threads than shares of `share` bytes that fit `room` at once: more would only wait
// for their share, each holding its stack meanwhile, and the stacks of finished threads stay
// mapped for the next ones, which under a limit on the address space leaves a recording done
// alone at the end too little.
inline unsigned ThreadsWithin(unsigned threads, std::uint64_t room, std::uint64_t share) {
  constexpr std::uint64_t kStack = std::uint64_t{8} << 20;
  return static_cast<unsigned>(std::clamp<std::uint64_t>(room / (share + kStack), 1, threads));
}

// A share of a MemoryBudget held for as long as this lives, given back however the work ends.
class BudgetShare {
 public:
  BudgetShare(MemoryBudget& budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {
    budget_.Take(bytes_);
  }
  ~BudgetShare() { budget_.Give(bytes_); }
  BudgetShare(const BudgetShare&) = delete;
  BudgetShare& operator=(const BudgetShare&) = delete;

 private:
  MemoryBudget& budget_;
  const std::uint64_t bytes_;
};

// The room export gives the recordings it reads by default: a quarter of the machine's memory,
// at most 1 GiB, and under a limit on the address space at most half of what is left of it, the
// rest for the threads' stacks and what the heap cannot give back.
inline std::uint64_t DefaultMemoryBudget() {
  constexpr std::uint64_t kMost = std::uint64_t{1} << 30;
  const std::uint64_t most = std::min(kMost, platform::AddressSpaceLeft() / 2);
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return most;
  return std::min(most,
                  static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 4);
}

}  // namespace rectool
