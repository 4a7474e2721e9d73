#pragma once
// What rectool's commands share: messages, outputs, and finding a recording's files.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "platform/output_file.hpp"
#include "platform/threads.hpp"
#include "recording/recorder_body.hpp"
#include "recording/recorder_header.hpp"
#include "recording/vital_sign_table.hpp"
#include "rectool/options.hpp"
#include "rectool/parallel.hpp"

namespace rectool {

// Messages to standard error, whole lines at a time from any thread. Control bytes in them (a
// host file name may hold any) are shown as the code page's pictures, never sent as they are.
class Messages {
 public:
  explicit Messages(std::ostream& err) : err_(err) {}
  void Say(const std::string& text);
  // "NAME: reason", put together as it is written, so that it takes no room: for saying what
  // failed when memory has run out.
  void Say(std::string_view name, std::string_view reason) noexcept;
  // Lines said elsewhere and kept back until now, as they were.
  void Pass(std::string_view lines);
  // Progress, written over itself on a terminal.
  void Progress(const std::string& text);
  // "NAME: reason" for a failure caught as `failure`, as Say(name, reason) says it.
  void SayFailure(std::string_view name, const std::exception_ptr& failure) noexcept;

 private:
  void ClearProgress();  // blanks a progress line left on the terminal
  std::ostream& err_;
  std::mutex mutex_;
  std::size_t progressWidth_ = 0;
};

// Counts what passes into a sink.
class CountingSink final : public platform::ByteSink {
 public:
  explicit CountingSink(platform::ByteSink& to) : to_(to) {}
  void Write(std::string_view bytes) override {
    to_.Write(bytes);
    bytes_ += bytes.size();
  }
  bool Failed() const override { return to_.Failed(); }
  std::size_t bytes() const { return bytes_; }

 private:
  platform::ByteSink& to_;
  std::size_t bytes_ = 0;
};

// Hands what is written to a thread of its own that writes it on, so that making the next piece
// of a long table and writing the last one to its file overlap. For one output on its own;
// export keeps every core busy with recordings instead. Where no thread is started (the process
// is kept to one, or none is to be had), the pieces are written straight through.
class BackgroundSink final : public platform::ByteSink {
 public:
  explicit BackgroundSink(platform::ByteSink& to);
  ~BackgroundSink() override;  // writes what is left first
  BackgroundSink(const BackgroundSink&) = delete;
  BackgroundSink& operator=(const BackgroundSink&) = delete;

  void Write(std::string_view bytes) override;
  bool Failed() const override { return failed_; }
  // Writes what is left and waits for it.
  void Finish();

 private:
  void HandOver();  // the filled piece to the writer, once it has written the one before
  void Run();

