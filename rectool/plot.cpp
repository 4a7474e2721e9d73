#include "rectool/plot.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "drugview/plot_screen.hpp"
#include "platform/files.hpp"
#include "platform/graphics.hpp"
#include "platform/png.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/recorder_header.hpp"
#include "rectool/command_support.hpp"

namespace rectool {
namespace {

// drugdata lists, and so loads, only a recording whose header it can read whole.
bool ReadHeader(const std::string& path, std::string& error) {
  platform::ByteFile file;
  if (!file.OpenHost(path)) {
    error = "cannot read " + path + ": " + OpenFailureText(path);
    return false;
  }
  std::string bytes(recording::kHeaderSize, '\0');
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  recording::RecorderHeader header;
  if (recording::DecodeHeader(bytes, header)) return true;
  error = recording::BodyFailureText(recording::BodyFailure::CannotReadHeader, path);
  return false;
}

// config.asc's bytes; empty, with the reason in `failure`, when there is no file to read.
std::string ReadConfig(const std::string& path, std::string& failure) {
  platform::ByteFile file;
  if (path.empty() || !file.OpenHost(path)) {
    failure = path.empty() ? "not found" : OpenFailureText(path);
    return "";
  }
  std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(file.Size(), 0)), '\0');
  bytes.resize(file.Read(bytes.data(), bytes.size()));
  return bytes;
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
  if (!ReadHeader(request.recorderPath, result.error)) return result;
  drugview::PlotScreenData data;
  data.drug = request.drug;
  data.config = ReadConfig(request.configPath, result.configFailure);
  // As drugdata reads them: a drug data file that is missing or damaged has no drug, and a
  // series that cannot be read has no plot; rectool's caller has said why already.
  if (!request.drugPath.empty()) data.index = recording::ReadDrugIndex(request.drugPath);
  if (data.index.present[static_cast<std::size_t>(request.drug)]) {
    recording::DrugSeriesResult read =
        recording::ReadDrugSeries(request.drugPath, data.index, request.drug);
    if (read.ok()) data.series = std::move(read.series);
  }
  result.drawn = drugview::DrawPlotScreen(std::move(data));
  if (result.drawn) result.png = Scaled(platform::TheScreen(), request.scale);
  return result;
}

}  // namespace rectool
