#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <tuple>
#include <utility>

#include "platform/threads.hpp"

namespace platform {
namespace {

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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

std::string FindComponent(const std::string& dir, const std::string& name) {
  if (name == "." || name == "..") return name;
  std::string found = FindInDirectory(dir, name);
  return found.empty() ? name : found;
}

std::string ResolveDirectory(const std::vector<std::string>& parts, std::size_t count,
                             bool absolute) {
  std::string path = absolute ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) path = JoinHostPath(path, FindComponent(path, parts[i]));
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

std::string JoinHostPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory == "/") return "/" + name;
  return directory + "/" + name;
}

std::vector<std::string> EntryNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* d = opendir(directory.empty() ? "." : directory.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      names.emplace_back(e->d_name);
  }
  closedir(d);
  return names;
}

namespace {

std::uint64_t NameHash(std::string_view name, bool folded) {
  std::uint64_t h = 14695981039346656037u;  // FNV-1a
  for (char c : name) {
    h ^= static_cast<unsigned char>(folded ? Lower(c) : c);
    h *= 1099511628211u;
  }
  return h ^ (h >> 29);
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

}  // namespace

NameIndex::NameIndex(std::vector<std::string> names) : names_(std::move(names)) {
  std::size_t capacity = 16;
  while (capacity < 2 * names_.size()) capacity *= 2;
  exact_.assign(capacity, 0);
  folded_.assign(capacity, 0);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::string& name = names_[i];
    const auto place = static_cast<std::uint32_t>(i + 1);
    std::uint32_t& exact = exact_[Slot(exact_, name, false)];
    if (exact == 0) exact = place;
    std::uint32_t& first = folded_[Slot(folded_, name, true)];
    if (first == 0 || name < names_[first - 1]) first = place;
  }
}

// The slot that holds `name` (folded: a name equal to it without regard to case), else the free
// slot where it would go.
std::size_t NameIndex::Slot(const std::vector<std::uint32_t>& table, std::string_view name,
                            bool folded) const {
  const std::size_t mask = table.size() - 1;
  for (std::size_t at = NameHash(name, folded) & mask;; at = (at + 1) & mask) {
    const std::uint32_t place = table[at];
    if (place == 0) return at;
    const std::string& held = names_[place - 1];
    if (folded ? SameIgnoringCase(held, name) : held == name) return at;
  }
}

std::string NameIndex::Find(std::string_view name) const {
  if (exact_[Slot(exact_, name, false)] != 0) return std::string(name);
  const std::uint32_t first = folded_[Slot(folded_, name, true)];
  return first == 0 ? std::string() : names_[first - 1];
}

std::string FindInDirectory(const std::string& directory, std::string_view name) {
  struct stat st;
  if (lstat(JoinHostPath(directory, std::string(name)).c_str(), &st) == 0) return std::string(name);
  return NameIndex(EntryNames(directory)).Find(name);
}

namespace {

// A directory entry that may be one of the files found, and what looking at it gave.
struct Candidate {
  std::string name;
  unsigned char type;
  bool kept = false;  // a regular file (through a link) at the time it was looked at
  bool opened = false;
  std::int64_t seconds = 0;
  long nanoseconds = 0;
};

// Whether the candidate is a regular file, with its time; `file` is left open on it where it
// could be opened. The entry's type from the directory spares a stat: only links and file
// systems that do not give it are looked at before the open, so that no device or FIFO is ever
// opened.
void Examine(int dirFd, Candidate& c, ByteFile& file) {
  const char* name = c.name.c_str();
  struct stat st;
  if (c.type != DT_REG && (fstatat(dirFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))) return;
  if (file.OpenAt(dirFd, name)) {
    c.seconds = file.ModifiedSeconds();
    c.nanoseconds = file.ModifiedNanoseconds();
    c.opened = true;
  } else {
    // A regular file we may not read still takes its place in the order; one that is gone,
    // or turned into something else, is not a file of the directory any more.
    if (fstatat(dirFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return;
    c.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    c.nanoseconds = st.st_mtim.tv_nsec;
  }
  c.kept = true;
}

// The files of the pattern's directory, found in one read of it: the candidates are examined
// by look(dirFd, directory, candidates), on as many threads as it likes, and the kept ones are
// given oldest first, each with its place among them in the directory's order.
// `candidateOf` gets, for each file given, the index of its candidate.
template <class Look>
FoundFiles FindWith(std::string_view dosPattern, bool withEntryNames, Look look,
                    std::vector<std::size_t>* candidateOf = nullptr) {
  FoundFiles found;
  const std::vector<std::string> parts = Components(dosPattern);
  if (parts.empty()) return found;
  found.directory = ResolveDirectory(parts, parts.size() - 1, IsAbsolute(dosPattern));
  const std::string& pattern = parts.back();
  DIR* d = opendir(found.directory.empty() ? "." : found.directory.c_str());
  if (d == nullptr) return found;
  std::vector<Candidate> candidates;
  while (dirent* e = readdir(d)) {
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (withEntryNames) found.entryNames.emplace_back(name);
    if (!WildcardMatch(pattern, name)) continue;
    if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    candidates.push_back({name, e->d_type});
  }
  look(dirfd(d), found.directory, candidates);
  closedir(d);
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i].kept) kept.push_back(i);
  std::vector<std::size_t> byAge(kept.size());
  for (std::size_t k = 0; k < byAge.size(); ++k) byAge[k] = k;
  std::sort(byAge.begin(), byAge.end(), [&](std::size_t a, std::size_t b) {
    const Candidate& x = candidates[kept[a]];
    const Candidate& y = candidates[kept[b]];
    return std::tie(x.seconds, x.nanoseconds, x.name) < std::tie(y.seconds, y.nanoseconds, y.name);
  });
  found.files.reserve(byAge.size());
  if (candidateOf != nullptr) candidateOf->clear();
  for (const std::size_t k : byAge) {
    Candidate& c = candidates[kept[k]];
    std::string hostPath = JoinHostPath(found.directory, c.name);
    found.files.push_back({std::move(c.name), std::move(hostPath), k, c.opened});
    if (candidateOf != nullptr) candidateOf->push_back(kept[k]);
  }
  return found;
}

}  // namespace

