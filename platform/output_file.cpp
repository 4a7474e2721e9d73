#include "platform/output_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/files.hpp"

namespace platform {
namespace {

// Small writes are gathered so that a writer may hand over one line at a time.
constexpr std::size_t kBufferSize = 64 * 1024;
// Leaves room in a file name for the hidden name's additions.
constexpr std::size_t kMaxStemInHiddenName = 200;
// As many links in a row as the system itself follows.
constexpr int kMaxLinks = 40;

std::atomic<unsigned> hiddenCount{0};

// write(2) until everything is written; the error number on failure, else 0.
int WriteAll(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return 0;
}

// The descriptor that a name such as /dev/stdout or /dev/fd/3 stands for, else -1. Writing to
// the descriptor itself keeps what the caller's shell set up (appending, the offset) even when
// it is a regular file.
int DescriptorNamed(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  std::string_view number;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.compare(0, prefix.size(), prefix) == 0)
      number = std::string_view(path).substr(prefix.size());
  }
  if (number.empty() || number.size() > 9) return -1;
  int fd = 0;
  for (const char c : number) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

// "dir/" of "dir/name", "" of "name".
std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name a chain of links ends in when its last link points to nothing yet: following it, as
// Follow does, makes the file there. False with errno set when the chain cannot be walked.
bool EndOfDanglingChain(std::string& name) {
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    char next[PATH_MAX];
    const ssize_t n = ::readlink(name.c_str(), next, sizeof next);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) >= sizeof next) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string link(next, static_cast<std::size_t>(n));
    name = link.front() == '/' ? link : DirectoryPart(name) + link;
  }
  errno = ELOOP;
  return false;
}

// An unnamed file is given its name through its entry in /proc, which a system without /proc
// mounted lacks; such a system takes the hidden names. Asked once.
bool ProcNamesDescriptors() {
  static const bool named = [] {
    struct stat st;
    return ::stat("/proc/self/fd", &st) == 0 && S_ISDIR(st.st_mode);
  }();
  return named;
}

// A killed run can leave a hidden name behind where no handler runs: SIGKILL in the moment
// between naming the complete file and renaming it over the old one, or at any time where only
// named temporaries are possible. The next replacement of the same file removes what such runs
// left: names of this file's hidden pattern whose process no longer exists.
void RemoveLeftHiddenNames(int directoryFd, const std::string& base) {
  const int fd = ::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  std::string prefix = ".";
  prefix.append(base, 0, kMaxStemInHiddenName).append(".");
  constexpr std::string_view kSuffix = ".tmp";
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() <= prefix.size() + kSuffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(kSuffix))
      continue;
    // PID-N between the two, digits only.
    const std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    const std::size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == middle.size())
      continue;
    long pid = 0;
    bool digits = true;
    for (std::size_t i = 0; i < middle.size() && digits; ++i) {
      if (i == dash) continue;
      digits = middle[i] >= '0' && middle[i] <= '9';
      if (digits && i < dash) pid = pid * 10 + (middle[i] - '0');
    }
    if (!digits || pid <= 0 || pid == self) continue;
    // A process that still runs (or that is not ours to ask about) may still be writing it.
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

// Gives the unnamed file open as `fd` the name `name` in `directoryFd`; as linkat(2). Through
// the descriptor itself where the process may do so, which spares the look-up of its entry in
// /proc: 13.3 against 16.7 us for a new 4 KB file on tmpfs on one thread, 7.8 against 8.5 on 15;
// through that entry elsewhere (AT_EMPTY_PATH then fails with ENOENT).
int LinkDescriptor(int fd, int directoryFd, const char* name) {
  // Set once the descriptor itself was refused where its /proc entry was not.
  static std::atomic<bool> refused{false};
  if (!refused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", directoryFd, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return -1;
  }
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const int linked = ::linkat(AT_FDCWD, proc.c_str(), directoryFd, name, AT_SYMLINK_FOLLOW);
  if (linked == 0) refused.store(true, std::memory_order_relaxed);
  return linked;
}

}  // namespace

