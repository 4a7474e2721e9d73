#include "rectool/parallel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/threads.hpp"
#include "rectool/command_support.hpp"
#include "rectool/ordered_output.hpp"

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

// Runs `work` and fails the whole test program when it has not ended after a while: a hang would
// otherwise stop every test after it.
void EndsInTime(const std::function<void()>& work) {
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;
  std::thread runner([&] {
    work();
    const std::lock_guard lock(mutex);
    ended = true;
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return ended; })) {
    ADD_FAILURE() << "did not end";
    std::_Exit(1);
  }
  lock.unlock();
  runner.join();
}

// Takes what it is given, and throws at its `failAt`-th write (0: never).
class FailingSink final : public platform::ByteSink {
 public:
  explicit FailingSink(int failAt) : failAt_(failAt) {}
  void Write(std::string_view bytes) override {
    if (++writes_ == failAt_) throw std::bad_alloc();
    bytes_.append(bytes);
  }
  bool Failed() const override { return false; }
  const std::string& Bytes() const { return bytes_; }
  int Writes() const { return writes_; }

 private:
  const int failAt_;
  std::atomic<int> writes_{0};
  std::string bytes_;
};

// Item i's stream: 3 + i % 4 chunks, each of a size of its own, so that the items are handed
// on in pieces, wait while not next and are kept whole when done early.
std::string Chunk(std::size_t item, std::size_t chunk) {
  return std::string(20 + 13 * ((item * 7 + chunk) % 5), static_cast<char>('a' + item % 26)) +
         std::to_string(chunk) + "\n";
}
constexpr std::size_t kItems = 9;
std::size_t ChunksOf(std::size_t item) {
  return 3 + item % 4;
}
std::string Expected(std::size_t items) {
  std::string all;
  for (std::size_t i = 0; i < items; ++i)
    for (std::size_t c = 0; c < ChunksOf(i); ++c) all += Chunk(i, c);
  return all;
}

// How the items of one run fail: the maker at the failAt-th chunk made in all (once, or for
// ever at the item that first met it), or the sink at its failAt-th write.
enum class Fault { None, MakerOnce, MakerAlways, Sink };

struct ItemsRun {
  std::string bytes;
  rectool::MadeInOrder made;
  std::size_t failedItem = kItems;  // the item the maker failed at
};

// Makes the items on 4 threads through MakeInOrder with small pieces, the output window 3.
ItemsRun RunItems(Fault fault, int failAt) {
  FailingSink sink(fault == Fault::Sink ? failAt : 0);
  rectool::OrderedOutput output(sink, 3, 64, 96);
  std::atomic<int> chunks{0};
  std::atomic<std::size_t> failedItem{kItems};
  ItemsRun run;
  const auto make = [&](std::size_t i) {
    if (!output.Start(i, [] {})) return;
    rectool::Text piece;
    std::size_t handOnAt = 64;
    for (std::size_t c = 0; c < ChunksOf(i); ++c) {
      const bool failing = fault == Fault::MakerOnce || fault == Fault::MakerAlways;
      if (failing && ++chunks == failAt) {
        failedItem = i;
        throw std::bad_alloc();
      }
      if (fault == Fault::MakerAlways && failedItem == i) throw std::bad_alloc();
      piece.Append(Chunk(i, c));
      if (piece.Size() >= handOnAt) handOnAt = output.Put(i, piece, false);
    }
    output.Put(i, piece, true);
  };
  EndsInTime([&] { run.made = rectool::MakeInOrder(output, kItems, 4, make, [] {}); });
  run.bytes = sink.Bytes();
  run.failedItem = failedItem;
  return run;
}

