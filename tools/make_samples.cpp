// Writes a directory of sample recordings for the review programs: <dir>/Recorder/ with a
// recorder file and a drug data file per case, and <dir>/config.asc.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "tools/case_model.hpp"
#include "tools/recording_files.hpp"

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), so file times do not depend on
// the time zone of the machine that makes the samples.
long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
  }
  return false;
}

std::string Lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::string Clock(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

constexpr const char* kUsage =
    "Usage: make_samples DIRECTORY\n"
    "Writes sample recordings of simulated anaesthetics into DIRECTORY/Recorder/ (a recorder\n"
    "file and a drug data file per case) and DIRECTORY/config.asc, making the folders as\n"
    "needed, and lists the cases written. A folder whose name begins with '-' is given\n"
    "as ./-NAME or after --.\n";

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "--") == 0) first = 2;
  // An option that is not known is never taken for a folder to make.
  if (argc != first + 1 || (first == 1 && argv[1][0] == '-')) {
    if (argc == 2) std::fprintf(stderr, "make_samples: unknown option %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string root = argv[first];
  const std::string recorder = root + "/Recorder";
  if (!MakeDirectory(root) || !MakeDirectory(recorder)) {
    std::fprintf(stderr, "make_samples: cannot create %s: %s\n", recorder.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (!samples::WriteBinaryFile(root + "/config.asc", "PRINTER LASER\r\nMONITOR COLOR\r\n")) {
    std::fprintf(stderr, "make_samples: cannot write %s/config.asc\n", root.c_str());
    return 1;
  }

  for (const casemodel::SampleCase& c : casemodel::SampleCases()) {
    const casemodel::Recording rec = casemodel::Simulate(c);
    const casemodel::CaseFiles files = casemodel::CaseFileBytes(c, rec);

    std::string rName = "R" + c.stem + ".DAT", dName = "D" + c.stem + ".DAT";
    if (c.lowerCase) rName = Lower(rName), dName = Lower(dName);
    // The simulator closes its files when the case ends.
    const std::time_t stamp =
        DaysFromCivil(c.year, c.month, c.day) * 86400L + c.startMinuteOfDay * 60L + rec.length;
    for (const auto& [name, bytes] : {std::pair{rName, &files.recorder}, {dName, &files.drugs}}) {
      const std::string path = recorder + "/" + name;
      if (!samples::WriteBinaryFile(path, *bytes) || !samples::SetFileTime(path, stamp)) {
        std::fprintf(stderr, "make_samples: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    std::printf("%-12s %-30s %s\n", rName.c_str(), c.title.c_str(), Clock(rec.length).c_str());
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "make_samples: cannot write the list of cases: %s\n",
                 std::strerror(errno));
    return 1;
  }
  return 0;
}
