// The listing from real files: the bytes become a recorder file and a drug data file beside it,
// so the file layer's opens, stats and bounded reads are in the path, not only the decoder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "recording/recording_list.hpp"

namespace {

// A plain array, so that it outlives every exit handler, the one that clears it up included.
char directory[64] = "/tmp/fuzz-recording-list-XXXXXX";

const char* Directory() {
  static const bool made = [] {
    if (mkdtemp(directory) == nullptr) std::abort();
    std::strcat(directory, "/Recorder");
    mkdir(directory, 0755);
    std::atexit([] {
      const std::string r = directory;
      unlink((r + "/RFUZZ.DAT").c_str());
      unlink((r + "/dfuzz.dat").c_str());
      rmdir(r.c_str());
      rmdir(r.substr(0, r.rfind('/')).c_str());
    });
    return true;
  }();
  (void)made;
  return directory;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string dir = Directory();
  WriteFile(dir + "/RFUZZ.DAT", data, size);
  WriteFile(dir + "/dfuzz.dat", data, size / 2);
  const recording::RecordingList list = recording::ListRecordings(dir);
  if (!list.ok()) __builtin_trap();
  if (list.entries.size() != (size >= recording::kHeaderSize ? 1u : 0u)) __builtin_trap();
  for (const recording::RecordingListing& e : list.entries) {
    if (e.header.name.size() > 80 || e.drugFileName != "dfuzz.dat") __builtin_trap();
  }
  return 0;
}
