/*
 * Tests how recorder files in a directory become a list, both as the catalogue's linked list and
 * as the library's plain values. Tests write files with chosen headers and times into a work
 * directory, scan it and compare order, fields and failures. The linked list hangs on the globals
 * listHead and pageTop, so the fixture frees it before and after each test. The last tests check
 * the rules for drug file names and incident names.
 */
#include "catalogue/recording_list.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "catalogue/recording_panel.hpp"
#include "drugview/drugdata_program.hpp"
#include "platform/alloc.hpp"
#include "recording/recorder_header.hpp"
#include "recording/recording_list.hpp"
#include "shell/frame.hpp"
#include "tests/support/file_faults.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;
using catalogue::EntryAt;

class RecordingListTest : public ::testing::Test {
 protected:
  // The program is chosen again after ResetHost, and the list is emptied so that each test starts
  // without entries from an earlier one.
  void SetUp() override {
    ResetHost();
    shell::UseProgram(drugview::DrugDataProgram());
    catalogue::FreeRecordingList();
  }
  void TearDown() override { catalogue::FreeRecordingList(); }

  // A recorder file named `file`, with `name`, delivered by the search at time `when`.
  void Recording(const std::string& file, const std::string& name, long when) {
    samples::HeaderFields h;
    h.name = name;
    dir.Write("Recorder/" + file, samples::RecorderHeaderBytes(h));
    // The time is set after the write, because writing stamps the file with the current time and
    // would undo it.
    dir.SetTime("Recorder/" + file, when);
  }
  // Follows the next links from the head; the links back are checked separately where they matter.
  std::vector<std::string> ListedFiles() {
    std::vector<std::string> files;
    for (auto* e = catalogue::listHead; e != nullptr; e = e->next) files.push_back(e->fileName);
    return files;
  }
  WorkDir dir;
};

TEST_F(RecordingListTest, NewestFirstAndShortFilesLeftOut) {
  // Written out of time order, so that neither the order of creation nor of names can pass for
  // newest first.
  Recording("RTHIRD.DAT", "c", 3000);
  Recording("RFIRST.DAT", "a", 1000);
  Recording("rsecond.dat", "b", 2000);
  // 100 bytes is less than the 207 of a header. The two files after it have whole headers and are
  // left out for their names: one does not start with R, the other does not end in .DAT.
  dir.Write("Recorder/RSHORT.DAT", std::string(100, 'x'));
  dir.Write("Recorder/XOTHER.DAT", samples::RecorderHeaderBytes({}));
  dir.Write("Recorder/R.TXT", samples::RecorderHeaderBytes({}));
  catalogue::ScanRecordings();
  EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"RTHIRD.DAT", "rsecond.dat", "RFIRST.DAT"}));
  EXPECT_EQ(catalogue::pageTop, catalogue::listHead);
  EXPECT_EQ(catalogue::listHead->previous, nullptr);
  EXPECT_EQ(catalogue::listHead->next->previous, catalogue::listHead);
  // The short file is reported by name, while the files with other names are not mentioned at all.
  EXPECT_EQ(recording::ListRecordings("Recorder").tooShort, std::vector<std::string>{"RSHORT.DAT"});
}

TEST_F(RecordingListTest, EntryFieldsFromTheHeader) {
  samples::HeaderFields h;
  h.name = std::string(81, 'N') + "tail";
  h.incident = 200;
  h.datePart1 = 12;
  h.datePart2 = 31;
  h.datePart3 = 65535;
  // Bytes after the header must not disturb the fields read from it.
  dir.Write("Recorder/RLONG.DAT", samples::RecorderHeaderBytes(h) + "body");
  catalogue::ScanRecordings();
  ASSERT_NE(catalogue::listHead, nullptr);
  const auto& e = *catalogue::listHead;
  EXPECT_EQ(e.name, std::string(80, 'N'));
  EXPECT_EQ(e.incident, 200);
  // The third part shows at most four digits, so 65535 becomes 6553. The parts get no leading
  // zeros, and two spaces follow.
  EXPECT_EQ(recording::DateText(e.datePart1, e.datePart2, e.datePart3), "12/31/6553  ");
  EXPECT_EQ(recording::DateText(1, 2, 3), "1/2/3  ");
  EXPECT_FALSE(e.loaded);
}

