// The built rectool as a user meets it when things go wrong: a memory limit, a disk without
// inodes, names that clash, signals mid-export, standard output that cannot be written, a folder
// without Recorder/, links in the output folder and control bytes in the recordings. Each case
// checks the exit status, the message, and the old and new files byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_faults.hpp"
#include "tests/support/rectool_process.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::WorkDir;

using testsupport::Files;
using testsupport::Outcome;
using testsupport::Process;
using testsupport::Rectool;
using testsupport::Stdout;

std::vector<std::string> HiddenNames(const fs::path& dir) {
  std::vector<std::string> hidden;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().front() == '.') hidden.push_back(e.path().filename());
  return hidden;
}

samples::VitalSignSample Sample(int i) {
  samples::VitalSignSample s;
  s.time = static_cast<std::uint16_t>(i * 10);
  s.heartRate = static_cast<std::int16_t>(60 + i % 40);
  s.abpSys = 120, s.abpDia = 80, s.abpMean = 93;
  s.cardiacOutput = 4.5f + static_cast<float>(i % 7) / 8.0f;
  s.o2Sat = static_cast<std::int16_t>(90 + i % 10);
  s.temperature = 36.5f + static_cast<float>(i % 5) / 10.0f;
  return s;
}

std::string RecordingBytes(const std::string& name, int samples, const std::string& event = "") {
  samples::HeaderFields h;
  h.name = name;
  std::string bytes = samples::RecorderHeaderBytes(h);
  if (!event.empty()) bytes += samples::EventRecordBytes(2, 0, event);
  for (int i = 0; i < samples; ++i) bytes += samples::SampleRecordBytes(Sample(i));
  return bytes;
}

class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir.path() / "Recorder"); }
  void Recording(const std::string& file, const std::string& name, int samples = 20,
                 const std::string& event = "") {
    dir.Write("Recorder/" + file, RecordingBytes(name, samples, event));
  }
  WorkDir dir;
};