// Each step of the ordered output throws in turn: a maker at each of its chunks, the sink at
// each of its writes. Every run ends. A maker's failure once is made good by doing the rest
// alone, to the very bytes; one that fails alone too ends the output at that item, everything
// before it written whole; a sink that throws ends it, said as the sink's failure.
TEST(OrderedOutput, EveryFailingStepEndsTheOutputAndAFailureOnceIsMadeGood) {
  const std::string all = Expected(kItems);
  const ItemsRun clean = RunItems(Fault::None, 0);
  ASSERT_EQ(clean.bytes, all);
  ASSERT_EQ(clean.made.givenUpAt, kItems);
  int totalChunks = 0;
  for (std::size_t i = 0; i < kItems; ++i) totalChunks += static_cast<int>(ChunksOf(i));
  for (int k = 1; k <= totalChunks; ++k) {
    const ItemsRun once = RunItems(Fault::MakerOnce, k);
    EXPECT_EQ(once.made.givenUpAt, kItems) << k;
    EXPECT_EQ(once.bytes, all) << k;

    const ItemsRun always = RunItems(Fault::MakerAlways, k);
    ASSERT_LT(always.failedItem, kItems) << k;
    EXPECT_EQ(always.made.givenUpAt, always.failedItem) << k;
    EXPECT_TRUE(always.made.failure && !always.made.sinkFailed) << k;
    EXPECT_EQ(all.compare(0, always.bytes.size(), always.bytes), 0) << k;  // nothing out of place
    EXPECT_GE(always.bytes.size(), Expected(always.failedItem).size()) << k;
  }
  for (int k = 1;; ++k) {
    const ItemsRun run = RunItems(Fault::Sink, k);
    if (run.made.givenUpAt == kItems) {  // the sink had fewer writes than k
      EXPECT_EQ(run.bytes, all);
      EXPECT_GT(k, 3);
      break;
    }
    EXPECT_TRUE(run.made.sinkFailed && run.made.failure) << k;
    EXPECT_EQ(all.compare(0, run.bytes.size(), run.bytes), 0) << k;
  }
}

// A head that fails after others were written from what they held is taken up after its own
// bytes alone, not theirs; an item not at the head gives up what it holds when stopped.
TEST(OrderedOutput, AHeadTakenUpAfterAStopSkipsOnlyItsOwnBytes) {
  FailingSink sink(0);
  rectool::OrderedOutput output(sink, 4, 4, 100);
  const auto put = [&](std::size_t i, std::string_view bytes, bool last) {
    rectool::Text piece;
    piece.Append(bytes);
    output.Put(i, piece, last);
  };
  for (std::size_t i = 0; i < 4; ++i) ASSERT_TRUE(output.Start(i, [] {}));
  put(1, "BBBB|", true);  // done before its turn: kept
  put(0, "A|", true);     // written, and 1 after it
  put(2, "C1|", false);   // the head now: written at once
  put(3, "D|", false);    // held
  output.Stop();
  EXPECT_THROW(put(3, "more|", false), rectool::OrderedOutput::Stopped);
  EXPECT_FALSE(output.Start(4, [] {}));
  EXPECT_EQ(output.Head(), 2u);
  ASSERT_TRUE(output.Resume());
  ASSERT_TRUE(output.Start(2, [] {}));
  put(2, "C1|C2|", true);
  ASSERT_TRUE(output.Start(3, [] {}));
  put(3, "D|E|", true);
  EXPECT_EQ(sink.Bytes(), "A|BBBB|C1|C2|D|E|");
  EXPECT_EQ(output.Head(), 4u);
}

// The same for the blocks of one table: a maker that throws at each block, a sink that throws
// at each write. Every run ends and throws what was thrown; without a fault the rows are whole.
TEST(WriteRows, AMakerOrASinkThatThrowsEndsItAndIsThrownAgain) {
  constexpr std::size_t kRows = 40, kBlock = 4;
  std::string all;
  for (std::size_t r = 0; r < kRows; ++r) all += "row " + std::to_string(r) + "\n";
  for (int fault = 0; fault <= 2; ++fault) {
    for (int k = 1; k <= static_cast<int>(kRows / kBlock) + 1; ++k) {
      FailingSink sink(fault == 2 ? k : 0);
      std::atomic<int> blocks{0};
      bool thrown = false;
      EndsInTime([&] {
        try {
          rectool::WriteRows(
              kRows, 4, sink,
              [&](std::size_t begin, std::size_t end, platform::ByteSink& to) {
                if (fault == 1 && ++blocks == k) throw std::bad_alloc();
                for (std::size_t r = begin; r < end; ++r)
                  to.Write("row " + std::to_string(r) + "\n");
              },
              kBlock);
        } catch (const std::bad_alloc&) {
          thrown = true;
        }
      });
      const bool failed = fault != 0 && k <= static_cast<int>(kRows / kBlock);
      EXPECT_EQ(thrown, failed) << fault << " " << k;
      if (!failed) {
        EXPECT_EQ(sink.Bytes(), all);
      }
      EXPECT_EQ(all.compare(0, sink.Bytes().size(), sink.Bytes()), 0) << fault << " " << k;
    }
  }
}