TEST_F(RecordingListTest, AnUnopenableRecorderFileStopsTheProgram) {
  Recording("RGOOD.DAT", "a", 1000);
  Recording("RLOCKED.DAT", "b", 2000);
  // The file stays unreadable as long as this object lives, so it must be declared before the scan
  // and outlive it.
  testsupport::UnreadableFile locked(dir.path() / "Recorder" / "RLOCKED.DAT");
  testing::internal::CaptureStdout();
  try {
    catalogue::ScanRecordings();
    // Records a failure but does not leave the test, so the capture of standard output is still
    // ended below.
    ADD_FAILURE() << "the scan went on";
  } catch (const shell::ProgramEnd& end) {
    EXPECT_EQ(end.code, 1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot open RLOCKED.DAT !\n");
}

TEST_F(RecordingListTest, MissingDirectoryGivesAnEmptyList) {
  // No Recorder directory was created. Lookup and paging must cope with a null head and page top,
  // for offsets in either direction.
  catalogue::ScanRecordings();
  EXPECT_EQ(catalogue::listHead, nullptr);
  for (int k : {-18, -1, 0, 1, 18}) EXPECT_EQ(EntryAt(static_cast<std::int16_t>(k)), nullptr);
  EXPECT_EQ(catalogue::NextPageTop(), nullptr);
  EXPECT_EQ(catalogue::PreviousPageTop(), nullptr);
}

TEST_F(RecordingListTest, PagingTargets) {
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%02d.DAT", i);
    // Each file is one second newer than the one before, so R39.DAT comes first and R00.DAT last.
    Recording(name, name, 1000 + i);
  }
  catalogue::ScanRecordings();
  EXPECT_EQ(EntryAt(0)->fileName, "R39.DAT");
  EXPECT_EQ(EntryAt(39)->fileName, "R00.DAT");
  EXPECT_EQ(EntryAt(40), nullptr);
  EXPECT_EQ(EntryAt(-1), nullptr);
  // On the first page there is nothing before it, so the target is the head itself.
  EXPECT_EQ(catalogue::PreviousPageTop(), catalogue::listHead);
  // A page has 18 entries: from R39 the next page starts at R21, and from there at R03. Just four
  // entries are left then, so a further step stays where it is.
  catalogue::pageTop = catalogue::NextPageTop();
  EXPECT_EQ(catalogue::pageTop->fileName, "R21.DAT");
  catalogue::pageTop = catalogue::NextPageTop();
  EXPECT_EQ(catalogue::pageTop->fileName, "R03.DAT");
  EXPECT_EQ(catalogue::NextPageTop(), catalogue::pageTop);  // a last page is never left empty
  EXPECT_EQ(catalogue::PreviousPageTop()->fileName, "R21.DAT");
}

TEST_F(RecordingListTest, EntryWithoutMemoryIsLeftOutAndTheScanGoesOn) {
  Recording("RA.DAT", "a", 1000);
  Recording("RB.DAT", "b", 2000);
  Recording("RC.DAT", "c", 3000);
  // The entry that gets memory is RA.DAT, the oldest, so the list is built from the oldest up with
  // newer ones put in front.
  platform::FailAllocationsFrom(2);  // the second entry fails, and every one after it
  catalogue::ScanRecordings();
  // The fixture does not reset this limit, so it has to be switched off here or later tests would
  // fail to allocate.
  platform::FailAllocationsFrom(0);
  EXPECT_EQ(ListedFiles(), (std::vector<std::string>{"RA.DAT"}));
}

// The library's listing: the same order as the panel, whole host names, header fields, and the
// drug data file beside each recording found without regard to case.
TEST_F(RecordingListTest, ListingAsPlainValues) {
  Recording("RONE.DAT", "one", 1000);
  // On the host a backslash is an ordinary character in a file name and must not be taken as a
  // separator.
  Recording("Rback\\sl.dat", "two", 2000);
  const std::string longName = "r" + std::string(90, 'x') + ".dat";
  Recording(longName, "three", 3000);
  dir.Write("Recorder/dback\\SL.DAT", "drugs");
  dir.Write("Recorder/d" + std::string(90, 'x') + ".dat", "drugs");
  // Asked for in lower case, the directory is still found, and the result gives its name as the
  // host spells it.
  const recording::RecordingList list = recording::ListRecordings("recorder");
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list.directory, "Recorder");
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0].fileName, longName);
  EXPECT_EQ(list.entries[0].hostPath, "Recorder/" + longName);
  EXPECT_EQ(list.entries[0].header.name, "three");
  EXPECT_EQ(list.entries[0].drugFileName, "d" + std::string(90, 'x') + ".dat");
  EXPECT_EQ(list.entries[1].drugFileName, "dback\\SL.DAT");
  EXPECT_EQ(list.entries[2].fileName, "RONE.DAT");
  // No drug data file was written for this recording, which is told by an empty name.
  EXPECT_EQ(list.entries[2].drugFileName, "");

  testsupport::UnreadableFile locked(dir.path() / "Recorder" / "RONE.DAT");
  // Unlike the catalogue's scan, which ends the program, the listing records the failure and still
  // returns the entries it could read.
  const recording::RecordingList failed = recording::ListRecordings("Recorder");
  EXPECT_EQ(failed.failure, "Cannot open RONE.DAT !");
  EXPECT_EQ(failed.unopened, std::vector<std::string>{"RONE.DAT"});
  ASSERT_EQ(failed.entries.size(), 2u);  // the others, for a caller that goes on
  EXPECT_EQ(failed.entries[1].fileName, "Rback\\sl.dat");
}

