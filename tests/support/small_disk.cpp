/*
 * Makes writes fail once a size is reached, by mounting a small tmpfs or, failing that, by
 * lowering the process's file size limit; the destructor undoes whichever took effect.
 */
#include "tests/support/small_disk.hpp"

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>

namespace testsupport {

SmallDisk::SmallDisk(const std::filesystem::path& directory, long bytes) : directory_(directory) {
  std::filesystem::create_directories(directory);
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (mounted_) return;
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  oldSoft_ = old.rlim_cur;
  oldHard_ = old.rlim_max;
  std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending us
  rlimit limit = old;
  // Only the soft limit drops, so the destructor can raise it again without privileges.
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  limited_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

SmallDisk::~SmallDisk() {
  // A lazy unmount succeeds even while a file there is still open.
  if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
  if (limited_) {
    rlimit old{static_cast<rlim_t>(oldSoft_), static_cast<rlim_t>(oldHard_)};
    setrlimit(RLIMIT_FSIZE, &old);
  }
}

}  // namespace testsupport