FoundFiles FindFiles(std::string_view dosPattern, const FileVisitor& visit, bool withEntryNames) {
  const auto look = [&](int dirFd, const std::string& directory,
                        std::vector<Candidate>& candidates) {
    // In the directory's order, on this thread: the visitor sees the files as they are kept.
    ByteFile file;
    std::size_t order = 0;
    for (Candidate& c : candidates) {
      Examine(dirFd, c, file);
      if (c.kept && visit)
        visit(FoundFile{c.name, JoinHostPath(directory, c.name), order, c.opened}, file);
      if (c.kept) ++order;
      file.Close();
    }
  };
  return FindWith(dosPattern, withEntryNames, look);
}

FoundHeads FindFileHeads(std::string_view dosPattern, std::size_t headBytes, bool withEntryNames,
                         unsigned threads) {
  FoundHeads result;
  std::vector<std::string> heads;  // by candidate
  const auto look = [&](int dirFd, const std::string&, std::vector<Candidate>& candidates) {
    heads.assign(candidates.size(), {});
    std::atomic<std::size_t> next{0};
    // A head that finds no memory on a helper thread is read again on this one once the others
    // are done; one that fails there too fails the whole listing, said by the caller.
    std::vector<std::uint8_t> retry(candidates.size(), 0);
    const auto read = [&](std::size_t i, ByteFile& file) {
      Examine(dirFd, candidates[i], file);
      if (file.IsOpen()) {
        heads[i].resize(headBytes);
        heads[i].resize(file.Read(heads[i].data(), headBytes));
      }
      file.Close();
    };
    const auto work = [&]() noexcept {
      ByteFile file;
      for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < candidates.size();) {
        try {
          read(i, file);
        } catch (...) {
          file.Close();
          retry[i] = 1;
        }
      }
    };
    // A thread for every so many files at most: a small folder is not worth a thread's start.
    constexpr std::size_t kFilesPerThread = 64;
    const std::size_t helpers =
        std::min<std::size_t>(threads > 0 ? threads - 1 : 0, candidates.size() / kFilesPerThread);
    ThreadGroup started;
    started.Reserve(helpers);
    for (std::size_t t = 0; t < helpers && started.Start(work); ++t) {
      // The threads there are share the work.
    }
    work();
    started.Join();
    ByteFile file;
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (retry[i] != 0) read(i, file);
  };
  std::vector<std::size_t> candidateOf;
  result.found = FindWith(dosPattern, withEntryNames, look, &candidateOf);
  // By FoundFile::order, that is among the kept files in the directory's order.
  result.heads.resize(result.found.files.size());
  for (std::size_t f = 0; f < candidateOf.size(); ++f)
    result.heads[result.found.files[f].order] = std::move(heads[candidateOf[f]]);
  return result;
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

namespace {
// A FIFO without a writer would block an open without O_NONBLOCK; it makes no difference to a
// regular file, the only kind that is kept open.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
}  // namespace

bool ByteFile::OpenHost(const std::string& hostPath) {
  Close();
  if (hostPath.empty()) return false;
  return Adopt(open(hostPath.c_str(), kReadFlags));
}

bool ByteFile::OpenAt(int directoryFd, const char* name) {
  Close();
  return Adopt(openat(directoryFd, name, kReadFlags));
}

bool ByteFile::Adopt(int fd) {
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  fd_ = fd;
  size_ = static_cast<std::int64_t>(st.st_size);
  modifiedSeconds_ = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  modifiedNanoseconds_ = st.st_mtim.tv_nsec;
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
    // A file that grows while it is read (or a device behind a name) is read only as far as
    // it went when it was opened.
    const std::int64_t left = size_ - position_;
    if (left <= 0) return 0;
    count = std::min<std::size_t>(count, static_cast<std::size_t>(left));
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
