// rectool figure and report over a recorder file and a drug data file of any bytes: each ends
// with 0 or 1, the SVG parses as XML as far as its tags go (every element closed, no markup
// character loose in a text), the PNG is whole, and the page holds no markup from the file.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_recording_input.hpp"
#include "rectool/rectool.hpp"

namespace {

using fuzzinput::Check;
using fuzzinput::Read;

const std::string& Dir() {
  static const std::string dir = fuzzinput::MakeWorkDir("charts-fuzz");
  return dir;
}

int Rectool(std::vector<std::string> args) {
  args.insert(args.begin(), {"rectool", "--dir", Dir()});
  std::ostringstream out, err;
  return rectool::Run(args, out, err);
}

// Tags open and close in order, and no '<' or '&' stands loose in the text between them.
void CheckMarkup(const std::string& text) {
  std::vector<std::string> open;
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const std::size_t end = text.find('>', at);
    Check(end != std::string::npos);
    const std::string tag = text.substr(at + 1, end - at - 1);
    if (tag.empty() || tag[0] == '?' || tag[0] == '!') continue;
    if (tag[0] == '/') {
      Check(!open.empty() && open.back() == tag.substr(1));
      open.pop_back();
    } else if (tag.back() != '/') {
      const std::string name = tag.substr(0, tag.find(' '));
      if (name != "meta") open.push_back(name);
    }
    const std::size_t next = text.find('<', end);
    const std::string between = text.substr(end + 1, next - end - 1);
    for (std::size_t amp = between.find('&'); amp != std::string::npos;
         amp = between.find('&', amp + 1))
      Check(between.find(';', amp) != std::string::npos);
  }
  Check(open.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!fuzzinput::WriteRecording(Dir(), data, size)) return 0;
  const std::uint8_t choice = data[0];
  std::vector<std::string> window;
  if (choice & 1) window = {"--from", "0.5", "--to", "0:03:00"};

  std::vector<std::string> figure = {"figure", "RF.DAT", "--events", "--signs", "all"};
  figure.insert(figure.end(), window.begin(), window.end());
  figure.insert(figure.end(), {"--size", "400x300"});
  const std::string svg = Dir() + "/f.svg", png = Dir() + "/f.png", html = Dir() + "/r.html";
  for (const std::string* out : {&svg, &png}) {
    std::vector<std::string> args = figure;
    args.insert(args.end(), {"-o", *out});
    std::filesystem::remove(*out);
    const int code = Rectool(args);
    Check(code == 0 || code == 1);
    if (std::filesystem::exists(*out)) {
      const std::string file = Read(*out);
      if (out == &svg) CheckMarkup(file);
      if (out == &png)
        Check(file.size() > 8 && file.compare(file.size() - 8, 8, "IEND\xAE\x42\x60\x82") == 0);
    }
  }
  std::filesystem::remove(html);
  const int code = Rectool({"report", "RF.DAT", "-o", html});
  Check(code == 0 || code == 1);
  if (std::filesystem::exists(html)) {
    const std::string page = Read(html);
    CheckMarkup(page.substr(page.find("<html")));
    Check(page.find("<script") == std::string::npos);
  }
  return 0;
}
