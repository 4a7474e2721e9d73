#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace platform {
namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// DOS-style wildcard match without regard to case; iterative, so no input can make it slow
// beyond O(n * m).
bool WildcardMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> Components(std::string_view dosPath) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : dosPath) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir == "/") return "/" + name;
  return dir + "/" + name;
}

// Finds a component in a directory: the exact name if present, else the first name (in byte
// order) that equals it without regard to case.
std::string FindComponent(const std::string& dir, const std::string& name) {
  struct stat st;
  const std::string exact = Join(dir, name);
  if (name == "." || name == ".." || lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return name;
  std::string best;
  bool found = false;
  while (dirent* e = readdir(d)) {
    const std::string candidate = e->d_name;
    if (SameIgnoringCase(candidate, name) && (!found || candidate < best)) {
      best = candidate;
      found = true;
    }
  }
  closedir(d);
  return found ? best : name;
}

std::string ResolveDirectory(const std::vector<std::string>& parts, std::size_t count,
                             bool absolute) {
  std::string path = absolute ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) path = Join(path, FindComponent(path, parts[i]));
  return path;
}

bool IsAbsolute(std::string_view dosPath) {
  return !dosPath.empty() && (dosPath[0] == '/' || dosPath[0] == '\\');
}

}  // namespace

std::string HostPath(std::string_view dosPath) {
  const std::vector<std::string> parts = Components(dosPath);
  if (parts.empty()) return IsAbsolute(dosPath) ? "/" : "";
  return ResolveDirectory(parts, parts.size(), IsAbsolute(dosPath));
}

std::vector<FoundFile> FindFiles(std::string_view dosPattern) {
  std::vector<FoundFile> found;
  const std::vector<std::string> parts = Components(dosPattern);
  if (parts.empty()) return found;
  const std::string dir = ResolveDirectory(parts, parts.size() - 1, IsAbsolute(dosPattern));
  const std::string& pattern = parts.back();
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return found;
  struct Entry {
    std::int64_t seconds;
    long nanoseconds;
    FoundFile file;
  };
  std::vector<Entry> entries;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || !WildcardMatch(pattern, name)) continue;
    std::string path = Join(dir, name);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
      // A dangling link still names an entry; it fails later, when it is opened.
      st = {};
    }
    entries.push_back({static_cast<std::int64_t>(st.st_mtim.tv_sec),
                       st.st_mtim.tv_nsec,
                       {name, std::move(path)}});
  }
  closedir(d);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.seconds, a.nanoseconds, a.file.name) <
           std::tie(b.seconds, b.nanoseconds, b.file.name);
  });
  found.reserve(entries.size());
  for (Entry& e : entries) found.push_back(std::move(e.file));
  return found;
}

bool FileExists(std::string_view dosPath) {
  struct stat st;
  return stat(HostPath(dosPath).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void DeleteFile(std::string_view dosPath) {
  if (FileExists(dosPath)) unlink(HostPath(dosPath).c_str());
}

ByteFile::~ByteFile() {
  Close();
}

bool ByteFile::Open(std::string_view dosPath) {
  return OpenHost(HostPath(dosPath));
}

bool ByteFile::OpenHost(const std::string& hostPath) {
  Close();
  if (hostPath.empty()) return false;
  const int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<std::int64_t>(st.st_size);
  position_ = 0;
  return true;
}

void ByteFile::OpenMemory(std::string_view bytes) {
  Close();
  memory_ = true;
  bytes_ = bytes;
  size_ = static_cast<std::int64_t>(bytes.size());
  position_ = 0;
}

void ByteFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  memory_ = false;
  bytes_ = {};
  size_ = 0;
  position_ = 0;
}

void ByteFile::Seek(std::int64_t position) {
  position_ = position < 0 ? 0 : position;
}

std::size_t ByteFile::Read(void* buffer, std::size_t count) {
  std::size_t got = 0;
  if (memory_) {
    const std::int64_t left = size_ - position_;
    got = left <= 0 ? 0 : std::min<std::size_t>(count, static_cast<std::size_t>(left));
    if (got > 0) std::memcpy(buffer, bytes_.data() + position_, got);
  } else if (fd_ >= 0) {
    auto* out = static_cast<char*>(buffer);
    while (got < count) {
      const ssize_t n = pread(fd_, out + got, count - got, static_cast<off_t>(position_ + got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  position_ += static_cast<std::int64_t>(got);
  return got;
}

}  // namespace platform
