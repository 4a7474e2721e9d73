// The shortest texts of reals against the standard library's (a whole single past 2^24 with
// its own shortest digits and zeros), beyond what a unit test has time for: every one of the 2^32
// floats, then as many random doubles as asked (10^9 by default), on every core. Prints each value
// that differs (the first few) and the counts; exit 1 on any.
//   shortest_check [doubles]
#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "recording/number_text.hpp"
#include "tests/support/shortest_reference.hpp"

namespace {

std::atomic<std::uint64_t> differences{0};

using testsupport::LibraryShortest;

template <class Real>
void Check(Real v) {
  char mine[recording::kShortestRoom];
  const std::string_view made(mine,
                              static_cast<std::size_t>(recording::PutShortest(mine, v) - mine));
  const std::string wanted = LibraryShortest(v);
  if (made != wanted && differences.fetch_add(1) < 20)
    std::printf("%a: %.*s, not %.*s\n", static_cast<double>(v), static_cast<int>(made.size()),
                made.data(), static_cast<int>(wanted.size()), wanted.data());
}

template <class Work>
void OnEveryCore(Work work) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t, threads);
  for (std::thread& thread : pool) thread.join();
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t doubles = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000000ull;
  OnEveryCore([](unsigned t, unsigned threads) {
    const std::uint64_t end = std::uint64_t{1} << 32;
    for (std::uint64_t bits = t; bits < end; bits += threads)
      Check(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
  });
  const std::uint64_t floatDifferences = differences.exchange(0);
  std::printf("floats: 4294967296 checked, %llu differ\n",
              static_cast<unsigned long long>(floatDifferences));
  OnEveryCore([doubles](unsigned t, unsigned threads) {
    std::mt19937_64 random(t + 1);
    for (std::uint64_t i = t; i < doubles; i += threads) Check(std::bit_cast<double>(random()));
  });
  const std::uint64_t doubleDifferences = differences.load();
  std::printf("doubles: %llu random checked, %llu differ\n",
              static_cast<unsigned long long>(doubles),
              static_cast<unsigned long long>(doubleDifferences));
  return floatDifferences + doubleDifferences == 0 ? 0 : 1;
}
