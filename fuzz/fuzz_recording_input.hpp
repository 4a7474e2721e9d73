#pragma once
// What the fuzz targets over a whole recording share: a working directory of their own that
// holds Recorder/, the input laid out there as a recorder file and a drug data file, and the
// reading back of what a command wrote.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace fuzzinput {

inline void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A fresh directory under the temporary one, named from `prefix`, that holds Recorder/.
inline std::string MakeWorkDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  Check(mkdtemp(pattern.data()) != nullptr);
  std::filesystem::create_directories(std::filesystem::path(pattern) / "Recorder");
  return pattern;
}

inline void Write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Read(const std::string& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

// The input as Recorder/RF.DAT and Recorder/DF.DAT of `dir`: the first byte is left to the
// target's choices, the next two say how many of the remaining bytes the recorder file takes,
// and the drug data file has the rest. False when the input is too short to say.
inline bool WriteRecording(const std::string& dir, const std::uint8_t* data, std::size_t size) {
  if (size < 3) return false;
  const std::size_t split = std::min<std::size_t>(size - 3, data[1] | (data[2] << 8));
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  Write(dir + "/Recorder/RF.DAT", bytes.substr(0, split));
  Write(dir + "/Recorder/DF.DAT", bytes.substr(split));
  return true;
}

}  // namespace fuzzinput
