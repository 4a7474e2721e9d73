#pragma once
// File services. Paths are written the DOS way ("Recorder\R*.dat"): the backslash separates
// components, and each component is found in its directory without regard to case.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host path for a DOS-style path; components that do not exist are kept as written.
std::string HostPath(std::string_view dosPath);

class ByteFile;

struct FoundFile {
  std::string name;       // whole, as the directory holds it, without the directory
  std::string hostPath;   // where it is, for opening it without looking it up again
  std::size_t order = 0;  // its place among the files in the directory's own order
  bool opened = false;    // false: a regular file that could not be opened
};
struct FoundFiles {
  std::string directory;         // the host path of the directory searched
  std::vector<FoundFile> files;  // oldest first by modification time, then by name
  // Every entry name of the directory but "." and "..", in its own order, from the same read;
  // filled only when asked for.
  std::vector<std::string> entryNames;
};
// Sees each file found, in the directory's order, with the file open for reading when it could
// be opened.
using FileVisitor = std::function<void(const FoundFile& found, ByteFile& file)>;

// The regular files (symbolic links followed) of the pattern's directory whose names match the
// pattern's last component ('*' and '?', without regard to case). Directories, FIFOs, sockets,
// devices, dangling links and link loops are passed over. Each file is visited once, in the
// directory's order, opened through the directory; then the files are given oldest first.
// With `withEntryNames`, the names of all the directory's entries come too.
FoundFiles FindFiles(std::string_view dosPattern, const FileVisitor& visit = nullptr,
                     bool withEntryNames = false);

struct FoundHeads {
  FoundFiles found;
  std::vector<std::string> heads;  // by FoundFile::order: its first bytes, as far as they went
};
// The same files found the same way, each file's first `headBytes` read instead of visited,
// on up to `threads` threads at once, so that a folder of many files is not opened one file
// after another.
FoundHeads FindFileHeads(std::string_view dosPattern, std::size_t headBytes, bool withEntryNames,
                         unsigned threads);

// The entry of a host directory called `name` as one component (a backslash is part of it):
// the exact name if present, else the first name in byte order that equals it without regard
// to case; empty when there is none.
std::string FindInDirectory(const std::string& directory, std::string_view name);

// The names of one directory, read once, for finding many names in it: the same choice as
// FindInDirectory, each look-up in constant time whatever the number of names.
class NameIndex {
 public:
  explicit NameIndex(std::vector<std::string> names);
  NameIndex(const NameIndex&) = delete;
  NameIndex& operator=(const NameIndex&) = delete;
  std::string Find(std::string_view name) const;  // empty when there is none

 private:
  // Open-addressed tables of places in names_ (+1; 0 is a free slot), one allocation each
  // however many names there are: every distinct name, and for each name folded to small
  // letters the first in byte order of those that fold to it.
  std::size_t Slot(const std::vector<std::uint32_t>& table, std::string_view name,
                   bool folded) const;

  std::vector<std::string> names_;
  std::vector<std::uint32_t> exact_;
  std::vector<std::uint32_t> folded_;
};
// Every entry name of a host directory but "." and "..", in the directory's order.
std::vector<std::string> EntryNames(const std::string& directory);
std::string JoinHostPath(const std::string& directory, const std::string& name);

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

  // False when missing, unreadable or not a regular file (a directory, FIFO, device, ...);
  // an open never waits.
  bool Open(std::string_view dosPath);
  bool OpenHost(const std::string& hostPath);      // the same for a path already on the host
  bool OpenAt(int directoryFd, const char* name);  // the same relative to an open directory
  void OpenMemory(std::string_view bytes);
  void Close();
  bool IsOpen() const { return fd_ >= 0 || memory_; }

  std::int64_t Size() const { return size_; }  // as it was when opened; no read goes past it
  std::int64_t ModifiedSeconds() const { return modifiedSeconds_; }
  long ModifiedNanoseconds() const { return modifiedNanoseconds_; }
  void Seek(std::int64_t position);                   // positions before 0 become 0
  std::size_t Read(void* buffer, std::size_t count);  // the count actually read
  bool Eof() const { return position_ >= size_; }

 private:
  bool Adopt(int fd);

  int fd_ = -1;
  bool memory_ = false;
  std::int64_t modifiedSeconds_ = 0;
  long modifiedNanoseconds_ = 0;
  std::string_view bytes_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

}  // namespace platform
