#include "tests/support/file_faults.hpp"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace testsupport {

SmallDisk::SmallDisk(const std::filesystem::path& directory, long bytes, long inodes)
    : directory_(directory) {
  std::filesystem::create_directories(directory);
  std::string options = "size=" + std::to_string(bytes);
  if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
  mounted_ = mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (mounted_) return;
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  oldSoft_ = old.rlim_cur;
  oldHard_ = old.rlim_max;
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending us
  rlimit limit = old;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  limited_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
  if (limited_) {
    rlimit old{static_cast<rlim_t>(oldSoft_), static_cast<rlim_t>(oldHard_)};
    setrlimit(RLIMIT_FSIZE, &old);
  }
}

Unprivileged::Unprivileged() {
  if (geteuid() == 0) switched_ = seteuid(65534) == 0;  // the saved user stays root
}

Unprivileged::~Unprivileged() {
  if (switched_ && seteuid(0) != 0) std::abort();  // the rest of the run needs its rights back
}

// The bits are cleared before the user changes and put back after it has changed back.
UnreadableFile::UnreadableFile(const std::filesystem::path& file) : file_(file) {
  chmod(file.c_str(), 0);
  unprivileged_.emplace();
}

UnreadableFile::~UnreadableFile() {
  unprivileged_.reset();
  chmod(file_.c_str(), 0644);
}

}  // namespace testsupport