// A disk without a free inode cannot take a new file: the old ones stay byte for byte and the
// reason is said, for one output and, once, for a whole export.
TEST_F(FaultsTest, NoFreeInodesLeavesEveryOldFileWhole) {
  Recording("R1.DAT", "one", 500);
  Recording("R2.DAT", "two", 500);
  const testsupport::SmallDisk disk(dir.path() / "full", 4 << 20, 12);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs CAP_SYS_ADMIN)";
  const std::string old(20000, 'o');
  dir.Write("full/table.csv", old);
  fs::create_directories(dir.path() / "full/out/R1");
  fs::create_directories(dir.path() / "full/out/R2");
  for (const char* name : {"R1/vitals.txt", "R1/events.txt", "R2/vitals.txt"})
    dir.Write(std::string("full/out/") + name, std::string("old ") + name);
  // Fill what is left of the inodes.
  for (int i = 0; i < 100; ++i) {
    const int fd = open((dir.path() / "full" / ("f" + std::to_string(i))).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) break;
    close(fd);
  }
  const auto before = Files(dir.path() / "full");

  Outcome run = Rectool({"vitals", "R1", "--format", "csv", "-o", "full/table.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "rectool: full/table.csv: No space left on device\n");
  run = Rectool({"export", "--out", "full/out"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rectool: full/out: No space left on device; the folder takes no more files, export "
            "stopped\n");
  EXPECT_EQ(run.out, "2 recordings, 0 files, 0 bytes, 2 failures\n");
  EXPECT_TRUE(Files(dir.path() / "full") == before);
  for (const char* folder : {"full/out/R1", "full/out/R2"})
    EXPECT_EQ(HiddenNames(dir.path() / folder), std::vector<std::string>{});
}

// Two recorder files whose names differ only in case export to names of their own, and the
// summary counts the files there are.
TEST_F(FaultsTest, NamesThatClashGetNamesOfTheirOwn) {
  Recording("RCASE.DAT", "upper", 30);
  Recording("RCASE.dat", "lower", 40);
  Recording("RCASE~1.DAT", "taken", 10);
  dir.SetTime("Recorder/RCASE.DAT", 3000);  // newest first, as the messages come
  dir.SetTime("Recorder/RCASE.dat", 2000);
  dir.SetTime("Recorder/RCASE~1.DAT", 1000);
  const Outcome run = Rectool({"export", "--out", "out", "--format", "csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "rectool: RCASE.DAT: another recording's name differs from it only in case; its files "
            "are in RCASE~2/\n"
            "rectool: RCASE.dat: another recording's name differs from it only in case; its files "
            "are in RCASE~3/\n");
  const auto files = Files(dir.path() / "out");
  std::size_t bytes = 0;
  for (const auto& [name, content] : files) bytes += content.size();
  EXPECT_EQ(run.out, "3 recordings, 6 files, " + std::to_string(bytes) + " bytes, 0 failures\n");
  EXPECT_EQ(files.size(), 6u);
  for (const auto& [file, stem] : std::vector<std::pair<std::string, std::string>>{
           {"RCASE.DAT", "RCASE~2"}, {"RCASE.dat", "RCASE~3"}, {"RCASE~1.DAT", "RCASE~1"}}) {
    ASSERT_EQ(Rectool({"vitals", "Recorder/" + file, "--format", "csv", "-o", "one.csv"}).status,
              0);
    EXPECT_EQ(files.at(stem + "/vitals.csv"), dir.Read("one.csv")) << file;
  }
}

// A signal during a long export: the run ends with it, no hidden file is left, and every file
// in the folder is either its old self or the complete new one. One output is a FIFO that is
// never read, which holds the run up for as long as it takes the signal to arrive. SIGKILL
// goes to a folder of new files only: replacing an old file takes a hidden name for the moment
// between two calls, which nothing can remove after SIGKILL.
TEST_F(FaultsTest, ASignalMidExportLeavesOnlyWholeFiles) {
  for (int r = 0; r < 30; ++r) Recording("RBIG" + std::to_string(r) + ".DAT", "big", 20000);
  ASSERT_EQ(Rectool({"export", "--out", "whole"}).status, 0);
  const auto whole = Files(dir.path() / "whole");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    const fs::path out = dir.path() / ("out" + std::to_string(signal));
    fs::create_directory(out);
    const bool old = signal != SIGKILL;
    if (old)
      for (const auto& [name, bytes] : whole) dir.Write(out.filename() / fs::path(name), "old");
    fs::create_directories(out / "RBIG7");
    fs::remove(out / "RBIG7/vitals.txt");
    ASSERT_EQ(mkfifo((out / "RBIG7/vitals.txt").c_str(), 0600), 0);
    const int fifo = open((out / "RBIG7/vitals.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fifo, 0);
    Process export_({"export", "--out", out.filename()});
    // Once the first new file stands, the other threads are in the middle of theirs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (bool started = false; !started && std::chrono::steady_clock::now() < until;) {
      for (const auto& e : fs::recursive_directory_iterator(out))
        started = started || (e.path().filename().string().front() != '.' && e.is_regular_file() &&
                              e.file_size() > 3);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    export_.Signal(signal);
    const Outcome run = export_.Wait();
    close(fifo);
    EXPECT_EQ(run.status, 128 + signal) << run.err;
    for (const auto& e : fs::recursive_directory_iterator(out))
      EXPECT_NE(e.path().filename().string().front(), '.') << e.path() << " " << signal;
    std::size_t renewed = 0, kept = 0;
    const auto files = Files(out);
    if (!old) kept = whole.size() - files.size();  // not there at all
    for (const auto& [name, bytes] : files) {
      ASSERT_EQ(whole.count(name), 1u) << name;
      if (bytes == "old")
        ++kept;
      else if (bytes == whole.at(name))
        ++renewed;
      else
        ADD_FAILURE() << name << " is cut: " << bytes.size() << " bytes";
    }
    EXPECT_GT(renewed, 0u) << signal;
    EXPECT_GT(kept, 0u) << signal;
  }
}

// Standard output that cannot be written is an error, said on standard error, for every
// command that writes there and for export's summary.
TEST_F(FaultsTest, StandardOutputThatCannotBeWritten) {
  Recording("R1.DAT", "one");
  struct Case {
    std::vector<std::string> args;
    Stdout out;
    std::string err;
  };
  const std::string full = "rectool: standard output: No space left on device\n";
  const std::string closed = "rectool: standard output: Bad file descriptor\n";
  const std::vector<Case> cases = {
      {{"list"}, Stdout::Full, full},
      {{"list", "--format", "json"}, Stdout::Closed, closed},
      {{"vitals", "R1.DAT"}, Stdout::Full, full},
      {{"events", "R1.DAT", "-o", "-"}, Stdout::Closed, closed},
      {{"--help"}, Stdout::Full, full},
      {{"export", "--out", "out"}, Stdout::Full, full},
  };
  for (const Case& c : cases) {
    const Outcome run = Rectool(c.args, c.out);
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_EQ(run.err, c.err) << c.args[0];
  }
  EXPECT_TRUE(dir.Exists("out/R1/vitals.txt"));  // the files, only the summary was lost
  // A file named /dev/full is written in place and fails the same way.
  const Outcome run = Rectool({"list", "-o", "/dev/full"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "rectool: /dev/full: No space left on device\n");
}

TEST_F(FaultsTest, AFolderWithoutRecorderIsAUsageError) {
  Recording("R1.DAT", "one");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--dir", "Recorder", "list"},
        {"--dir", "Recorder", "export", "--out", "out"}}) {
    const Outcome run = Rectool(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "rectool: Recorder holds no Recorder folder (name the folder that holds it with "
              "--dir DIR)\n");
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(dir.Exists("out"));
}

// Export writes inside its folder only: a link there is replaced by the new file, and nothing
// outside changes. A file named with -o is written through its link, as editors do.
TEST_F(FaultsTest, LinksInTheOutputFolderAreReplaced) {
  Recording("R1.DAT", "one");
  dir.Write("outside.txt", "outside");
  fs::create_directories(dir.path() / "out/R1");
  fs::create_symlink("../../outside.txt", dir.path() / "out/R1/vitals.txt");
  fs::create_symlink("../../made-outside.txt", dir.path() / "out/R1/events.txt");  // dangling
  const Outcome run = Rectool({"export", "--out", "out"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.Read("outside.txt"), "outside");
  EXPECT_FALSE(dir.Exists("made-outside.txt"));
  ASSERT_EQ(Rectool({"vitals", "R1.DAT", "-o", "vitals.txt"}).status, 0);
  EXPECT_FALSE(fs::is_symlink(dir.path() / "out/R1/vitals.txt"));
  EXPECT_EQ(dir.Read("out/R1/vitals.txt"), dir.Read("vitals.txt"));
  EXPECT_FALSE(fs::is_symlink(dir.path() / "out/R1/events.txt"));

  fs::create_symlink("outside.txt", dir.path() / "link.txt");
  ASSERT_EQ(Rectool({"vitals", "R1.DAT", "-o", "link.txt"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ(dir.Read("outside.txt"), dir.Read("vitals.txt"));

  // The folder named with --out may be a link; one to nothing is said as such.
  fs::create_directory_symlink("out", dir.path() / "out-link");
  EXPECT_EQ(Rectool({"export", "--out", "out-link"}).status, 0);
  fs::create_symlink("nowhere", dir.path() / "dangling");
  const Outcome dangling = Rectool({"export", "--out", "dangling"});
  EXPECT_EQ(dangling.status, 1);
  EXPECT_EQ(dangling.err, "rectool: dangling: a link to nowhere, which does not exist\n");
}

// Control bytes in a recording's name and events come out as the PC's pictures, never as
// controls, in text, CSV and JSON.
TEST_F(FaultsTest, ControlBytesInRecordingsAreShownNotObeyed) {
  Recording("R1.DAT", "A\x1b[2J\x07\r\nB", 1, "x\ty\x7f\x01");
  const std::string name = "A\u2190[2J\u2022\u266A\u25D9B";
  Outcome run = Rectool({"list", "--format", "csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "file,name,date,incident,incident_name,drug_file\n"
            "R1.DAT," +
                name + ",1994-01-01,0,None,\n");
  run = Rectool({"list", "--format", "json"});
  EXPECT_NE(run.out.find("\"name\": \"" + name + "\""), std::string::npos) << run.out;
  run = Rectool({"list"});
  EXPECT_NE(run.out.find("R1.DAT  " + name + "  1994-01-01"), std::string::npos) << run.out;
  run = Rectool({"events", "R1.DAT", "--format", "csv"});
  EXPECT_EQ(run.out, "time_s,clock,type,subtype,text\n,,2,0,x\u25CBy\u2302\u263A\n");
  run = Rectool({"events", "R1.DAT"});
  EXPECT_NE(run.out.find("  x\u25CBy\u2302\u263A\n"), std::string::npos) << run.out;
}

// Control bytes in a host file name are shown as the same pictures wherever the name is shown:
// the list, the dataset's file column, the report's pages and index, and every message. Only
// export's folder on disk keeps the name's own bytes.
TEST_F(FaultsTest, ControlBytesInFileNamesAreShownNotObeyed) {
  const std::string esc = "R\x1b[2Jshort";
  Recording(esc + ".DAT", "", 20);
  dir.Write("Recorder/D\x1b[2Jshort.DAT", samples::DrugFileBytes(200, {{11, 0, {{1, 2}, {3, 4}}}}));
  dir.Write("Recorder/R\x07\x1b]0;x.DAT", std::string(100, 'x'));  // too short for a header
  const std::string shown = "R\u2190[2Jshort.DAT";
  const std::string said =
      "rectool: R\u2022\u2190]0;x.DAT: cannot read initial data from "
      "Recorder/R\u2022\u2190]0;x.DAT\n";
  const auto controls = [](const std::string& text) {
    return std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F;
    });
  };
  const std::vector<std::vector<std::string>> commands = {
      {"list", "-o", "list.txt"},
      {"list", "--format", "csv", "-o", "list.csv"},
      {"list", "--format", "json", "-o", "list.json"},
      {"dataset", "--signs", "hr", "-o", "dataset.csv"},
      {"dataset", "--signs", "hr", "--format", "json", "-o", "dataset.json"},
      {"report", "--out", "pages"},
      {"export", "--out", "out"},
  };
  for (const std::vector<std::string>& args : commands) {
    const Outcome run = Rectool(args);
    // The list leaves out what has no header; the others fail it.
    const bool listing = args[0] == "list";
    EXPECT_EQ(run.status, listing ? 0 : 1) << args[0];
    EXPECT_EQ(run.err, listing ? "" : said) << args[0];
    EXPECT_EQ(controls(run.out), 0) << args[0];
  }
  for (const char* file : {"list.txt", "list.csv", "list.json", "dataset.csv", "dataset.json"}) {
    const std::string text = dir.Read(file);
    EXPECT_NE(text.find(shown), std::string::npos) << file << "\n" << text;
    if (file[0] == 'l') {
      EXPECT_NE(text.find("D\u2190[2Jshort.DAT"), std::string::npos) << file;
    }
    EXPECT_EQ(controls(text), 0) << file;
  }
  // The page's title is the file's name, the recording having none.
  for (const auto& [page, text] : Files(dir.path() / "pages")) {
    EXPECT_NE(text.find(shown), std::string::npos) << page;
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << page;
  }
  EXPECT_TRUE(dir.Exists("pages/" + esc + ".html"));
  EXPECT_TRUE(dir.Exists("out/" + esc + "/vitals.txt"));

  // A message on one recording shows the name the same way; the name as shown finds the file.
  for (const std::string& rec : {esc, shown}) {
    const Outcome run = Rectool({"drug", rec, "fentanyl", "-o", "fentanyl.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "rectool: " + shown + ": no data for Fentanyl\n");
  }
}

// A recording of `samples` samples ten seconds apart with `eventsPerSample` empty events after
// each: many events in a small file.
std::string ManyEventsBytes(int samples, int eventsPerSample) {
  samples::HeaderFields h;
  h.name = "events";
  std::string bytes = samples::RecorderHeaderBytes(h);
  const std::string event = samples::EventRecordBytes(2, 0, "");
  for (int i = 0; i < samples; ++i) {
    bytes += samples::SampleRecordBytes(Sample(i));
    for (int k = 0; k < eventsPerSample; ++k) bytes += event;
  }
  return bytes;
}

// report --out under limits on the address space, on few threads and many: the same pages as
// without a limit, or exit 1 with every recording whose page is missing named, and the index
// counting them; never a page cut short, never a bare "Out of memory!".
TEST_F(FaultsTest, ReportUnderAMemoryLimitGivesTheSamePagesOrNamesTheMissing) {
  for (int r = 0; r < 12; ++r) Recording("RLONG" + std::to_string(r) + ".DAT", "long", 30000);
  ASSERT_EQ(Rectool({"report", "--out", "free"}).status, 0);
  const auto free = Files(dir.path() / "free");
  ASSERT_EQ(free.size(), 14u);  // the pages, index.html and index.csv
  for (const rlim_t limit : {rlim_t{25} << 20, rlim_t{40} << 20, rlim_t{80} << 20}) {
    for (const char* jobs : {"2", "15"}) {
      const std::string where = "limit" + std::to_string(limit >> 20) + "-" + jobs;
      const Outcome run = Rectool({"report", "--out", where, "--jobs", jobs}, Stdout::File, limit);
      const auto files = Files(dir.path() / where);
      EXPECT_EQ(run.err.find("rectool: Out of memory!"), std::string::npos) << where;
      if (run.status == 0) {
        EXPECT_TRUE(files == free) << where;
        continue;
      }
      ASSERT_EQ(run.status, 1) << where << "\n" << run.err;
      std::size_t missing = 0;
      for (const auto& [name, bytes] : free) {
        if (name == "index.html") continue;
        if (files.count(name) != 0) {
          EXPECT_EQ(files.at(name), bytes) << where << " " << name;
          continue;
        }
        ++missing;
        const std::string recording = name.substr(0, name.size() - 5) + ".DAT";
        EXPECT_NE(run.err.find("rectool: " + recording + ": "), std::string::npos)
            << where << " " << recording << "\n"
            << run.err;
      }
      if (files.count("index.html") != 0 && missing != 0) {
        EXPECT_NE(files.at("index.html").find(std::to_string(missing) + " recording"),
                  std::string::npos)
            << where;
      }
    }
  }
}

// A recording of a million events in a 3 MB file: the page and the figure take no more memory
// than 64 MiB and twenty times the file, and the page shows the first events and counts the
// rest.
TEST_F(FaultsTest, PagesAndFiguresOfAMillionEventsStayWithinTheirMemory) {
  const std::string bytes = ManyEventsBytes(1000, 1000);
  dir.Write("Recorder/REVENTS.DAT", bytes);
  const rlim_t limit = (rlim_t{64} << 20) + 20 * bytes.size();
  Outcome run = Rectool({"report", "REVENTS", "-o", "page.html"}, Stdout::File, limit);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = dir.Read("page.html");
  EXPECT_LT(page.size(), std::size_t{2} << 20);
  EXPECT_NE(page.find("<dt>Events</dt><dd>1000000</dd>"), std::string::npos);
  EXPECT_NE(page.find("<tr id=\"event-2000\">"), std::string::npos);
  EXPECT_EQ(page.find("<tr id=\"event-2001\">"), std::string::npos);
  EXPECT_NE(page.find("998000 more events are not shown here; <code>rectool events "
                      "REVENTS.DAT</code> lists every one."),
            std::string::npos);
  for (const char* figure : {"f.svg", "f.png"}) {
    run = Rectool({"figure", "REVENTS", "--events", "-o", figure}, Stdout::File, limit);
    EXPECT_EQ(run.status, 0) << figure << "\n" << run.err;
    EXPECT_LT(dir.Read(figure).size(), std::size_t{1} << 20) << figure;
  }
  EXPECT_NE(dir.Read("f.svg").find("more events"), std::string::npos);
  run = Rectool({"report", "--out", "pages"}, Stdout::File, limit);
  EXPECT_EQ(run.status, 0) << run.err;
}

// report --out writes inside its folder only: a link there, to a file outside or dangling, is
// replaced by the page, and nothing outside is written or made.
TEST_F(FaultsTest, ReportReplacesLinksInItsFolder) {
  Recording("RCASE11.DAT", "eleven");
  Recording("RCASE12.DAT", "twelve");
  dir.Write("outside/victim.html", "victim");
  fs::create_directories(dir.path() / "pages");
  fs::create_symlink("../outside/victim.html", dir.path() / "pages/RCASE11.html");
  fs::create_symlink("../outside/made12.html", dir.path() / "pages/RCASE12.html");
  fs::create_symlink("../outside/index.html", dir.path() / "pages/index.html");
  const Outcome run = Rectool({"report", "--out", "pages"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(Files(dir.path() / "outside"),
            (std::map<std::string, std::string>{{"victim.html", "victim"}}));
  for (const char* page : {"RCASE11.html", "RCASE12.html", "index.html"}) {
    EXPECT_FALSE(fs::is_symlink(dir.path() / "pages" / page)) << page;
    EXPECT_NE(dir.Read(std::string("pages/") + page).find("</html>"), std::string::npos) << page;
  }
}

// The folder report --out opened is the one it writes into to the end: put aside while a page
// is being written and a link put in its place, it still takes the pages, and the link's
// target takes none. A page that is a FIFO holds the run up for the swap.
TEST_F(FaultsTest, ReportKeepsTheFolderItOpened) {
  dir.Write("Recorder/RFIRST.DAT", ManyEventsBytes(200, 10));
  dir.SetTime("Recorder/RFIRST.DAT", 5000);  // newest, so done first on one thread
  for (int r = 0; r < 4; ++r) {
    Recording("RNEXT" + std::to_string(r) + ".DAT", "next");
    dir.SetTime("Recorder/RNEXT" + std::to_string(r) + ".DAT", 1000 + r);
  }
  fs::create_directories(dir.path() / "pages");
  fs::create_directories(dir.path() / "elsewhere");
  ASSERT_EQ(mkfifo((dir.path() / "pages/RFIRST.html").c_str(), 0600), 0);
  const int fifo = open((dir.path() / "pages/RFIRST.html").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  Process report({"report", "--out", "pages", "--jobs", "1"});
  // The first page's bytes in the FIFO: the run is writing it, and waits for room.
  std::string first;
  char buffer[65536];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (first.empty() && std::chrono::steady_clock::now() < until) {
    const ssize_t n = read(fifo, buffer, 1);
    if (n > 0) first.append(buffer, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(first.empty());
  fs::rename(dir.path() / "pages", dir.path() / "aside");
  fs::create_directory_symlink("elsewhere", dir.path() / "pages");
  fcntl(fifo, F_SETFL, 0);
  for (ssize_t n; (n = read(fifo, buffer, sizeof buffer)) > 0;)
    first.append(buffer, static_cast<std::size_t>(n));
  close(fifo);
  const Outcome run = report.Wait();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(first.find("</html>"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
  for (const char* page : {"RNEXT0.html", "RNEXT3.html", "index.html"})
    EXPECT_TRUE(dir.Exists(std::string("aside/") + page)) << page;
}

// A folder that takes no more files is said once, and the report stops there.
TEST_F(FaultsTest, ReportIntoAFolderThatTakesNoFilesSaysSoOnce) {
  for (int r = 0; r < 6; ++r) Recording("R" + std::to_string(r) + ".DAT", "r", 200);
  const testsupport::SmallDisk disk(dir.path() / "full", 4 << 20, 3);
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs CAP_SYS_ADMIN)";
  fs::create_directory(dir.path() / "full/pages");
  for (int i = 0; i < 100; ++i) {  // what is left of the inodes
    const int fd = open((dir.path() / "full" / ("f" + std::to_string(i))).c_str(),
                        O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) break;
    close(fd);
  }
  const Outcome run = Rectool({"report", "--out", "full/pages"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "rectool: full/pages: No space left on device; the folder takes no more files, report "
            "stopped\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "full/pages"));
}

}  // namespace
