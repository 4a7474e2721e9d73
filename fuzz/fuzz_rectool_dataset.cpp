// rectool dataset over a recorder file and a drug data file of any bytes: it ends with 0 or 1,
// and what it writes is whole: every CSV row has the heading's cells, and the JSON parses with
// one value per row in every column.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rectool/command_support.hpp"
#include "rectool/dataset.hpp"
#include "rectool/options.hpp"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// A working directory of its own, made once, that holds Recorder/.
const std::string& Dir() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "dataset-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    std::filesystem::create_directories(std::filesystem::path(pattern) / "Recorder");
    return pattern;
  }();
  return dir;
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const std::string& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

// The cell count of every CSV row; a quoted cell may hold line ends.
std::vector<std::size_t> CellCounts(const std::string& text) {
  std::vector<std::size_t> rows;
  std::size_t cells = 1;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') ++cells;
    if (c == '\n') {
      rows.push_back(cells);
      cells = 1;
    }
  }
  Check(!quoted && cells == 1);  // the last row ends with its line end
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  // The first byte picks the options, the next two how many bytes the recorder file takes.
  const std::uint8_t choice = data[0];
  const std::size_t split = std::min<std::size_t>(size - 3, data[1] | (data[2] << 8));
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  Write(Dir() + "/Recorder/RF.DAT", bytes.substr(0, split));
  Write(Dir() + "/Recorder/DF.DAT", bytes.substr(split));

  std::vector<std::string> args = {"rectool", "--dir", Dir(), "dataset", "-o", Dir() + "/out"};
  if (choice & 1) args.insert(args.end(), {"--interval", choice & 2 ? "7.5" : "60"});
  if (choice & 4) args.insert(args.end(), {"--around", "a", "--before", "5", "--after", "20"});
  if (choice & 8) args.insert(args.end(), {"--from", "10", "--to", "0:10:00"});
  const bool json = (choice & 0x30) == 0x10, longForm = (choice & 0x30) == 0x20;
  if (json) args.insert(args.end(), {"--format", "json"});
  if (longForm) args.emplace_back("--long");
  if (choice & 0x40) args.insert(args.end(), {"--signs", "hr,abp_mean,temp"});
  const rectool::Parsed parsed = rectool::ParseCommandLine(args);
  Check(parsed.exitCode == -1);
  // Two threads: enough to make recordings out of order, few enough to keep each run quick.
  std::ostringstream err;
  rectool::Messages messages(err);
  const int code = rectool::RunDataset(parsed.options, messages, 2);
  Check(code == 0 || code == 1);
  if (code != 0) return 0;

  const std::string written = Read(Dir() + "/out");
  if (json) {
    const nlohmann::json j = nlohmann::json::parse(written);
    for (const auto& r : j["recordings"]) {
      const std::size_t rows = r["values"]["time_s"].size();
      for (const auto& [name, column] : r["values"].items()) Check(column.size() == rows);
    }
    return 0;
  }
  const std::vector<std::size_t> rows = CellCounts(written);
  Check(!rows.empty());
  for (std::size_t cells : rows) Check(cells == rows.front());
  return 0;
}
