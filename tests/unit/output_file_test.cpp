#include "platform/output_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/file_faults.hpp"
#include "tests/support/scenario.hpp"

namespace {

namespace fs = std::filesystem;
using platform::LinkPolicy;

// The two ways a temporary file is made: unnamed, where the file system offers it, or under a
// hidden name beside the target where it does not.
enum class Temporaries { Unnamed, Named };

// From here on the kernel refuses to open unnamed files, as a file system without them does, so
// this process takes the hidden-name path. Irrevocable: only for forked children. False where the
// filter cannot be installed.
bool RefuseUnnamedFiles() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
  // O_TMPFILE carries O_DIRECTORY; only its own bit tells it from opening a directory.
  constexpr unsigned kUnnamedBit = O_TMPFILE & ~O_DIRECTORY;
  constexpr unsigned kThirdArgument = offsetof(seccomp_data, args) + 2 * sizeof(__u64);
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kThirdArgument),  // the flags' low word
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedBit, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

constexpr int kNoFilter = 77;  // a child's exit code: the filter could not be installed

// Writes `text` in pieces of 100 bytes, as a table writer would, and finishes: 0 when all went
// well, else the reason the output gives (-1 when it gives none).
int WriteFile(const std::string& path, const std::string& text,
              LinkPolicy links = LinkPolicy::Follow) {
  platform::OutputFile file;
  if (!file.Create(path, links)) return file.Error() != 0 ? file.Error() : -1;
  for (std::size_t i = 0; i < text.size(); i += 100) file.Write(text.substr(i, 100));
  if (!file.Finish()) return file.Error() != 0 ? file.Error() : -1;
  return file.Error();
}

std::size_t EntryCount(const fs::path& directory) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), {}));
}

// Distinct bytes, so that a cut or shifted copy does not compare equal.
std::string Pattern(std::size_t size, char seed) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i % 53 + i / 4096);
  return text;
}

class OutputFileTest : public ::testing::Test {
 protected:
  testsupport::WorkDir dir;
};

// Every case that makes a temporary runs once for each way of making it.
class OutputFileModeTest : public OutputFileTest,
                           public ::testing::WithParamInterface<Temporaries> {
 protected:
  // Runs `body` here, or in a forked child that cannot make unnamed files; the child's
  // failures are printed by it and reported here.
  void InMode(const std::function<void()>& body) {
    if (GetParam() == Temporaries::Unnamed) {
      body();
      return;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!RefuseUnnamedFiles()) _exit(kNoFilter);
      body();
      std::fflush(stdout);
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoFilter) GTEST_SKIP() << "no seccomp filter allowed here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed without unnamed temporary files";
  }
};