OutputFolder::~OutputFolder() {
  Close();
}

int OutputFolder::Open(const std::string& hostPath, bool fresh) {
  Close();
  // Not through a link: a link put where the folder stood sends no file elsewhere.
  fd_ = ::open(hostPath.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0) return errno;
  fresh_ = fresh;
  path_ = hostPath;
  return 0;
}

int OutputFolder::OpenNamed(const std::string& hostPath) {
  Close();
  fd_ = ::open(hostPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  path_ = hostPath;
  return 0;
}

int OutputFolder::MakeIn(const OutputFolder& parent, const std::string& name) {
  Close();
  const int at = parent.Descriptor();
  const std::string path = JoinHostPath(parent.Path(), name);
  const auto open = [&](bool fresh) {
    fd_ = ::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) return errno;
    fresh_ = fresh;
    path_ = path;
    return 0;
  };
  if (::mkdirat(at, name.c_str(), 0777) == 0) return open(true);
  if (errno != EEXIST) return errno;
  struct stat st;
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return open(false);
  if (!S_ISLNK(st.st_mode)) return ENOTDIR;
  if (::unlinkat(at, name.c_str(), 0) != 0 || ::mkdirat(at, name.c_str(), 0777) != 0) return errno;
  return open(true);
}

void OutputFolder::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  fresh_ = false;
  path_.clear();
}

std::string CannotWriteMessage(std::string_view name) {
  std::string message = "Cannot write ";
  message += name;
  message += " !";
  return message;
}

std::string ErrorText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Fail(int error) {
  if (!failed_) error_ = error != 0 ? error : EIO;
  failed_ = true;
  return false;
}

bool OutputFile::Start(int fd, Mode mode) {
  fd_ = fd;
  ownsFd_ = true;
  mode_ = mode;
  buffer_.reset(new (std::nothrow) char[kBufferSize]);
  buffered_ = 0;
  return true;
}

bool OutputFile::Create(const std::string& hostPath, LinkPolicy links) {
  Abandon();
  failed_ = false;
  error_ = 0;
  const bool started = Open(hostPath, links);
  if (!started) Abandon();
  return started;
}

bool OutputFile::CreateIn(const OutputFolder& folder, const std::string& name, LinkPolicy links) {
  Abandon();
  failed_ = false;
  error_ = 0;
  const bool started = OpenIn(folder, name, links);
  if (!started) Abandon();
  return started;
}

bool OutputFile::OpenIn(const OutputFolder& folder, const std::string& name, LinkPolicy links) {
  if (name.empty() || name == "." || name == "..") return Fail(EISDIR);
  if (name.find('/') != std::string::npos) return Fail(EINVAL);
  if (!folder.IsOpen()) return Fail(EBADF);
  directoryFd_ = folder.Descriptor();
  ownsDirectory_ = false;
  base_ = name;
  // In a folder just made every name is free: the new file goes straight to its name, and
  // one made there meanwhile is found when the name is given.
  if (folder.Fresh()) return MakeTemporary(nullptr, false);
  struct stat st;
  if (::fstatat(directoryFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Fail(errno);
    return MakeTemporary(nullptr, false);
  }
  if (S_ISLNK(st.st_mode)) {
    if (links == LinkPolicy::Replace) return MakeTemporary(nullptr, true);
    // Following a link is a matter of paths.
    directoryFd_ = -1;
    return Open(folder.Path() + "/" + name, links);
  }
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return OpenInPlace(directoryFd_, name.c_str());
  return MakeTemporary(&st, true);
}

bool OutputFile::Open(const std::string& hostPath, LinkPolicy links) {
  if (hostPath.empty()) return Fail(ENOENT);
  const int descriptor = DescriptorNamed(hostPath);
  if (descriptor >= 0) {
    const int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Fail(errno);
    return Start(fd, Mode::InPlace);
  }
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) != 0) {
    if (errno != ENOENT) return Fail(errno);
    return OpenTemporary(hostPath, nullptr, false);
  }
  std::string target = hostPath;
  if (S_ISLNK(st.st_mode)) {
    // Replace: the link goes like a file that stood there, and nothing is written through it.
    if (links == LinkPolicy::Replace) return OpenTemporary(hostPath, nullptr, true);
    if (::stat(hostPath.c_str(), &st) != 0) {
      if (errno != ENOENT) return Fail(errno);
      if (!EndOfDanglingChain(target)) return Fail(errno);
      return OpenTemporary(target, nullptr, false);
    }
    if (S_ISREG(st.st_mode)) {
      // The file it points to is replaced, so the link stays.
      char* resolved = realpath(hostPath.c_str(), nullptr);
      if (resolved == nullptr) return Fail(errno);
      target = resolved;
      std::free(resolved);
    }
  }
  if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
  if (!S_ISREG(st.st_mode)) return OpenInPlace(AT_FDCWD, hostPath.c_str());
  return OpenTemporary(target, &st, true);
}

