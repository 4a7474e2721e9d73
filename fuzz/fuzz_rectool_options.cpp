// rectool's command line of any words: parsing ends with a command or a usage answer, never a
// crash, and a usage answer always carries its message and exit code 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rectool/options.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The words of the command line, separated by NUL bytes as in a process's argument block.
  std::vector<std::string> args = {"rectool"};
  std::string word;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (!word.empty()) args.push_back(word);
  const rectool::Parsed parsed = rectool::ParseCommandLine(args);
  if (parsed.exitCode == 2 && parsed.err.empty()) std::abort();
  if (parsed.exitCode == -1) {
    const rectool::Options& o = parsed.options;
    if ((o.command == rectool::Command::Drug || o.command == rectool::Command::Plot) &&
        (o.drug < 1 || o.drug > 27))
      std::abort();
    if (o.command == rectool::Command::Plot && (o.scale < 1 || o.scale > 8 || o.output.empty()))
      std::abort();
  }
  return 0;
}
