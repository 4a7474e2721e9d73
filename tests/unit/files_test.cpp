/*
 * Checks opening, finding and naming files where names are matched without regard to case and a
 * backslash in a pattern separates directories. Each test that touches the disk builds its files
 * in its own WorkDir and reaches them by names relative to it. The search test combines the parts:
 * a pattern selects the files, each is handed over already open, and the results come back sorted
 * by time.
 */
#include "platform/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scenario.hpp"

namespace {

namespace fs = std::filesystem;

TEST(ByteFile, ReadsNoFurtherThanTheSizeAtOpening) {
  testsupport::WorkDir dir;
  dir.Write("grows.dat", "0123456789");
  platform::ByteFile file;
  ASSERT_TRUE(file.Open("GROWS.DAT"));
  // The temporary stream closes at the end of this statement, so the added bytes are in the file
  // before the read asks for 64 and still gets 10.
  std::ofstream("grows.dat", std::ios::app) << "more bytes written after the open";
  char buffer[64];
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 10u);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
}

// Only regular files are found, links to them included, each visited once with the file open,
// and given oldest first; names keep their backslashes.
TEST(FindFiles, RegularFilesOnlyOldestFirst) {
  testsupport::WorkDir dir;
  dir.Write("rec/RNEW.DAT", "new");
  dir.Write("rec/rold.dat", "old");
  dir.Write("rec/Rback\\sl.dat", "mid");
  dir.Write("rec/XOTHER.DAT", "x");
  dir.SetTime("rec/RNEW.DAT", 3000);
  dir.SetTime("rec/rold.dat", 1000);
  dir.SetTime("rec/Rback\\sl.dat", 2000);
  fs::create_symlink("rold.dat", dir.path() / "rec/RLINK.DAT");  // takes the time of its file
  fs::create_directory(dir.path() / "rec/RDIR.DAT");
  // Opening a FIFO for reading normally waits for a writer, so a search that simply opened each
  // match could hang here.
  ASSERT_EQ(mkfifo((dir.path() / "rec/RFIFO.DAT").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir.path() / "rec/RDEV.DAT");
  fs::create_symlink("missing", dir.path() / "rec/RDANGLE.DAT");
  // A link to itself never resolves, so looking up its target fails, as it does for the dangling
  // link.
  fs::create_symlink("RLOOP.DAT", dir.path() / "rec/RLOOP.DAT");

  std::vector<std::string> visitedBytes;
  const platform::FoundFiles found =
      platform::FindFiles("REC\\r*.dat", [&](const platform::FoundFile& f, platform::ByteFile& b) {
        EXPECT_EQ(f.order, visitedBytes.size());
        char buffer[8];
        // The string is built after both arguments are evaluated, so the buffer is already filled
        // when its bytes are copied.
        visitedBytes.emplace_back(buffer, b.Read(buffer, sizeof buffer));
      });
  EXPECT_EQ(found.directory, "rec");
  std::vector<std::string> names;
  for (const platform::FoundFile& f : found.files) {
    names.push_back(f.name);
    EXPECT_TRUE(f.opened);
    EXPECT_EQ(f.hostPath, "rec/" + f.name);
  }
  // RLINK.DAT and rold.dat share the time 1000, and the tie comes out in byte order, where L
  // precedes o.
  EXPECT_EQ(names,
            (std::vector<std::string>{"RLINK.DAT", "rold.dat", "Rback\\sl.dat", "RNEW.DAT"}));
  EXPECT_EQ(visitedBytes.size(), 4u);
}

TEST(NameIndex, ExactNameElseFirstInByteOrderIgnoringCase) {
  // The three spellings stand in descending byte order, so returning the first match by position
  // would fail the mixed-case lookup.
  const platform::NameIndex names({"dcase.dat", "DCase.dat", "DCASE.DAT", "Dback\\sl.dat"});
  EXPECT_EQ(names.Find("DCASE.DAT"), "DCASE.DAT");
  EXPECT_EQ(names.Find("dcase.dat"), "dcase.dat");  // exact, though not first in byte order
  EXPECT_EQ(names.Find("Dcase.dat"), "DCASE.DAT");
  EXPECT_EQ(names.Find("dback\\SL.dat"), "Dback\\sl.dat");
  // A bare prefix is no match, and a failed lookup gives an empty string.
  EXPECT_EQ(names.Find("dback"), "");
  EXPECT_EQ(platform::NameIndex({}).Find("dcase.dat"), "");
}

}  // namespace
