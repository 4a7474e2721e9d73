#include "platform/output_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/file_faults.hpp"
#include "tests/support/scenario.hpp"

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public ::testing::Test {
 protected:
  // Writes `text` in pieces of 100 bytes, as a table writer would, and finishes.
  static bool WriteFile(const std::string& path, const std::string& text) {
    platform::OutputFile file;
    if (!file.Create(path)) return false;
    for (std::size_t i = 0; i < text.size(); i += 100) file.Write(text.substr(i, 100));
    return file.Finish();
  }
  // Everything in the working directory but the names given: no temporary file stays behind.
  std::size_t EntryCount() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), {}));
  }
  testsupport::WorkDir dir;
};

TEST_F(OutputFileTest, ReplacesTheFileKeepingItsModeAndTheLinkToIt) {
  dir.Write("real.txt", "old content");
  chmod("real.txt", 0640);
  fs::create_symlink("real.txt", "link.txt");
  const std::string text(300000, 'n');  // larger than the buffer, in small and large writes
  ASSERT_TRUE(WriteFile("link.txt", text));
  EXPECT_TRUE(fs::is_symlink("link.txt"));
  EXPECT_EQ(dir.Read("real.txt"), text);
  struct stat st;
  ASSERT_EQ(stat("real.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(EntryCount(), 2u);

  platform::OutputFile big;
  ASSERT_TRUE(big.Create("new.txt"));
  big.Write(text);
  big.Write("end");
  ASSERT_TRUE(big.Finish());
  EXPECT_EQ(dir.Read("new.txt"), text + "end");
}

TEST_F(OutputFileTest, UnfinishedOutputLeavesTheOldFile) {
  dir.Write("table.txt", "old content");
  {
    platform::OutputFile file;
    ASSERT_TRUE(file.Create("table.txt"));
    file.Write(std::string(200000, 'n'));
  }
  EXPECT_EQ(dir.Read("table.txt"), "old content");
  EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(OutputFileTest, FailuresAreReportedAndOldContentSurvives) {
  fs::create_directory("folder");
  EXPECT_FALSE(WriteFile("folder", "text"));
  EXPECT_FALSE(WriteFile("missing/table.txt", "text"));
  EXPECT_FALSE(WriteFile("", "text"));
  fs::create_symlink("missing/target.txt", "dangling.txt");
  EXPECT_FALSE(WriteFile("dangling.txt", "text"));
  EXPECT_TRUE(fs::is_directory("folder"));
  EXPECT_FALSE(fs::exists("missing"));

  // Devices are written in place: /dev/full refuses every write, /dev/null takes them.
  EXPECT_FALSE(WriteFile("/dev/full", "text"));
  EXPECT_TRUE(WriteFile("/dev/null", "text"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A disk that fills part way through the table.
  const std::string old = "old content\r\n";
  {
    testsupport::SmallDisk disk(dir.path() / "disk", 64 * 1024);
    dir.Write("disk/table.txt", old);
    EXPECT_FALSE(WriteFile("disk/table.txt", std::string(200000, 'n')));
    EXPECT_EQ(dir.Read("disk/table.txt"), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "disk"), {}), 1);
  }
}

// Where no temporary file can be made, nothing is written and the old file stays whole.
TEST_F(OutputFileTest, WithoutTheRightToCreateNothingIsWritten) {
  dir.Write("locked/table.txt", "old content");
  chmod("locked/table.txt", 0666);
  chmod("locked", 0555);
  {
    testsupport::Unprivileged unprivileged;
    platform::OutputFile file;
    EXPECT_FALSE(file.Create("locked/table.txt"));
    EXPECT_EQ(file.Error(), EACCES);
    EXPECT_FALSE(WriteFile("locked/other.txt", "text"));
  }
  EXPECT_EQ(dir.Read("locked/table.txt"), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "locked"), {}), 1);
  chmod("locked", 0755);
}

TEST_F(OutputFileTest, AFifoWithoutAReaderIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo("pipe", 0644), 0);
  EXPECT_FALSE(WriteFile("pipe", "text"));
}

}  // namespace
