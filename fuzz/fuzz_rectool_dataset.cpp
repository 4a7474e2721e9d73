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

#include "fuzz/fuzz_recording_input.hpp"
#include "rectool/command_support.hpp"
#include "rectool/dataset.hpp"
#include "rectool/options.hpp"

namespace {

using fuzzinput::Check;
using fuzzinput::Read;

const std::string& Dir() {
  static const std::string dir = fuzzinput::MakeWorkDir("dataset-fuzz");
  return dir;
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
  if (!fuzzinput::WriteRecording(Dir(), data, size)) return 0;
  // The first byte picks the options, the next two how many bytes the recorder file takes.
  const std::uint8_t choice = data[0];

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
  const int code = rectool::RunDataset(*parsed.OptionsOf<rectool::DatasetOptions>(), messages, 2);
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
