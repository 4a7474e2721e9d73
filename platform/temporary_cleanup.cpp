#include "platform/temporary_cleanup.hpp"

#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>

namespace platform {
namespace {

// More than the outputs any run has open at once: rectool's writers use one or two each.
constexpr std::size_t kSlots = 1024;

std::array<std::atomic<PendingName*>, kSlots> slots{};
std::atomic<bool> ending{false};
// Threads inside a MakingName, and whether this one is (a signal may come in the middle).
std::atomic<int> making{0};
thread_local int makingHere = 0;

// Until every other thread's name in the making exists; a second at most, should one hang.
void AwaitNamesInTheMaking() {
  const timespec pause{0, 1'000'000};
  for (int waited = 0; making.load() > makingHere && waited < 1000; ++waited)
    nanosleep(&pause, nullptr);
}

constexpr std::array<int, 5> kSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Runs on whichever thread takes the signal. The slots are claimed with an exchange, so a name
// is removed once even when two threads take signals at the same moment; the second handler
// waits for the first to end the run.
void OnSignal(int number) {
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  AwaitNamesInTheMaking();
  for (std::atomic<PendingName*>& slot : slots) {
    if (PendingName* pending = slot.exchange(nullptr))
      unlinkat(pending->directoryFd, pending->name, 0);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(number, &byDefault, nullptr);
  // Blocked while this handler runs, so it ends the run as soon as the handler returns.
  raise(number);
}

}  // namespace

void RemoveTemporariesOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int number : kSignals) sigaddset(&action.sa_mask, number);
  for (const int number : kSignals) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL)
      sigaction(number, &action, nullptr);
  }
}

bool AnnounceTemporary(PendingName& pending) {
  for (std::atomic<PendingName*>& slot : slots) {
    PendingName* expected = nullptr;
    if (slot.compare_exchange_strong(expected, &pending)) return true;
  }
  return false;
}

MakingName::MakingName() {
  ++makingHere;
  making.fetch_add(1);
  // Either the handler sees this thread counted and waits for its name, or this thread sees
  // the run ending and makes none.
  if (ending.load()) {
    making.fetch_sub(1);
    --makingHere;
    for (;;) pause();
  }
}

MakingName::~MakingName() {
  making.fetch_sub(1);
  --makingHere;
}

void WithdrawTemporary(PendingName& pending) {
  for (std::atomic<PendingName*>& slot : slots) {
    PendingName* expected = &pending;
    if (slot.compare_exchange_strong(expected, nullptr)) return;
  }
  // Not in the table: never announced, or taken by the signal handler, which is removing the
  // name and ending the run. Waiting here keeps the name's memory alive until it has.
  if (ending.load()) {
    for (;;) pause();
  }
}

}  // namespace platform
