#include "rectool/plot.hpp"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "drugview/drug_file.hpp"
#include "drugview/drug_list_panel.hpp"
#include "drugview/drugdata_program.hpp"
#include "platform/graphics.hpp"
#include "platform/headless/headless.hpp"
#include "platform/output_file.hpp"
#include "platform/png.hpp"
#include "shell/frame.hpp"
#include "shell/regions.hpp"

namespace rectool {
namespace {

namespace fs = std::filesystem;

// A fresh directory for the program's run, removed with everything in it at the end. drugdata
// deletes its scratch files when it ends, so it must never run in the user's directory.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "rectool-plot-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The working directory for the run, put back however the run ends.
class InDirectory {
 public:
  explicit InDirectory(const fs::path& path) : previous_(fs::current_path()) {
    fs::current_path(path);
  }
  ~InDirectory() {
    std::error_code ec;
    fs::current_path(previous_, ec);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path previous_;
};

// A stream sent elsewhere for the life of the object.
class Redirected {
 public:
  Redirected(std::ostream& stream, std::ostream& to)
      : stream_(stream), previous_(stream.rdbuf(to.rdbuf())) {}
  ~Redirected() { stream_.rdbuf(previous_); }
  Redirected(const Redirected&) = delete;
  Redirected& operator=(const Redirected&) = delete;

 private:
  std::ostream& stream_;
  std::streambuf* previous_;
};

struct Point {
  int x;
  int y;
};

// A pixel inside cell (column, row) of a region, from the program's own grid: the cell's last
// column and row that still lie inside the region.
Point CellPoint(std::uint8_t region, int column, int row) {
  const shell::ScreenRegion& r = shell::regions[region];
  const shell::RegionGrid& g = shell::GridOf(region);
  return {std::min<int>(g.columnBounds[static_cast<std::size_t>(column)], r.right - 1),
          std::min<int>(g.rowBounds[static_cast<std::size_t>(row)], r.bottom - 1)};
}

void ClickAt(Point p) {
  platform::headless::Click(p.x, p.y);
}

bool FindDrugCell(int drug, int& column, int& row) {
  for (column = 1; column <= drugview::kSelectionColumns; ++column)
    for (row = 1; row <= drugview::kSelectionRows; ++row)
      if (drugview::DrugCellAt(column, row).drug == drug) return true;
  return false;
}

bool CopyInto(const std::string& from, const fs::path& directory, std::string& error) {
  std::error_code ec;
  fs::copy_file(from, directory / fs::path(from).filename(), ec);
  if (ec) error = "cannot read " + from + ": " + ec.message();
  return !ec;
}

std::string Scaled(const platform::Screen& screen, int scale) {
  const int w = platform::kScreenWidth, h = platform::kScreenHeight;
  const auto n = static_cast<std::size_t>(scale);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w * h) * n * n);
  std::size_t at = 0;
  for (int y = 0; y < h; ++y) {
    const std::size_t rowStart = at;
    for (int x = 0; x < w; ++x)
      for (std::size_t i = 0; i < n; ++i)
        pixels[at++] = screen.pixels[static_cast<std::size_t>(y * w + x)];
    const std::size_t rowLength = at - rowStart;
    for (std::size_t i = 1; i < n; ++i, at += rowLength)
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(rowStart), rowLength,
                  pixels.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return platform::EncodePng(pixels.data(), w * scale, h * scale, platform::Palette());
}

}  // namespace

PlotResult PlotScreen(const PlotRequest& request) {
  PlotResult result;
  ScratchDirectory scratch;
  if (scratch.path().empty()) {
    result.error = "cannot make a scratch directory";
    return result;
  }
  const fs::path recorder = scratch.path() / "Recorder";
  std::error_code ec;
  fs::create_directory(recorder, ec);
  if (ec || !CopyInto(request.recorderPath, recorder, result.error) ||
      // A name without an R names itself as its drug data file, as drugdata derives it.
      (!request.drugPath.empty() && request.drugPath != request.recorderPath &&
       !CopyInto(request.drugPath, recorder, result.error)))
    return result;
  if (request.configPath.empty()) {
    result.configFailure = "not found";
  } else {
    fs::copy_file(request.configPath, scratch.path() / "config.asc", ec);
    if (ec) result.configFailure = ec.message();
  }
  if (!result.configFailure.empty()) {
    // An empty config.asc gives the built-in colours without the box that a missing one opens.
    platform::OutputFile empty;
    if (!empty.Create((scratch.path() / "config.asc").string()) || !empty.Finish()) {
      result.error = "cannot make a scratch file: " + platform::ErrorText(empty.Error());
      return result;
    }
  }

  const shell::Program program = drugview::DrugDataProgram();
  shell::UseProgram(program);  // the geometry the clicks are aimed by
  int column = 0, row = 0;
  if (!FindDrugCell(request.drug, column, row)) return result;

  namespace headless = platform::headless;
  headless::Reset();
  ClickAt(CellPoint(shell::kMainPanel, 1, 1));       // Load File
  ClickAt(CellPoint(shell::kRecordingPanel, 1, 1));  // the one recording's check square
  ClickAt(CellPoint(shell::kMainPanel, 1, 2));       // Drug List
  ClickAt(CellPoint(shell::kListPanel, column, row));
  headless::Poll(platform::kScreenWidth - 1, platform::kScreenHeight - 1);  // over no item
  platform::Screen screen;
  headless::Check([&] {
    result.drawn = drugview::drugSeries.loadedDrug == request.drug;
    screen = platform::TheScreen();
  });
  {
    // drugdata's own words go to rectool's caller, not straight to the terminal.
    std::ostringstream said;
    {
      const Redirected err(std::cerr, said), out(std::cout, said);
      const InDirectory in(scratch.path());
      shell::RunProgram(program);
    }
    result.said = said.str();
  }
  headless::Reset();
  if (result.drawn) result.png = Scaled(screen, request.scale);
  return result;
}

}  // namespace rectool