TEST_P(OutputFileModeTest, ReplacesTheFileKeepingItsModeAndTheLinkToIt) {
  InMode([&] {
    dir.Write("real.txt", "old content");
    chmod("real.txt", 0640);
    fs::create_symlink("real.txt", "link.txt");
    const std::string text = Pattern(300000, 'a');  // larger than the buffer
    EXPECT_EQ(WriteFile("link.txt", text), 0);
    EXPECT_TRUE(fs::is_symlink("link.txt"));
    EXPECT_EQ(dir.Read("real.txt"), text);
    struct stat st;
    ASSERT_EQ(stat("real.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new name, in small and large writes.
    platform::OutputFile big;
    ASSERT_TRUE(big.Create("new.txt"));
    big.Write(text);
    big.Write("end");
    EXPECT_TRUE(big.Finish());
    EXPECT_EQ(big.Error(), 0);
    EXPECT_EQ(dir.Read("new.txt"), text + "end");
    EXPECT_EQ(EntryCount(dir.path()), 3u);  // nothing hidden stays behind
  });
}

TEST_P(OutputFileModeTest, UnfinishedOutputLeavesTheOldFile) {
  InMode([&] {
    dir.Write("table.txt", "old content");
    {
      platform::OutputFile file;
      ASSERT_TRUE(file.Create("table.txt"));
      file.Write(std::string(200000, 'n'));
    }
    EXPECT_EQ(dir.Read("table.txt"), "old content");
    EXPECT_EQ(EntryCount(dir.path()), 1u);
  });
}

// Where no temporary file can be made beside an existing file, the output does not start, says
// why, and the old file stays byte for byte: it is never truncated and written in place.
TEST_P(OutputFileModeTest, WhereNoTemporaryCanBeMadeTheOldFileStays) {
  const std::string old = Pattern(20 * 1024, 'A');
  const auto check = [&](const char* what, const fs::path& folder, int reason) {
    SCOPED_TRACE(what);
    const std::string table = (folder / "table.csv").string();
    platform::OutputFile file;
    EXPECT_FALSE(file.Create(table));
    EXPECT_EQ(file.Error(), reason);
    EXPECT_EQ(WriteFile(table, Pattern(70000, 'n')), reason);
    EXPECT_EQ(WriteFile((folder / "other.csv").string(), "text"), reason);
    EXPECT_EQ(dir.Read(table), old);
    EXPECT_EQ(EntryCount(folder), 1u);
  };
  bool mounted = true;
  InMode([&] {
    {
      testsupport::SmallDisk disk("full", 1024 * 1024, 2);  // its folder and one file
      if (disk.Mounted()) {
        dir.Write("full/table.csv", old);
        check("no free inode", "full", ENOSPC);
      }
      mounted = disk.Mounted();
    }
    {
      dir.Write("locked/table.csv", old);
      chmod("locked/table.csv", 0666);
      chmod("locked", 0555);
      {
        testsupport::Unprivileged unprivileged;
        check("a folder without the right to create files", "locked", EACCES);
      }
      chmod("locked", 0755);
    }
    fs::create_directory("readonly");
    if (mount("tmpfs", "readonly", "tmpfs", 0, "size=1m") == 0) {
      dir.Write("readonly/table.csv", old);
      ASSERT_EQ(mount(nullptr, "readonly", nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
      check("a read-only file system", "readonly", EROFS);
      umount2("readonly", MNT_DETACH);
    }
  });
  if (!mounted) GTEST_SKIP() << "no tmpfs mount allowed here: the inode and read-only cases";
}

// Export replaces a link in its folder; everything else follows it to the file it names.
TEST_P(OutputFileModeTest, LinksAreFollowedOrReplaced) {
  struct Case {
    const char* what;
    LinkPolicy links;
    bool dangling;
    bool linkStays;
  };
  const Case cases[] = {
      {"follow a link", LinkPolicy::Follow, false, true},
      {"replace a link", LinkPolicy::Replace, false, false},
      {"follow a dangling link", LinkPolicy::Follow, true, true},
      {"replace a dangling link", LinkPolicy::Replace, true, false},
  };
  InMode([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      fs::create_directory("out");
      fs::create_directory("elsewhere");
      if (!c.dangling) dir.Write("elsewhere/real.txt", "old");
      fs::create_symlink("../elsewhere/real.txt", "out/link.txt");
      EXPECT_EQ(WriteFile("out/link.txt", "new", c.links), 0);
      EXPECT_EQ(fs::is_symlink("out/link.txt"), c.linkStays);
      EXPECT_EQ(dir.Read("out/link.txt"), "new");
      const char* elsewhere = c.linkStays ? "new" : c.dangling ? nullptr : "old";
      EXPECT_EQ(dir.Exists("elsewhere/real.txt"), elsewhere != nullptr);
      if (elsewhere != nullptr) {
        EXPECT_EQ(dir.Read("elsewhere/real.txt"), elsewhere);
      }
      EXPECT_EQ(EntryCount("out"), 1u);
      EXPECT_EQ(EntryCount("elsewhere"), elsewhere != nullptr ? 1u : 0u);
      fs::remove_all("out");
      fs::remove_all("elsewhere");
    }
  });
}

// A signal in the middle of a large write ends the run with that signal, leaves the old file
// whole and nothing hidden beside it. The writing is done by a second thread, so the signal may
// be taken by either. A signal the caller ignores (as under nohup) stays ignored.
TEST_P(OutputFileModeTest, ASignalMidWriteLeavesNothingAndEndsTheRunWithIt) {
  struct Case {
    int number;
    bool ignored;
  };
  const Case cases[] = {{SIGINT, false},  {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false},
                        {SIGPIPE, false}, {SIGKILL, false}, {SIGHUP, true}};
  constexpr std::size_t kPiece = 1024 * 1024;
  constexpr int kPieces = 16;
  const std::string old = Pattern(20 * 1024, 'A');
  const std::string piece = Pattern(kPiece, 'n');
  const bool named = GetParam() == Temporaries::Named;
  for (const Case& c : cases) {
    // Nothing removes a hidden name on SIGKILL: only unnamed files leave nothing then.
    if (named && c.number == SIGKILL) continue;
    SCOPED_TRACE(strsignal(c.number) + std::string(c.ignored ? ", ignored" : ""));
    dir.Write("big.csv", old);
    int ready[2];
    int go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (named && !RefuseUnnamedFiles()) _exit(kNoFilter);
      if (c.ignored) signal(c.number, SIG_IGN);
      platform::RemoveTemporariesOnSignals();
      std::thread writer([&] {
        platform::OutputFile file;
        if (!file.Create("big.csv")) _exit(2);
        file.Write(piece);
        if (write(ready[1], "r", 1) != 1) _exit(3);
        for (int i = 1; i < kPieces; ++i) file.Write(piece);
        char byte;
        if (read(go[0], &byte, 1) != 1) _exit(4);
        _exit(file.Finish() ? 0 : 5);
      });
      writer.join();
      _exit(6);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    // Mid-write, a hidden name exists only where no unnamed file could be made.
    EXPECT_EQ(EntryCount(dir.path()), named ? 2u : 1u);
    kill(child, c.number);
    if (c.ignored) {
      ASSERT_EQ(write(go[1], "g", 1), 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (const int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoFilter)
      GTEST_SKIP() << "no seccomp filter allowed here";
    if (c.ignored) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(fs::file_size("big.csv"), kPiece * kPieces);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.number) << status;
      EXPECT_EQ(dir.Read("big.csv"), old);
    }
    EXPECT_EQ(EntryCount(dir.path()), 1u);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename() != "big.csv") fs::remove(entry.path());  // for the next case
    }
  }
}

TEST_P(OutputFileModeTest, AReplacementRemovesWhatKilledRunsLeftOfTheSameFile) {
  // A process that has ended, and one that still runs (our parent: never us, never gone).
  pid_t gone = 0;
  {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    gone = child;
  }
  const std::string running = std::to_string(getppid());
  InMode([&] {
    dir.Write("table.csv", "old");
    const std::string left = ".table.csv." + std::to_string(gone) + "-3.tmp";
    const std::string busy = ".table.csv." + running + "-0.tmp";
    const std::string other = ".other.csv." + std::to_string(gone) + "-1.tmp";
    for (const std::string& name : {left, busy, other}) dir.Write(name, "debris");
    EXPECT_EQ(WriteFile("table.csv", "new"), 0);
    EXPECT_EQ(dir.Read("table.csv"), "new");
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(busy));   // may still be written by the process that runs
    EXPECT_TRUE(fs::exists(other));  // another file's: left to the next write of that file
    EXPECT_EQ(EntryCount(dir.path()), 3u);
  });
}