// Headers read on several threads make the same list as those read one after another, every
// kind of entry and failure included.
TEST_F(RecordingListTest, ListingOnSeveralThreadsIsTheSame) {
  for (int i = 0; i < 300; ++i) {
    const std::string stem = "CASE" + std::to_string(i);
    // With 300 files and seven different times, many are equal. Their order must not depend on
    // which thread finishes first.
    Recording("R" + stem + ".DAT", "name " + std::to_string(i), 1000 + i % 7);  // equal times
    if (i % 3 == 0) dir.Write("Recorder/d" + stem + ".dat", "drugs");
  }
  dir.Write("Recorder/RSHORT.DAT", "short");
  fs::create_directory(dir.path() / "Recorder/RDIR.DAT");
  // Opening a pipe that nobody writes to would normally block, so the listing has to pass over it
  // to finish at all.
  ASSERT_EQ(mkfifo((dir.path() / "Recorder/RFIFO.DAT").c_str(), 0644), 0);
  fs::create_symlink("RCASE5.DAT", dir.path() / "Recorder/RLINK.DAT");
  // A link whose target does not exist; like the directory and the pipe, it adds no entry.
  fs::create_symlink("missing", dir.path() / "Recorder/RDANGLE.DAT");
  testsupport::UnreadableFile locked(dir.path() / "Recorder" / "RCASE7.DAT");
  // The last argument is the number of threads: the list made with one is the reference for the
  // list made with eight.
  const recording::RecordingList one = recording::ListRecordings("Recorder", true, 1);
  const recording::RecordingList many = recording::ListRecordings("Recorder", true, 8);
  EXPECT_EQ(many.directory, one.directory);
  EXPECT_EQ(many.failure, one.failure);
  EXPECT_EQ(many.unopened, one.unopened);
  EXPECT_EQ(many.tooShort, std::vector<std::string>{"RSHORT.DAT"});
  // 300 files, less the locked RCASE7.DAT, plus the link to RCASE5.DAT, make 300 again.
  ASSERT_EQ(one.entries.size(), 300u);  // a link to a recording is one more, the locked one less
  ASSERT_EQ(many.entries.size(), one.entries.size());
  for (std::size_t i = 0; i < one.entries.size(); ++i) {
    SCOPED_TRACE(one.entries[i].fileName);
    EXPECT_EQ(many.entries[i].fileName, one.entries[i].fileName);
    EXPECT_EQ(many.entries[i].hostPath, one.entries[i].hostPath);
    EXPECT_EQ(many.entries[i].header.name, one.entries[i].header.name);
    EXPECT_EQ(many.entries[i].drugFileName, one.entries[i].drugFileName);
  }
}

TEST(DrugFileName, FirstRBecomesDInTheSameCase) {
  EXPECT_EQ(recording::DrugFileNameFor("RCASE1.DAT"), "DCASE1.DAT");
  EXPECT_EQ(recording::DrugFileNameFor("rcase1.dat"), "dcase1.dat");
  // One letter is replaced and later ones stay: rRR.dat gives dRR.dat. A name without R comes back
  // unchanged.
  EXPECT_EQ(recording::DrugFileNameFor("rRR.dat"), "dRR.dat");
  EXPECT_EQ(recording::DrugFileNameFor("CASE1.DAT"), "CASE1.DAT");
}

TEST(IncidentNames, KnownAndUnknownCodes) {
  EXPECT_EQ(recording::IncidentName(0), "None");
  EXPECT_EQ(recording::IncidentName(10), "Endobronchial");
  EXPECT_EQ(recording::IncidentName(13), "M.H.");
  // Unknown codes also lie between the known ones, and 1 is such a gap. 14 is just past the known
  // 13, and 255 is the largest value the header's one byte can hold.
  EXPECT_EQ(recording::IncidentName(1), "Code 1");
  EXPECT_EQ(recording::IncidentName(14), "Code 14");
  EXPECT_EQ(recording::IncidentName(255), "Code 255");
}

}  // namespace
