#pragma once
// Hidden temporary files that must not outlive an interrupted run. A writer announces the name
// of each temporary file it gives a name to; when the run is ended by a signal, every announced
// name is removed before the run ends with that signal, so a shell sees 128 + its number.
//
// The registry is a fixed table of atomic slots: announcing and withdrawing never allocate and
// are safe from any thread, and the handler only reads the slots and calls unlinkat.

namespace platform {

// A hidden name in a directory: `name` relative to the open directory `directoryFd`.
struct PendingName {
  int directoryFd = -1;
  char name[256] = {};
};

// Installs the handler for SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE, each only where it
// still has its default action (a signal the caller ignores, as under nohup, stays ignored;
// one with a handler of its own keeps it). Call once, early in main, before writer threads
// start. Without this call, temporaries are still removed on every path but a signal.
void RemoveTemporariesOnSignals();

// Announces `pending` until it is withdrawn; the object must stay where it is meanwhile.
// False when the table is full: the name is then simply not removed on a signal.
bool AnnounceTemporary(PendingName& pending);
// Withdraws what AnnounceTemporary announced. Safe to call when the announcement failed.
void WithdrawTemporary(PendingName& pending);

// Held around the call that makes an announced name exist (an exclusive create, a link). A
// signal taken on another thread meanwhile waits for the call to return before it removes the
// announced names, so that a name made just after the removal cannot outlive the run; once a
// run is ending, no new name is begun (the thread waits for the end instead).
class MakingName {
 public:
  MakingName();
  ~MakingName();
  MakingName(const MakingName&) = delete;
  MakingName& operator=(const MakingName&) = delete;
};

}  // namespace platform