// Many files made in one open folder: each entry that may stand under a name is met as a path
// would meet it, and a folder just made sends new files straight to their names, a name taken
// there meanwhile included.
TEST_P(OutputFileModeTest, FilesMadeInAnOpenFolder) {
  const auto writeIn = [](const platform::OutputFolder& folder, const std::string& name,
                          const std::string& text, LinkPolicy links) {
    platform::OutputFile file;
    if (!file.CreateIn(folder, name, links)) return file.Error();
    file.Write(text);
    return file.Finish() ? 0 : file.Error();
  };
  InMode([&] {
    dir.Write("out/kept.csv", "old");
    chmod("out/kept.csv", 0640);
    dir.Write("elsewhere/real.csv", "old");
    fs::create_symlink("../elsewhere/real.csv", "out/replaced.csv");
    fs::create_symlink("../elsewhere/real.csv", "out/followed.csv");
    fs::create_directory("out/folder.csv");
    ASSERT_EQ(mkfifo("out/pipe.csv", 0644), 0);
    const int reader = open("out/pipe.csv", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    platform::OutputFolder out;
    ASSERT_EQ(out.Open("out", false), 0);
    const struct {
      const char* name;
      LinkPolicy links;
      int reason;
    } cases[] = {
        {"new.csv", LinkPolicy::Replace, 0},         {"kept.csv", LinkPolicy::Replace, 0},
        {"replaced.csv", LinkPolicy::Replace, 0},    {"followed.csv", LinkPolicy::Follow, 0},
        {"folder.csv", LinkPolicy::Replace, EISDIR}, {"pipe.csv", LinkPolicy::Replace, 0},
        {"", LinkPolicy::Replace, EISDIR},           {"a/b.csv", LinkPolicy::Replace, EINVAL},
    };
    for (const auto& c : cases)
      EXPECT_EQ(writeIn(out, c.name, std::string("new ") + c.name, c.links), c.reason) << c.name;
    EXPECT_EQ(dir.Read("out/new.csv"), "new new.csv");
    EXPECT_EQ(dir.Read("out/kept.csv"), "new kept.csv");
    struct stat st;
    ASSERT_EQ(stat("out/kept.csv", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_FALSE(fs::is_symlink("out/replaced.csv"));
    EXPECT_EQ(dir.Read("out/replaced.csv"), "new replaced.csv");
    EXPECT_TRUE(fs::is_symlink("out/followed.csv"));
    EXPECT_EQ(dir.Read("elsewhere/real.csv"), "new followed.csv");
    EXPECT_TRUE(fs::is_directory("out/folder.csv"));
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 12);
    EXPECT_STREQ(got, "new pipe.csv");
    close(reader);
    EXPECT_EQ(EntryCount("out"), 6u);  // nothing hidden stays behind

    fs::create_directory("fresh");
    platform::OutputFolder fresh;
    ASSERT_EQ(fresh.Open("fresh", true), 0);
    EXPECT_EQ(writeIn(fresh, "vitals.csv", "vitals", LinkPolicy::Replace), 0);
    platform::OutputFile late;
    ASSERT_TRUE(late.CreateIn(fresh, "events.csv", LinkPolicy::Replace));
    late.Write(Pattern(100000, 'e'));
    dir.Write("fresh/events.csv", "made meanwhile");
    EXPECT_TRUE(late.Finish());
    EXPECT_EQ(dir.Read("fresh/vitals.csv"), "vitals");
    EXPECT_EQ(dir.Read("fresh/events.csv"), Pattern(100000, 'e'));
    EXPECT_EQ(EntryCount("fresh"), 2u);

    // Not through a link where the folder stood.
    fs::create_directory_symlink("fresh", "link");
    platform::OutputFolder linked;
    EXPECT_EQ(linked.Open("link", true), ENOTDIR);
    EXPECT_EQ(writeIn(linked, "x.csv", "x", LinkPolicy::Replace), EBADF);
  });
}

// A folder made inside an open one: made or found, a link there replaced by a folder, a file
// refused; and the outer folder, once open, is the one written in even when its name is given
// to a link meanwhile.
TEST_F(OutputFileTest, FoldersMadeInsideAnOpenFolder) {
  fs::create_directories("top/found");
  dir.Write("top/plain", "a file");
  dir.Write("outside/victim.csv", "old");
  fs::create_directory_symlink("../outside", "top/linked");
  fs::create_symlink("../nowhere", "top/dangling");
  platform::OutputFolder top;
  ASSERT_EQ(top.OpenNamed("top"), 0);
  const struct {
    const char* name;
    int reason;
    bool fresh;
  } cases[] = {{"made", 0, true},
               {"found", 0, false},
               {"linked", 0, true},
               {"dangling", 0, true},
               {"plain", ENOTDIR, false}};
  for (const auto& c : cases) {
    platform::OutputFolder inner;
    EXPECT_EQ(inner.MakeIn(top, c.name), c.reason) << c.name;
    EXPECT_EQ(inner.IsOpen(), c.reason == 0) << c.name;
    if (c.reason == 0) {
      EXPECT_EQ(inner.Fresh(), c.fresh) << c.name;
      EXPECT_EQ(inner.Path(), std::string("top/") + c.name);
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(std::string("top/") + c.name))) << c.name;
    }
  }
  EXPECT_EQ(dir.Read("outside/victim.csv"), "old");
  EXPECT_FALSE(fs::exists("nowhere"));

  fs::rename("top", "moved");
  fs::create_directory("other");
  fs::create_directory_symlink("other", "top");
  platform::OutputFolder late;
  EXPECT_EQ(late.MakeIn(top, "late"), 0);
  EXPECT_TRUE(fs::is_directory("moved/late"));
  EXPECT_FALSE(fs::exists("other/late"));
}

