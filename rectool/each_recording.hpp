#pragma once
// One piece of work for each recording of a list, on several threads, within a memory budget,
// with every recording accounted for whatever fails: the batch commands' common frame.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "rectool/command_support.hpp"
#include "rectool/listing.hpp"
#include "rectool/parallel.hpp"

namespace rectool {

// One go at one recording.
struct Attempt {
  bool ok = true;
  bool outOfMemory = false;  // a part failed for want of memory
  std::size_t files = 0;
  std::size_t bytes = 0;
  // The outputs written whole, by a number of the caller's, with their sizes: a second go that
  // fails where the first one wrote leaves the first one's file, which is counted all the same.
  std::vector<std::pair<int, std::size_t>> written;

  // Room for `outputs` outputs, taken before any is written.
  void Expect(std::size_t outputs) { written.reserve(outputs); }
  // Counts an output written whole; takes no memory within the room expected, so that a file on
  // the disk is never left out of the count.
  void Wrote(int output, std::size_t size) noexcept {
    if (written.size() < written.capacity()) written.emplace_back(output, size);
    ++files;
    bytes += size;
  }
  // Adds what an earlier go wrote that this one did not.
  void Keep(const Attempt& earlier) noexcept {
    for (const auto& [output, size] : earlier.written)
      if (std::none_of(written.begin(), written.end(),
                       [output = output](const auto& w) { return w.first == output; }))
        Wrote(output, size);
  }
};

// What one recording's work holds at its peak: the body as read, about the recorder file's
// size, or later the whole drug data file and one series taken from it; and what the writers
// and outputs keep whatever the size.
inline std::uint64_t MemoryShareOf(std::int64_t recorderBytes, std::int64_t drugBytes) {
  constexpr std::uint64_t kWorking = std::uint64_t{8} << 20;
  const auto recorder = static_cast<std::uint64_t>(std::max<std::int64_t>(recorderBytes, 0));
  const auto drug = static_cast<std::uint64_t>(std::max<std::int64_t>(drugBytes, 0));
  return kWorking + std::max(recorder, 2 * drug);
}

// Calls attempt(i, messages, a) for every recording on up to `threads` threads, each recording
// what it makes in `a` as it goes (so that what it made before a failure is still known), and
// done(i, a) once for each with the attempt that stands; gives the count of recordings that
// failed.
// Several recordings at once may together want more memory than there is: one that ran short
// while others held theirs is done again at the end, alone, and what its first go said is
// dropped. What an attempt says reaches `messages` whole when it stands; a failure thrown is
// said against the recording. Nothing on the way from a failure to its count takes memory that
// may not be there: a recording whose messages cannot be passed on is still named, and still
// counted. `done` should not throw; if it does, the recording is counted all the same.
template <class Try, class Done>
std::size_t ForEachRecording(const std::vector<Listed>& list, unsigned threads, Messages& messages,
                             Try attempt, Done done) {
  std::vector<std::uint8_t> again(list.size(), 0);
  std::vector<Attempt> first(list.size());
  std::atomic<std::size_t> failures{0};
  const auto once = [&](std::size_t i, bool last) noexcept {
    Attempt a;
    std::exception_ptr thrown;
    std::optional<std::ostringstream> said;
    try {
      said.emplace();
      Messages kept(*said);
      attempt(i, kept, a);
    } catch (...) {
      a.ok = false;
      thrown = std::current_exception();
      a.outOfMemory = IsOutOfMemory(thrown);
    }
    if (!a.ok && a.outOfMemory && !last) {
      again[i] = 1;
      first[i] = std::move(a);
      return;
    }
    if (last) {
      try {
        a.Expect(a.written.size() + first[i].written.size());
      } catch (...) {
        a.ok = false;
      }
      a.Keep(first[i]);
    }
    bool passed = false;
    try {
      if (said) messages.Pass(said->view());
      passed = true;
    } catch (...) {
    }
    if (thrown)
      messages.SayFailure(list[i].files.fileName, thrown);
    else if (!passed && !a.ok)
      messages.Say(list[i].files.fileName, "Out of memory!");
    if (!a.ok) ++failures;
    try {
      done(i, a);
    } catch (...) {
    }
  };
  ForEachInParallel(
      list.size(), threads, [&](std::size_t i) { once(i, false); },
      [](std::size_t, const std::exception_ptr&) {});
  for (std::size_t i = 0; i < list.size(); ++i)
    if (again[i] != 0) once(i, true);
  return failures;
}

}  // namespace rectool
