#include "platform/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {
namespace {

// Small writes are gathered so that a writer may hand over one line at a time.
constexpr std::size_t kBufferSize = 64 * 1024;
// Leaves room in a file name for the temporary name's additions.
constexpr std::size_t kMaxStemInTemporaryName = 200;

std::atomic<unsigned> temporaryCount{0};

bool WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

// The file a name stands for: a symbolic link is followed to its target, so the target is
// replaced and the link stays. A dangling link is kept as it is and `dangling` set: opening it
// in place makes the file it names.
std::string TargetOf(const std::string& hostPath, bool& dangling) {
  dangling = false;
  struct stat st;
  if (lstat(hostPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return hostPath;
  char* resolved = realpath(hostPath.c_str(), nullptr);
  if (resolved == nullptr) {
    dangling = true;
    return hostPath;
  }
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// A new file beside the target, made with O_EXCL under a name no other writer in this or
// another process uses at the same time.
int CreateTemporary(const std::string& target, std::string& name) {
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string stem = (slash == std::string::npos ? target : target.substr(slash + 1))
                               .substr(0, kMaxStemInTemporaryName);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = dir + "." + stem + "." + std::to_string(getpid()) + "-" +
           std::to_string(temporaryCount.fetch_add(1)) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string CannotWriteMessage(std::string_view name) {
  std::string message = "Cannot write ";
  message += name;
  message += " !";
  return message;
}

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Create(const std::string& hostPath) {
  Abandon();
  failed_ = false;
  if (hostPath.empty()) return false;
  bool dangling = false;
  target_ = TargetOf(hostPath, dangling);
  struct stat st;
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (!dangling && (!exists || S_ISREG(st.st_mode))) {
    fd_ = CreateTemporary(target_, temporary_);
    if (fd_ >= 0 && exists) {
      // The new file takes the old one's owner where we may give it, and its permission bits;
      // the owner first, since changing it clears the set-id bits.
      if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
        // Not ours to give: the file then belongs to whoever wrote it, as a new file would.
      }
      if (fchmod(fd_, st.st_mode & 07777) != 0) {
        ::close(fd_);
        ::unlink(temporary_.c_str());
        fd_ = -1;
      }
    }
    if (fd_ < 0) temporary_.clear();
  }
  if (fd_ < 0) {
    // In place: a FIFO without a reader refuses at once rather than wait for one.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd_ < 0) return false;
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  }
  ownsFd_ = true;
  buffer_.reset(new (std::nothrow) char[kBufferSize]);
  buffered_ = 0;
  return true;
}

void OutputFile::UseStandardOutput() {
  Abandon();
  failed_ = false;
  fd_ = STDOUT_FILENO;
  ownsFd_ = false;
  buffer_.reset(new (std::nothrow) char[kBufferSize]);
  buffered_ = 0;
}

void OutputFile::Write(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  if (fd_ < 0) {
    failed_ = true;
    return;
  }
  if (buffer_ != nullptr && bytes.size() <= kBufferSize - buffered_) {
    std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
    buffered_ += bytes.size();
    return;
  }
  if (!Flush()) return;
  if (buffer_ != nullptr && bytes.size() < kBufferSize) {
    std::memcpy(buffer_.get(), bytes.data(), bytes.size());
    buffered_ = bytes.size();
  } else if (!WriteAll(fd_, bytes.data(), bytes.size())) {
    failed_ = true;
  }
}

bool OutputFile::Flush() {
  if (failed_) return false;
  if (buffered_ > 0 && !WriteAll(fd_, buffer_.get(), buffered_)) failed_ = true;
  buffered_ = 0;
  return !failed_;
}

bool OutputFile::Finish() {
  if (fd_ < 0) return false;
  Flush();
  if (ownsFd_) {
    if (::close(fd_) != 0) failed_ = true;
  }
  fd_ = -1;
  ownsFd_ = false;
  buffer_.reset();
  if (!temporary_.empty()) {
    if (!failed_ && ::rename(temporary_.c_str(), target_.c_str()) != 0) failed_ = true;
    if (failed_) ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  return !failed_;
}

void OutputFile::Abandon() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  buffer_.reset();
  buffered_ = 0;
}

}  // namespace platform
