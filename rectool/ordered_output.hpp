#pragma once
// Output made on several threads and written in its own order. Whatever throws, a maker or the
// sink, every thread that waits is woken and every call ends: a failure ends the output, never
// the process, and never leaves a thread waiting for a piece that will not come.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/output_file.hpp"
#include "platform/threads.hpp"
#include "rectool/parallel.hpp"
#include "rectool/text.hpp"

namespace rectool {

// Hands the items' pieces (a recording's rows) to the sink in the items' order, whatever order
// they are made in. An item may start only once the one before it has, and while fewer than
// `window` before it are unwritten; one that is not next keeps up to `hold` bytes and then waits
// with them until it is: so memory holds only the items in flight, each at most about that.
//
// A maker that fails calls Stop: the items not at the head give up what they hold (their makers
// get Stopped from Put), nothing new starts, and the head may finish. What the head had written
// stays counted, so that after Resume the items from Head() on can be made again one at a time,
// the head's stream picking up after the bytes already written. A sink that throws stops the
// output for good: Broken() then, and SinkFailure() holds what it threw.
class OrderedOutput {
 public:
  // Thrown to a maker whose item is no longer wanted: the output stopped.
  struct Stopped {};

  OrderedOutput(platform::ByteSink& sink, std::size_t window, std::size_t piece, std::size_t hold)
      : sink_(sink), window_(std::max<std::size_t>(window, 1)), piece_(piece), hold_(hold) {}

  // Waits for item i's turn to start, then calls take() before the next item may start, so that
  // what the items take (shares of memory) is taken in their order and a later one never holds
  // what an earlier one waits for. False when the output stopped: i is not to be made.
  template <class Take>
  bool Start(std::size_t i, Take take) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopped_ || (i == started_ && i < head_ + window_); });
      if (stopped_) return false;
    }
    try {
      take();
    } catch (...) {
      Stop();
      throw;
    }
    const std::lock_guard lock(mutex_);
    ++started_;
    changed_.notify_all();
    return !stopped_;
  }

  // Hands on item i's piece; `last` with its final one. Clears `piece` once it is taken, and
  // gives the size at which to hand it on next. Throws Stopped when i is no longer wanted, and
  // what the sink throws.
  std::size_t Put(std::size_t i, Text& piece, bool last) {
    std::unique_lock lock(mutex_);
    if (i != head_) {
      if (stopped_) throw Stopped{};
      if (last) {
        // Kept whole until its turn; the maker goes on in room given back by one written.
        Text kept;
        if (!spare_.empty()) {
          kept = std::move(spare_.back());
          spare_.pop_back();
        }
        kept.Clear();
        std::swap(kept, piece);
        done_.emplace(i, std::move(kept));
        return piece_;
      }
      // One not next keeps its rows until it has a good deal of them, so that the items are
      // made side by side.
      if (piece.Size() < hold_) return hold_;
      changed_.wait(lock, [&] { return stopped_ || i == head_; });
      if (i != head_) throw Stopped{};
    }
    // Only the item at the head writes, so the write needs no lock.
    lock.unlock();
    WriteHead(piece.View());
    piece.Clear();
    if (!last) return piece_;
    lock.lock();
    ++head_;
    headBytes_ = 0;
    // Items after this one that are already done go out now.
    for (auto next = done_.find(head_); next != done_.end(); next = done_.find(head_)) {
      Text text = std::move(next->second);
      done_.erase(next);
      lock.unlock();
      WriteHead(text.View());
      lock.lock();
      try {
        spare_.push_back(std::move(text));
      } catch (...) {
        // Its room is simply not kept for the next one.
      }
      ++head_;
      headBytes_ = 0;
    }
    changed_.notify_all();
    return piece_;
  }

  // Ends the parallel making: every waiter wakes, what is held is given up.
  void Stop() noexcept {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    done_.clear();
    changed_.notify_all();
  }
  // Once no maker is left after a Stop: the items from Head() on may be made again, in order,
  // and the bytes of the head's stream already written are skipped. False when the sink broke.
  bool Resume() noexcept {
    const std::lock_guard lock(mutex_);
    if (broken_) return false;
    stopped_ = false;
    done_.clear();
    started_ = head_;
    skip_ = headBytes_;
    return true;
  }
  // The first item not written whole.
  std::size_t Head() {
    const std::lock_guard lock(mutex_);
    return head_;
  }
  bool Broken() {
    const std::lock_guard lock(mutex_);
    return broken_;
  }
  std::exception_ptr SinkFailure() {
    const std::lock_guard lock(mutex_);
    return sinkFailure_;
  }

 private:
  // Called by the head's maker alone, with no lock held.
  void WriteHead(std::string_view bytes) {
    const std::size_t skipped = std::min<std::uint64_t>(skip_, bytes.size());
    skip_ -= skipped;
    bytes.remove_prefix(skipped);
    if (bytes.empty() || sink_.Failed()) return;
    try {
      sink_.Write(bytes);
    } catch (...) {
      // How much of the bytes the sink took is not known: nothing after them can follow.
      const std::lock_guard lock(mutex_);
      if (!sinkFailure_) sinkFailure_ = std::current_exception();
      broken_ = stopped_ = true;
      done_.clear();
      changed_.notify_all();
      throw;
    }
    headBytes_ += bytes.size();
  }

  platform::ByteSink& sink_;
  const std::size_t window_, piece_, hold_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t head_ = 0;
  std::size_t started_ = 0;
  std::uint64_t headBytes_ = 0;  // of the head's stream, written
  std::uint64_t skip_ = 0;       // of the head's stream, written before a Resume
  bool stopped_ = false;
  bool broken_ = false;
  std::exception_ptr sinkFailure_;
  std::map<std::size_t, Text> done_;
  std::vector<Text> spare_;  // room of pieces written, for the next ones
};

