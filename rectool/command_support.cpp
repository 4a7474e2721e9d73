#include "rectool/command_support.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.hpp"
#include "recording/recording_list.hpp"
#include "rectool/text.hpp"

namespace rectool {
namespace {

namespace fs = std::filesystem;

std::string InDirectory(const std::string& dir, const std::string& name) {
  return platform::HostPath((dir.empty() ? std::string(".") : dir) + "/" + name);
}

}  // namespace

void Messages::Say(const std::string& text) {
  const std::lock_guard lock(mutex_);
  if (progressWidth_ != 0) {
    err_ << '\r' << std::string(progressWidth_, ' ') << '\r';
    progressWidth_ = 0;
  }
  err_ << "rectool: " << text << '\n' << std::flush;
}

void Messages::Pass(std::string_view lines) {
  if (lines.empty()) return;
  const std::lock_guard lock(mutex_);
  if (progressWidth_ != 0) {
    err_ << '\r' << std::string(progressWidth_, ' ') << '\r';
    progressWidth_ = 0;
  }
  err_ << lines << std::flush;
}

void Messages::SayFailure(std::string_view name, const std::exception_ptr& failure) noexcept {
  SayFailure(name, FailureReason(failure));
}

void Messages::SayFailure(std::string_view name, std::string_view reason) noexcept {
  // A fixed room on the stack: the name is cut before the reason is, and a control byte in it
  // is shown as its picture, as in every other message.
  char line[1024];
  std::size_t n = 0;
  const auto put = [&](std::string_view text, std::size_t keep) {
    for (std::size_t i = 0; i < text.size() && n + keep < sizeof line; ++i) line[n++] = text[i];
  };
  constexpr std::string_view kPrefix = "rectool: ";
  put(kPrefix, 0);
  const std::size_t forReason = std::min<std::size_t>(reason.size(), 256) + 3;
  for (char c : name) {
    const std::string_view picture = ControlPicture(static_cast<unsigned char>(c));
    if (n + forReason + std::max<std::size_t>(picture.size(), 1) > sizeof line) break;
    put(picture.empty() ? std::string_view(&c, 1) : picture, forReason);
  }
  put(": ", 1);
  put(reason, 1);
  line[n++] = '\n';
  try {
    const std::lock_guard lock(mutex_);
    if (progressWidth_ != 0) {
      err_ << '\r';
      for (std::size_t i = 0; i < progressWidth_; ++i) err_ << ' ';
      err_ << '\r';
      progressWidth_ = 0;
    }
    err_.write(line, static_cast<std::streamsize>(n));
    err_.flush();
  } catch (...) {
    // The stream could not take it: straight to the standard error, the line whole at least.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, n);
  }
}

void Messages::Progress(const std::string& text) {
  const std::lock_guard lock(mutex_);
  err_ << '\r' << text;
  if (text.size() < progressWidth_) err_ << std::string(progressWidth_ - text.size(), ' ');
  err_ << std::flush;
  progressWidth_ = std::max(progressWidth_, text.size());
  if (text.empty()) {
    err_ << '\r' << std::flush;
    progressWidth_ = 0;
  }
}

BackgroundSink::BackgroundSink(platform::ByteSink& to) : to_(to) {
  try {
    writer_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had (a limit on memory or threads): every piece is written at once.
  }
}

BackgroundSink::~BackgroundSink() {
  Finish();
}

void BackgroundSink::Write(std::string_view bytes) {
  // Pieces of this size keep the writer's calls few and the two threads both busy.
  constexpr std::size_t kPiece = 1 << 20;
  if (!writer_.joinable()) {
    to_.Write(bytes);
    failed_ = to_.Failed();
    return;
  }
  filling_.append(bytes);
  if (filling_.size() >= kPiece) HandOver();
}

void BackgroundSink::HandOver() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !pending_; });
  filling_.swap(writing_);
  pending_ = true;
  changed_.notify_all();
  lock.unlock();
  filling_.clear();
}

void BackgroundSink::Finish() {
  if (!writer_.joinable()) return;
  if (!filling_.empty()) HandOver();
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    done_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

void BackgroundSink::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || done_; });
    if (!pending_) return;
    lock.unlock();
    to_.Write(writing_);
    failed_ = to_.Failed();
    lock.lock();
    pending_ = false;
    changed_.notify_all();
  }
}

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

std::string RecorderDirectory(const std::string& dir) {
  const std::string name = platform::FindInDirectory(dir, "Recorder");
  if (name.empty()) return "";
  const std::string path = platform::JoinHostPath(dir, name);
  std::error_code ec;
  return fs::is_directory(path, ec) ? path : "";
}

bool FindRecording(const std::string& dir, const std::string& rec, RecordingFiles& files) {
  std::string path;
  const std::string recorder = RecorderDirectory(dir);
  if (rec.find('/') == std::string::npos && !rec.empty() && !recorder.empty()) {
    // A name as the listing gives it first, a backslash and all (it is part of a host name),
    // then the same without its ".dat" as export's file names have it, then as a DOS-style
    // path below Recorder/.
    for (const std::string& name : {rec, rec + ".dat"}) {
      const std::string found = platform::FindInDirectory(recorder, name);
      if (!found.empty() && IsRegularFile(platform::JoinHostPath(recorder, found))) {
        path = platform::JoinHostPath(recorder, found);
        break;
      }
    }
    if (path.empty()) {
      const std::string inRecorder = InDirectory(dir, "Recorder/" + rec);
      if (IsRegularFile(inRecorder)) path = inRecorder;
    }
  }
  if (path.empty() && IsRegularFile(rec)) path = rec;
  if (path.empty()) return false;
  files.recorderPath = path;
  files.fileName = fs::path(path).filename().string();
  files.drugPath = DrugPathFor(path);
  return true;
}

std::string OpenFailureText(const std::string& hostPath) {
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::error_code(errno, std::generic_category()).message();
  ::close(fd);
  return "cannot be opened";
}

std::string DrugPathFor(const std::string& recorderPath) {
  const std::string drug = recording::DrugHostPathFor(recorderPath);
  return IsRegularFile(drug) ? drug : "";
}

int NoSuchRecording(Messages& messages, const std::string& rec) {
  messages.Say(rec + ": no such recorder file");
  return 1;
}

void SayNoHeader(Messages& messages, const std::string& name, const std::string& hostPath) {
  messages.Say(name + ": " +
               recording::BodyFailureText(recording::BodyFailure::CannotReadHeader, hostPath));
}

std::string ConfigPath(const std::string& dir) {
  const std::string path = InDirectory(dir, "config.asc");
  return IsRegularFile(path) ? path : "";
}

bool ReportBody(const recording::RecorderBody& body, const RecordingFiles& files,
                Messages& messages) {
  if (body.failure == recording::BodyFailure::None) return true;
  messages.Say(files.fileName + ": " +
               recording::BodyFailureText(body.failure, files.recorderPath));
  return false;
}

}  // namespace rectool