bool OutputFile::OpenInPlace(int directoryFd, const char* name) {
  // A FIFO without a reader refuses at once rather than wait for one. Neither O_CREAT nor
  // O_TRUNC: this is only for names that exist and are not regular files.
  const int fd = ::openat(directoryFd, name, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
    // The name became a regular file meanwhile: never written in place.
    ::close(fd);
    return Fail(EEXIST);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return Start(fd, Mode::InPlace);
}

bool OutputFile::OpenTemporary(const std::string& target, const struct stat* keep, bool replacing) {
  std::string directory = DirectoryPart(target);
  base_ = target.substr(directory.size());
  if (base_.empty()) return Fail(EISDIR);
  if (directory.empty()) directory.push_back('.');  // not = ".": g++ 12 -O3 warns falsely
  directoryFd_ = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd_ < 0) return Fail(errno);
  ownsDirectory_ = true;
  return MakeTemporary(keep, replacing);
}

bool OutputFile::MakeTemporary(const struct stat* keep, bool replacing) {
  replacing_ = replacing;
  int fd = ProcNamesDescriptors()
               ? ::openat(directoryFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
               : -1;
  Mode mode = Mode::Unnamed;
  if (fd < 0) {
    // Refused by the file system or the kernel: a hidden name beside the target.
    mode = Mode::Named;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      if (!MakeHiddenName()) return false;
      {
        const MakingName making;
        fd = ::openat(directoryFd_, hidden_->name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      }
      if (fd < 0) {
        const int error = errno;
        WithdrawTemporary(*hidden_);
        announced_ = false;
        if (error != EEXIST) return Fail(error);
      }
    }
    if (fd < 0) return Fail(EEXIST);
  }
  Start(fd, mode);
  if (keep != nullptr) {
    // The new file takes the old one's owner where we may give it, and its permission bits;
    // the owner first, since changing it clears the set-id bits.
    if (fchown(fd_, keep->st_uid, keep->st_gid) != 0) {
      // Not ours to give: the file then belongs to whoever wrote it, as a new file would.
    }
    if (fchmod(fd_, keep->st_mode & 07777) != 0) {
      const int error = errno;
      Abandon();
      return Fail(error);
    }
  }
  return true;
}

// A fresh hidden name beside the target, announced before it exists so that a signal at any
// moment after it does removes it.
bool OutputFile::MakeHiddenName() {
  if (hidden_ == nullptr) hidden_.reset(new (std::nothrow) PendingName);
  if (hidden_ == nullptr) return Fail(ENOMEM);
  // Appended piece by piece: g++ 12 at -O3 sees a false overlap in "text" + std::string.
  std::string name = ".";
  name.append(base_, 0, kMaxStemInHiddenName)
      .append(".")
      .append(std::to_string(getpid()))
      .append("-")
      .append(std::to_string(hiddenCount.fetch_add(1)))
      .append(".tmp");
  if (name.size() >= sizeof hidden_->name) return Fail(ENAMETOOLONG);
  std::memcpy(hidden_->name, name.c_str(), name.size() + 1);
  hidden_->directoryFd = directoryFd_;
  announced_ = true;
  AnnounceTemporary(*hidden_);
  return true;
}

// Gives the complete unnamed file its name: straight to the target when that does not exist,
// else a hidden name first and then a rename over the target.
bool OutputFile::LinkUnnamed() {
  if (!replacing_) {
    if (LinkDescriptor(fd_, directoryFd_, base_.c_str()) == 0) {
      CloseFile();
      if (failed_) ::unlinkat(directoryFd_, base_.c_str(), 0);
      return !failed_;
    }
    if (errno != EEXIST) return Fail(errno);  // else made meanwhile: replaced like any other
  }
  for (int attempt = 0;; ++attempt) {
    if (!MakeHiddenName()) return false;
    int linked = -1;
    {
      const MakingName making;
      linked = LinkDescriptor(fd_, directoryFd_, hidden_->name);
    }
    if (linked == 0) break;
    const int error = errno;
    WithdrawTemporary(*hidden_);
    announced_ = false;
    if (error != EEXIST || attempt == 100) return Fail(error);
  }
  return RenameHiddenOverTarget();
}

// Closes the complete file under its hidden name and renames it over the target; on any failure
// the hidden name goes, so that the target stays as it was and nothing is left beside it.
bool OutputFile::RenameHiddenOverTarget() {
  CloseFile();
  if (!failed_ && ::renameat(directoryFd_, hidden_->name, directoryFd_, base_.c_str()) != 0)
    Fail(errno);
  if (failed_) ::unlinkat(directoryFd_, hidden_->name, 0);
  WithdrawTemporary(*hidden_);
  announced_ = false;
  return !failed_;
}

void OutputFile::UseStandardOutput() {
  Abandon();
  failed_ = false;
  error_ = 0;
  Start(STDOUT_FILENO, Mode::InPlace);
  ownsFd_ = false;
}

void OutputFile::Write(std::string_view bytes) {
  if (failed_ || bytes.empty()) return;
  if (fd_ < 0) {
    Fail(EBADF);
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
  } else if (const int error = WriteAll(fd_, bytes.data(), bytes.size()); error != 0) {
    Fail(error);
  }
}

bool OutputFile::Flush() {
  if (failed_) return false;
  if (buffered_ > 0) {
    if (const int error = WriteAll(fd_, buffer_.get(), buffered_); error != 0) Fail(error);
  }
  buffered_ = 0;
  return !failed_;
}

void OutputFile::CloseFile() {
  if (fd_ >= 0 && ownsFd_ && ::close(fd_) != 0) Fail(errno);
  fd_ = -1;
  ownsFd_ = false;
}

bool OutputFile::Finish() {
  if (fd_ < 0) {
    if (!failed_) Fail(EBADF);
    return false;
  }
  Flush();
  buffer_.reset();
  switch (mode_) {
    case Mode::Unnamed:
      if (!failed_) LinkUnnamed();
      break;
    case Mode::Named:
      RenameHiddenOverTarget();
      break;
    case Mode::InPlace:
    case Mode::None:
      break;
  }
  // Only a replacement or a named temporary can have met a killed run's leftovers; a new name
  // given to an unnamed file is spared the look through its folder.
  if (!failed_ && (mode_ == Mode::Named || (mode_ == Mode::Unnamed && replacing_)))
    RemoveLeftHiddenNames(directoryFd_, base_);
  Abandon();  // closes what is left; an unnamed file that was not linked vanishes with it
  return !failed_;
}

void OutputFile::Abandon() {
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  ownsFd_ = false;
  if (announced_) {
    ::unlinkat(directoryFd_, hidden_->name, 0);
    WithdrawTemporary(*hidden_);
    announced_ = false;
  }
  if (directoryFd_ >= 0 && ownsDirectory_) ::close(directoryFd_);
  directoryFd_ = -1;
  ownsDirectory_ = false;
  mode_ = Mode::None;
  buffer_.reset();
  buffered_ = 0;
}

}  // namespace platform
