#pragma once
// Files that fail the way real ones do, for the tests of the file layer and its callers.
//
// A place where writing fails part way: a small file system mounted for the test when the
// machine allows it, else a limit on the size of any file this process writes (writes past it
// fail with EFBIG), which fails the same write calls without the mount.
#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

class SmallDisk {
 public:
  // Makes `directory` (created when missing) a place that holds about `bytes` in all and, when
  // `inodes` is given, that many inodes, its own directory included. Only the mount can limit
  // inodes: callers that need that check Mounted().
  SmallDisk(const std::filesystem::path& directory, long bytes, long inodes = 0);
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

// For the life of the object, permission bits stop this process: when running as root (whom
// they do not stop), the effective user becomes an unprivileged one until the object goes.
class Unprivileged {
 public:
  Unprivileged();
  ~Unprivileged();
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

 private:
  bool switched_ = false;
};

// A regular file that this process cannot open for the life of the object.
class UnreadableFile {
 public:
  explicit UnreadableFile(const std::filesystem::path& file);
  ~UnreadableFile();
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

 private:
  std::filesystem::path file_;
  std::optional<Unprivileged> unprivileged_;
};

}  // namespace testsupport
