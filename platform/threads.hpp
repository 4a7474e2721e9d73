#pragma once
// The one place threads are started, caught and joined. Each user of threads starts them
// through a ThreadGroup and does the work itself when none can be had, so that a process may be
// kept to its one thread (for a sanitizer's run, a test, a user who wants it) with nothing but
// KeepToOneThread: no thread is started at all then, and the work is done where it was asked.
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// From now on no ThreadGroup starts a thread, or again does with false. For the whole process.
void KeepToOneThread(bool one = true) noexcept;
bool KeptToOneThread() noexcept;

// Keeps the process to one thread while it lives where `one` says so, and then leaves it as it
// was: for one command run among others in the same process.
class OneThreadScope {
 public:
  explicit OneThreadScope(bool one) noexcept : before_(KeptToOneThread()) {
    if (one) KeepToOneThread();
  }
  ~OneThreadScope() { KeepToOneThread(before_); }
  OneThreadScope(const OneThreadScope&) = delete;
  OneThreadScope& operator=(const OneThreadScope&) = delete;

 private:
  const bool before_;
};

// Threads started for one piece of work, all joined by the time it ends.
class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup() { Join(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // Room for `threads` threads, so that starting them takes no more memory for the group.
  void Reserve(std::size_t threads) noexcept {
    try {
      threads_.reserve(threads);
    } catch (...) {
      // Each Start asks for its room in turn.
    }
  }

  // Runs body() on a thread of its own. False, and nothing started, when the process is kept to
  // one thread or no thread is to be had (a limit on memory or on threads): the caller then
  // does the work itself. What body lets out is caught on its thread and kept for Failure().
  template <class Body>
  bool Start(Body body) noexcept {
    if (KeptToOneThread()) return false;
    try {
      threads_.emplace_back([this, body = std::move(body)]() mutable noexcept {
        try {
          body();
        } catch (...) {
          Keep(std::current_exception());
        }
      });
      return true;
    } catch (...) {
      return false;
    }
  }

  std::size_t Size() const noexcept { return threads_.size(); }

  // Waits for every thread started; the group may start more afterwards.
  void Join() noexcept {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

  // The first thing a body let out, once joined; null when none did.
  std::exception_ptr Failure() noexcept {
    const std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  void Keep(std::exception_ptr failure) noexcept {
    const std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(failure);
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::exception_ptr failure_;
};

}  // namespace platform
