#pragma once
// File services. Paths are written the DOS way ("Recorder\R*.dat"): the backslash separates
// components, and each component is found in its directory without regard to case.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host path for a DOS-style path; components that do not exist are kept as written.
std::string HostPath(std::string_view dosPath);

struct FoundFile {
  std::string name;      // as the directory holds it, without the directory
  std::string hostPath;  // where it is, for opening it without looking it up again
};
// Every entry of the pattern's directory whose name matches the pattern's last component
// ('*' and '?', without regard to case), subdirectories included; oldest first by
// modification time, then by name.
std::vector<FoundFile> FindFiles(std::string_view dosPattern);

bool FileExists(std::string_view dosPath);  // a plain file
void DeleteFile(std::string_view dosPath);  // silently does nothing when it cannot

// A file opened for reading as bytes, or a block of memory read the same way (for tests and
// fuzzing the readers).
class ByteFile {
 public:
  ByteFile() = default;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();

  bool Open(std::string_view dosPath);         // false when missing, unreadable or a directory
  bool OpenHost(const std::string& hostPath);  // the same for a path already on the host
  void OpenMemory(std::string_view bytes);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || memory_; }

  std::int64_t Size() const { return size_; }  // as it was when opened
  std::int64_t Position() const { return position_; }
  void Seek(std::int64_t position);                   // positions before 0 become 0
  std::size_t Read(void* buffer, std::size_t count);  // the count actually read
  bool Eof() const { return position_ >= size_; }

 private:
  int fd_ = -1;
  bool memory_ = false;
  std::string_view bytes_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace platform