// A process that gives up its rights part way still names its files.
TEST_F(OutputFileTest, FilesAreNamedAfterRightsAreGivenUp) {
  fs::create_directory("open");
  chmod("open", 0777);
  platform::OutputFolder folder;
  ASSERT_EQ(folder.Open("open", true), 0);
  const auto write = [&](const std::string& name) {
    platform::OutputFile file;
    if (!file.CreateIn(folder, name, LinkPolicy::Replace)) return file.Error();
    file.Write(name);
    return file.Finish() ? 0 : file.Error();
  };
  EXPECT_EQ(write("first.csv"), 0);
  {
    testsupport::Unprivileged unprivileged;
    EXPECT_EQ(write("second.csv"), 0);
  }
  EXPECT_EQ(write("third.csv"), 0);
  for (const char* name : {"first.csv", "second.csv", "third.csv"})
    EXPECT_EQ(dir.Read(std::string("open/") + name), name);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, OutputFileModeTest,
                         ::testing::Values(Temporaries::Unnamed, Temporaries::Named),
                         [](const ::testing::TestParamInfo<Temporaries>& info) {
                           return info.param == Temporaries::Unnamed ? "Unnamed" : "Named";
                         });

TEST_F(OutputFileTest, FailuresAreReportedWithTheirReason) {
  fs::create_directory("folder");
  fs::create_symlink("missing/target.txt", "dangling.txt");
  const struct {
    const char* path;
    int reason;
  } cases[] = {
      {"folder", EISDIR},       {"missing/table.txt", ENOENT}, {"", ENOENT},
      {"dangling.txt", ENOENT},  // followed into a folder that does not exist
      {"/dev/full", ENOSPC},     // a device is written in place, and refuses every write
  };
  for (const auto& c : cases) EXPECT_EQ(WriteFile(c.path, "text"), c.reason) << c.path;
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_FALSE(fs::exists("missing"));

  // A disk that fills part way through the table.
  const std::string old = "old content\r\n";
  testsupport::SmallDisk disk(dir.path() / "disk", 64 * 1024);
  dir.Write("disk/table.txt", old);
  EXPECT_EQ(WriteFile("disk/table.txt", std::string(200000, 'n')), disk.Mounted() ? ENOSPC : EFBIG);
  EXPECT_EQ(dir.Read("disk/table.txt"), old);
  EXPECT_EQ(EntryCount(dir.path() / "disk"), 1u);
}

// Names that exist and are not regular files are written in place, under either policy; a name
// of an open descriptor writes to that descriptor as it is, appending included.
TEST_F(OutputFileTest, NamesThatAreNotRegularFilesAreWrittenInPlace) {
  for (const LinkPolicy links : {LinkPolicy::Follow, LinkPolicy::Replace}) {
    EXPECT_EQ(WriteFile("/dev/null", "text", links), 0);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    EXPECT_EQ(WriteFile("pipe", "text", links), ENXIO);  // no reader: refused, never waits
    const int reader = open("pipe", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteFile("pipe", "through the pipe", links), 0);
    char got[64] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 16);
    EXPECT_STREQ(got, "through the pipe");
    close(reader);
    EXPECT_TRUE(fs::is_fifo("pipe"));
    fs::remove("pipe");
  }
  dir.Write("log.txt", "old ");
  const int log = open("log.txt", O_WRONLY | O_APPEND);
  ASSERT_GE(log, 0);
  EXPECT_EQ(WriteFile("/dev/fd/" + std::to_string(log), "new"), 0);
  close(log);
  EXPECT_EQ(dir.Read("log.txt"), "old new");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

}  // namespace
