#pragma once
// A place where writing fails part way: a small file system mounted for the test when the
// machine allows it, else a limit on the size of any file this process writes (writes past it
// fail with EFBIG), which fails the same write calls without the mount.
#include <filesystem>
#include <string>

namespace testsupport {

class SmallDisk {
 public:
  // Makes `directory` (created when missing) a place that holds about `bytes` in all.
  SmallDisk(const std::filesystem::path& directory, long bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::filesystem::path directory_;
  bool mounted_ = false;
  bool limited_ = false;
  unsigned long long oldSoft_ = 0;
  unsigned long long oldHard_ = 0;
};

}  // namespace testsupport
