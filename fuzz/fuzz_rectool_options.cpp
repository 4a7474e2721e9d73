// rectool's command line of any words: parsing ends with a command or a usage answer, never a
// crash, and a usage answer always carries its message and exit code 2.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "rectool/options.hpp"
#include "rectool/single.hpp"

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
    // A command to run, with a drug that is one and a plot that can be drawn.
    if (parsed.command == nullptr) std::abort();
    if (const rectool::DrugOptions* o = parsed.OptionsOf<rectool::DrugOptions>();
        o != nullptr && (o->drug < 1 || o->drug > 27))
      std::abort();
    if (const rectool::PlotOptions* o = parsed.OptionsOf<rectool::PlotOptions>();
        o != nullptr &&
        (o->drug < 1 || o->drug > 27 || o->scale < 1 || o->scale > 8 || o->output.empty()))
      std::abort();
  }
  return 0;
}