// Makes items 0..count-1 through make(i), which hands its pieces to `output`, side by side on
// up to `threads` threads, the calling one among them. The first thing a maker throws stops the
// output and is given back once every thread has ended; a maker Stopped by it is not a failure
// of its own. Null when every item was made.
template <class Make>
std::exception_ptr MakeSideBySide(OrderedOutput& output, std::size_t count, unsigned threads,
                                  Make make) {
  std::mutex mutex;
  std::exception_ptr first;
  const auto failed = [&](std::exception_ptr thrown) noexcept {
    {
      const std::lock_guard lock(mutex);
      if (!first) first = std::move(thrown);
    }
    output.Stop();
  };
  ForEachInParallel(
      count, threads,
      [&](std::size_t i) {
        try {
          make(i);
        } catch (const OrderedOutput::Stopped&) {
          // Another item's failure stopped the output.
        }
      },
      [&](std::size_t, const std::exception_ptr& thrown) { failed(thrown); });
  return first;
}

// How MakeInOrder ended.
struct MadeInOrder {
  std::size_t givenUpAt = 0;   // the first item not written whole; the count when all were
  std::exception_ptr failure;  // what made it fail alone, or what the sink threw
  bool sinkFailed = false;     // the sink threw: nothing more could follow
};

// Makes the items side by side as above. An item that fails, most often for want of memory
// while the others hold theirs, stops that: what the others hold is dropped, alone() is called,
// and from the first item not written whole on they are made again one at a time, each taking
// up its stream after the bytes already written. One that fails even then ends the making there.
template <class Make, class Alone>
MadeInOrder MakeInOrder(OrderedOutput& output, std::size_t count, unsigned threads, Make make,
                        Alone alone) {
  MakeSideBySide(output, count, threads, make);
  MadeInOrder result;
  result.givenUpAt = output.Head();
  if (result.givenUpAt >= count) return result;
  alone();
  for (std::size_t i = output.Head(); output.Resume() && i < count; i = output.Head()) {
    try {
      make(i);
    } catch (...) {
      result.failure = std::current_exception();
    }
    if (output.Head() == i || result.failure) break;
  }
  result.givenUpAt = output.Head();
  result.sinkFailed = output.Broken();
  if (result.sinkFailed) result.failure = output.SinkFailure();
  return result;
}

namespace detail {
// The rows of one block, kept until the output takes them.
class BlockSink final : public platform::ByteSink {
 public:
  void Write(std::string_view bytes) override { text.Append(bytes); }
  bool Failed() const override { return false; }
  Text text;
};
}  // namespace detail

// Rows 0..count-1 made by rows(begin, end, sink). On one thread they go straight to `sink`; on
// several, a long output is cut into blocks, each an item of an ordered output that the threads
// make into memory, taking the next block as one is free; a block is handed to `sink` whole by
// the thread that finds it next in order. At most two blocks a thread are held at once. What a
// maker or the sink throws is thrown again once every helper has ended. On 15 cores, 65,535
// patient-like vital-sign rows took 11-27 ms against 34-35 ms on one thread, 100,000 drug rows
// 6-22 ms against 21-24 ms (bench/rectool_bench, BM_WriterCsvAllCores against
// BM_WriterVitalsCsv/0, BM_WriterDrugCsv/11, on a machine busy with other work). Made as one
// ordered output rather than by a pool with a writing thread of its own, the medians of five
// runs were 9.6-10.8 ms against 14.2-16.1 ms for the vital signs, 6.1-13.3 against 10.1-10.3 ms
// for the drug (the same bench, side by side on a busy machine). export, which already runs a
// recording on every core, makes each on one.
template <class MakeRows>
void WriteRows(std::size_t count, unsigned threads, platform::ByteSink& sink, MakeRows rows,
               std::size_t block = 2048) {
  const std::size_t blocks = (count + block - 1) / block;
  if (threads <= 1 || blocks < 2 || platform::KeptToOneThread()) {
    rows(0, count, sink);
    return;
  }
  const auto helpers = static_cast<unsigned>(std::min<std::size_t>(threads, blocks));
  // A block is never handed on in parts: each goes out in one write, as it is made.
  constexpr std::size_t kWhole = static_cast<std::size_t>(-1);
  OrderedOutput output(sink, std::size_t{2} * helpers, kWhole, kWhole);
  const std::exception_ptr failure = MakeSideBySide(output, blocks, helpers, [&](std::size_t i) {
    if (!output.Start(i, [] {})) return;
    detail::BlockSink made;
    const std::size_t begin = i * block;
    rows(begin, std::min(count, begin + block), made);
    output.Put(i, made.text, true);
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace rectool