  platform::ByteSink& to_;
  std::string filling_;
  std::string writing_;
  bool pending_ = false;  // writing_ holds a piece not written yet
  bool done_ = false;
  std::atomic<bool> failed_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  platform::ThreadGroup writer_;
};

// What became of one output.
struct Written {
  bool ok = false;
  int error = 0;  // the system's error number when a write failed; 0 for other failures
  bool outOfMemory = false;
  std::string message;    // when not ok: "NAME: reason"
  std::size_t bytes = 0;  // written, when ok
};

namespace detail {
// Writes through `write` into `file`, once it is started; `name()` gives the output's name for
// a failure's message.
template <class Writer, class Name>
Written WriteStarted(platform::OutputFile& file, Writer& write, bool background, Name name) {
  Written result;
  const auto failed = [&](int error, const std::string& reason) {
    result.error = error;
    result.message = name() + ": " + reason;
    return result;
  };
  std::optional<BackgroundSink> behind;
  if (background) behind.emplace(file);
  CountingSink counted(behind ? static_cast<platform::ByteSink&>(*behind) : file);
  bool made = false;
  try {
    made = write(static_cast<platform::ByteSink&>(counted));
    if (behind) behind->Finish();
  } catch (...) {
    // The output is abandoned and an old file stays.
    result.outOfMemory = IsOutOfMemory(std::current_exception());
    return failed(0, FailureText(std::current_exception()));
  }
  if (!made || (behind && behind->Failed() && !file.Failed())) {
    // A writer that ran out of memory, or a background write that failed where the file
    // itself did not: either way the output is not whole.
    result.outOfMemory = true;
    return failed(0, "Out of memory!");
  }
  if (!file.Finish()) return failed(file.Error(), platform::ErrorText(file.Error()));
  result.ok = true;
  result.bytes = counted.bytes();
  return result;
}
// The failure of an output that could not even be started, with the system's reason.
inline Written NotStarted(const platform::OutputFile& file, const std::string& shown) {
  Written result;
  result.error = file.Error();
  result.message = shown + ": " + platform::ErrorText(file.Error());
  return result;
}
}  // namespace detail

// Writes one output completely to `path` (empty: the standard output) through `write`, which
// takes a platform::ByteSink& and gives false when it ran out of memory. When the output could
// not be written in full an old file stays as it was. `links` says what a symbolic link at
// `path` means; `background` writes through a BackgroundSink. Says nothing itself.
template <class Writer>
Written WriteOutputQuietly(const std::string& path, Writer write,
                           platform::LinkPolicy links = platform::LinkPolicy::Follow,
                           bool background = false) {
  platform::OutputFile file;
  const auto name = [&path] { return path.empty() ? std::string("standard output") : path; };
  if (path.empty()) {
    file.UseStandardOutput();
  } else if (!file.Create(path, links)) {
    return detail::NotStarted(file, name());
  }
  return detail::WriteStarted(file, write, background, name);
}

// The same for the file `name` in an open folder.
template <class Writer>
Written WriteOutputIn(const platform::OutputFolder& folder, const std::string& name, Writer write,
                      platform::LinkPolicy links) {
  platform::OutputFile file;
  const auto shown = [&] { return platform::JoinHostPath(folder.Path(), name); };
  if (!file.CreateIn(folder, name, links)) return detail::NotStarted(file, shown());
  return detail::WriteStarted(file, write, false, shown);
}

// The same, with the reason said when it failed; false then.
template <class Writer>
bool WriteOutput(const std::string& path, Messages& messages, Writer write,
                 bool background = false) {
  const Written written = WriteOutputQuietly(path, write, platform::LinkPolicy::Follow, background);
  if (!written.ok) messages.Say(written.message);
  return written.ok;
}

// The same for an output whose bytes are all made beforehand.
inline bool WriteOutputBytes(const std::string& path, Messages& messages, std::string_view bytes) {
  return WriteOutput(path, messages, [bytes](platform::ByteSink& sink) {
    sink.Write(bytes);
    return true;
  });
}

// A recording's two files on the host.
struct RecordingFiles {
  std::string fileName;      // the recorder file's name, as found
  std::string recorderPath;  // host path
  std::string drugPath;      // host path of its drug data file; empty when there is none

  // The drug data file's name on the host; empty when there is none.
  std::string DrugName() const;
  // The two names as every text, table and page shows them: a host name may hold any byte, and
  // its control bytes are shown as the code page's pictures, as the recordings' own texts are.
  std::string ShownName() const;
  std::string ShownDrugName() const;
};

bool IsRegularFile(const std::string& path);
// The host path of the Recorder folder of the working directory `dir` (empty: the current
// one), found without regard to case; empty when it has none.
std::string RecorderDirectory(const std::string& dir);
// REC is a name in Recorder/ of `dir` (in any case, with or without its ".dat"), or else a path
// to the file.
bool FindRecording(const std::string& dir, const std::string& rec, RecordingFiles& files);
// Says why REC, looked for in the working directory `dir`, gave no recorder file: the system's
// reason where a folder on the way cannot be read, else that there is none; 1, the exit code
// for it.
int NoSuchRecording(Messages& messages, const std::string& dir, const std::string& rec);
// Says that the recorder file `name` has no whole header to read.
void SayNoHeader(Messages& messages, const std::string& name, const std::string& hostPath);
// The recorder file's header; false when the file cannot be read as far as its end.
bool ReadHeaderOf(const RecordingFiles& files, recording::RecorderHeader& header);
// The drug data file beside a recorder file, when there is one, of whatever kind.
std::string DrugPathFor(const std::string& recorderPath);
// Why a file cannot be opened for reading as a regular file, in the system's words where it has
// them.
std::string OpenFailureText(const std::string& hostPath);
// config.asc of the working directory, or empty when it has none.
std::string ConfigPath(const std::string& dir);

// Says what went wrong in reading the body, if anything; false when something did.
bool ReportBody(const recording::RecorderBody& body, const RecordingFiles& files,
                Messages& messages);

}  // namespace rectool