// Items made side by side at speeds of their own, on more threads than the window: the bytes
// come out in the items' order, and no item starts while `window` before it are unwritten,
// which is what bounds the memory the output holds.
TEST(OrderedOutput, KeepsTheItemsOrderAndStartsNoneBeyondItsWindow) {
  constexpr std::size_t kWindow = 3, kCount = 40;
  // Counts the items written whole by the '|' each one ends with.
  class CountingSink final : public platform::ByteSink {
   public:
    void Write(std::string_view bytes) override {
      bytes_.append(bytes);
      for (const char c : bytes) items += c == '|' ? 1 : 0;
    }
    bool Failed() const override { return false; }
    const std::string& Bytes() const { return bytes_; }
    std::atomic<std::size_t> items{0};

   private:
    std::string bytes_;
  } sink;
  rectool::OrderedOutput output(sink, kWindow, 64, 96);
  std::atomic<bool> beyond{false};
  std::exception_ptr failure;
  EndsInTime([&] {
    failure = rectool::MakeSideBySide(output, kCount, 6, [&](std::size_t i) {
      if (!output.Start(i, [] {})) return;
      if (i >= sink.items + kWindow) beyond = true;
      rectool::Text piece;
      std::size_t handOnAt = 64;
      for (std::size_t c = 0; c < ChunksOf(i); ++c) {
        std::this_thread::sleep_for(std::chrono::microseconds(50 * ((i * 3 + c) % 4)));
        piece.Append(Chunk(i, c));
        if (piece.Size() >= handOnAt) handOnAt = output.Put(i, piece, false);
      }
      piece.Append("|");
      output.Put(i, piece, true);
    });
  });
  std::string all;
  for (std::size_t i = 0; i < kCount; ++i) {
    for (std::size_t c = 0; c < ChunksOf(i); ++c) all += Chunk(i, c);
    all += '|';
  }
  EXPECT_FALSE(failure);
  EXPECT_FALSE(beyond);
  EXPECT_EQ(sink.Bytes(), all);
}

// The threads of this process as the system counts them.
std::size_t ThreadsNow() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// Kept to one thread, no part starts one: the pool, the blocks of a long table, the background
// writer, which writes on the caller's thread instead. Not kept, the same calls are seen to start
// threads, so that the count would show one.
TEST(KeptToOneThread, NoPartStartsAThread) {
  // Sees the most threads there were while it was written to, and on which thread.
  class SeeingSink final : public platform::ByteSink {
   public:
    explicit SeeingSink(std::atomic<std::size_t>& most) : most_(most) {}
    void Write(std::string_view) override {
      See(most_);
      writer = std::this_thread::get_id();
    }
    bool Failed() const override { return false; }
    static void See(std::atomic<std::size_t>& most) {
      const std::size_t now = ThreadsNow();
      for (std::size_t m = most; m < now && !most.compare_exchange_weak(m, now);) {
      }
    }
    std::thread::id writer;

   private:
    std::atomic<std::size_t>& most_;
  };
  const auto mostSeen = [](std::thread::id& backgroundWriter) {
    std::atomic<std::size_t> most{0};
    rectool::ForEachInParallel(32, 4, [&](std::size_t) {
      SeeingSink::See(most);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    SeeingSink rows(most);
    rectool::WriteRows(
        10000, 4, rows,
        [&](std::size_t begin, std::size_t end, platform::ByteSink& to) {
          SeeingSink::See(most);
          for (std::size_t r = begin; r < end; ++r) to.Write("row\n");
        },
        1000);
    SeeingSink written(most);
    {
      rectool::BackgroundSink behind(written);
      behind.Write("bytes");
      behind.Finish();
    }
    backgroundWriter = written.writer;
    return most.load();
  };
  const std::size_t alone = ThreadsNow();
  std::thread::id writer;
  {
    const platform::OneThreadScope one(true);
    EXPECT_EQ(mostSeen(writer), alone);
    EXPECT_EQ(writer, std::this_thread::get_id());
    EXPECT_EQ(rectool::AllCores(), 1u);
  }
  EXPECT_GT(mostSeen(writer), alone);
  EXPECT_NE(writer, std::this_thread::get_id());
}

}  // namespace
