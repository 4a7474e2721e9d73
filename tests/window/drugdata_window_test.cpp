// drugdata in a real window on a sample recording: load it, pick a drug, see the plot, write
// its table, and compare the file with the table worked out here from the drug data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scenario.hpp"
#include "tests/window/window_harness.hpp"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

__extension__ typedef unsigned __int128 Wide;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::int32_t I32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

float F32(const std::string& b, std::size_t at) {
  const std::uint32_t bits = static_cast<std::uint32_t>(I32(b, at));
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// One drug of a drug data file, read here on its own terms.
struct Drug {
  int number = 0;
  std::int32_t length = 0, start = 0;
  std::vector<std::pair<float, float>> samples;
};

// The list cell of each drug number: column 1 or 3 and the row.
std::pair<int, int> CellOf(int drug) {
  const int left[] = {1, 2, 3, 4, 0, 0, 6, 7, 8, 9, 5, 10, 11, 12, 13};
  const int right[] = {14, 16, 15, 17, 18, 19, 20, 0, 21, 22, 23, 24, 25, 26, 27};
  for (int row = 1; row <= 15; ++row) {
    if (left[row - 1] == drug) return {1, row};
    if (right[row - 1] == drug) return {3, row};
  }
  return {0, 0};
}

// The usable drugs of a drug data file, each as its last entry describes it.
std::vector<Drug> UsableDrugs(const std::string& b) {
  std::vector<Drug> drugs;
  if (b.size() < 12) return drugs;
  const std::int32_t p = I32(b, b.size() - 4);
  if (p < 0 || static_cast<std::size_t>(p) + 8 > b.size()) return drugs;
  const std::int32_t count = I32(b, static_cast<std::size_t>(p));
  const std::int32_t length = I32(b, static_cast<std::size_t>(p) + 4) & 0xFFFF;
  for (std::int32_t i = 0; length > 0 && i < count; ++i) {
    const std::size_t at = static_cast<std::size_t>(p) + 8 + 16 * static_cast<std::size_t>(i);
    if (at + 16 > b.size()) break;
    Drug d;
    d.number = static_cast<signed char>(b[at]);
    d.length = length;
    d.start = I32(b, at + 8);
    const std::int32_t position = I32(b, at + 4), n = I32(b, at + 12);
    std::erase_if(drugs, [&](const Drug& e) { return e.number == d.number; });
    if (CellOf(d.number).first == 0 || position < 0 || d.start < 0 || d.start > length || n < 2 ||
        static_cast<std::size_t>(position) + 8 * static_cast<std::size_t>(n) > b.size())
      continue;
    for (std::int32_t k = 0; k < n; ++k)
      d.samples.push_back(
          {F32(b, static_cast<std::size_t>(position) + 8 * static_cast<std::size_t>(k)),
           F32(b, static_cast<std::size_t>(position) + 8 * static_cast<std::size_t>(k) + 4)});
    drugs.push_back(d);
  }
  return drugs;
}

// v in fixed point with `decimals` digits, rounded from its exact binary value with halves
// away from zero, right-aligned in `width`.
std::string Fixed(long double v, int decimals, std::size_t width) {
  const bool negative = v < 0;
  int e = 0;
  const long double fraction = std::frexp(std::fabs(v), &e);
  Wide scaled = static_cast<Wide>(static_cast<unsigned long long>(std::ldexp(fraction, 64)));
  for (int i = 0; i < decimals; ++i) scaled *= 10;
  const int shift = 64 - e;  // the table's values all lie below 2^63
  if (shift >= 128) {
    scaled = 0;
  } else if (shift > 0) {
    const bool up = ((scaled >> (shift - 1)) & 1) != 0;
    scaled = (scaled >> shift) + (up ? 1 : 0);
  }
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(scaled % 10)));
    scaled /= 10;
  } while (scaled != 0);
  while (digits.size() <= static_cast<std::size_t>(decimals)) digits.insert(0, "0");
  if (decimals > 0) digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
  if (negative) digits.insert(0, "-");
  return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

const char* const kNames[] = {"",
                              "Enflurane",
                              "Halothane",
                              "Isoflurane",
                              "Nitrous Oxide",
                              "Methohexital",
                              "Diazepam",
                              "Droperidol",
                              "Etomidate",
                              "Ketamine",
                              "Midazolam",
                              "Propofol",
                              "Thiopental",
                              "Flumazenil",
                              "Alfentanil",
                              "Meperidine",
                              "Fentanyl",
                              "Methadone",
                              "Morphine",
                              "Sufentanil",
                              "Naloxone",
                              "Atracurium",
                              "Curare",
                              "Metocurine",
                              "Pancuronium",
                              "Vecuronium",
                              "Edrophonium",
                              "Neostigmine"};

std::string Unit(int drug) {
  if (drug <= 4) return " % ";
  return drug == 14 || drug == 16 || drug == 19 ? "mcg/cc" : "mg/cc";
}

long double Factor(int drug) {
  switch (drug) {
    case 1:
      return 55.55L;
    case 2:
      return 43.5L;
    case 3:
      return 71.43L;
    case 4:
      return 212.76L;
    default:
      return 1.0L;
  }
}

std::string ExpectedTable(const Drug& d) {
  std::string out = std::string(kNames[d.number]) + "  " + Unit(d.number) + "\r\n";
  out += "     Time (min)      Plasma Conc.      Effect Conc. \r\n";
  const float step =
      static_cast<float>(static_cast<long double>(static_cast<float>(d.length - d.start)) /
                         (static_cast<long double>(d.samples.size()) * 60));
  float t = static_cast<float>(d.start) / 60.0f;
  auto decimals = [](float v) { return v <= 0.005L ? 4 : v < 0.05L ? 3 : 2; };
  for (std::size_t k = 0; k < d.samples.size(); ++k) {
    if (k > 0) t = t + step;
    const auto [p, q] = d.samples[k];
    out += Fixed(t, 1, 10) + Fixed(p * Factor(d.number), decimals(p), 20) +
           Fixed(q * Factor(d.number), decimals(q), 20) + "\r\n";
  }
  return out;
}

int ListBoxX(int column) {
  return column == 1 ? 153 : 437;
}
int ListBoxY(int row) {
  return 48 + 12 * (row - 1);
}

TEST(DrugDataWindow, PlotsAndExportsADrugOfASampleRecording) {
  WorkDir made;
  Shell("'" + ProgramPath("MAKE_SAMPLES") + "' '" + made.path().string() + "' >/dev/null 2>&1");

  // The first recording, by name, whose drug data file offers a drug; an inhaled agent if any.
  std::optional<Drug> chosen;
  fs::path recorder, drugFile;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(made.path() / "Recorder")) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& r : files) {
    std::string name = r.filename().string();
    if (name.empty() || (name[0] != 'R' && name[0] != 'r')) continue;
    name[0] = name[0] == 'R' ? 'D' : 'd';
    const fs::path d = r.parent_path() / name;
    if (!fs::exists(d)) continue;
    const std::vector<Drug> drugs = UsableDrugs(ReadFile(d));
    if (drugs.empty()) continue;
    auto inhaled =
        std::find_if(drugs.begin(), drugs.end(), [](const Drug& x) { return x.number <= 4; });
    chosen = inhaled != drugs.end() ? *inhaled : drugs.front();
    recorder = r;
    drugFile = d;
    break;
  }
  ASSERT_TRUE(chosen) << "no sample recording offers a drug";

  WorkDir dir;
  fs::create_directories(dir.path() / "Recorder");
  fs::copy_file(recorder, dir.path() / "Recorder" / recorder.filename());
  fs::copy_file(drugFile, dir.path() / "Recorder" / drugFile.filename());
  std::ofstream(dir.path() / "config.asc", std::ios::binary) << "MONITOR COLOR\r\n";

  RunningProgram program("DRUGDATA", dir.path().string());
  ASSERT_TRUE(program.HasWindow());
  program.Click(60, 52);   // Load File
  program.Click(153, 44);  // the recording on line 1
  program.Settle(900);     // the wait box stands for half a second
  program.Click(60, 66);   // Drug List
  const auto [column, row] = CellOf(chosen->number);
  program.Click(ListBoxX(column), ListBoxY(row));
  program.MoveTo(620, 345);
  PngImage screen;
  ASSERT_TRUE(program.Capture(screen));

  // The panel, its frame and the axes.
  EXPECT_EQ(PixelAt(screen, 11, 241), 8);
  EXPECT_EQ(PixelAt(screen, 629, 339), 8);
  for (auto [x, y] : {std::pair{10, 240},
                      {630, 240},
                      {10, 340},
                      {630, 340},
                      {42, 320},
                      {598, 320},
                      {42, 261},
                      {320, 320}})
    EXPECT_EQ(PixelAt(screen, x, y), 15) << x << "," << y;
  // The solid curve starts at the first sample: (start / 60, plasma) mapped onto the area.
  const float minutes = static_cast<float>(chosen->length) / 60.0f;
  float top = chosen->samples[0].first;
  for (const auto& s : chosen->samples) top = std::max(top, s.first);
  if (!(top > 0)) top = 0.001f;
  top = static_cast<float>(top * Factor(chosen->number));
  const float scaleX = 556.0f / minutes, scaleY = -60.0f / top;
  const float v1 = static_cast<float>(chosen->samples[0].first * Factor(chosen->number));
  const float x1 = scaleX * (static_cast<float>(chosen->start) / 60.0f) + 42.0f;
  const float y1 = scaleY * v1 + 320.0f;
  EXPECT_EQ(
      PixelAt(screen, static_cast<int>(std::nearbyint(x1)), static_cast<int>(std::nearbyint(y1))),
      14);
  int curve = 0;
  for (int y = 200; y <= 339; ++y)
    for (int x = 43; x <= 629; ++x) curve += PixelAt(screen, x, y) == 14;
  EXPECT_GT(curve, 100);
  // The pick's mark in the list.
  int mark = 0;
  for (int y = ListBoxY(row) - 4; y <= ListBoxY(row) + 3; ++y)
    for (int x = ListBoxX(column) - 4; x <= ListBoxX(column) + 4; ++x)
      mark += PixelAt(screen, x, y) == 15;
  EXPECT_GT(mark, 3);

  program.Click(60, 222);  // Output Data
  program.Type("table.txt");
  program.Key("Return");
  program.Click(60, 80);  // Exit Program
  EXPECT_EQ(program.WaitForExit(), 0);
  const std::string written = ReadFile(dir.path() / "table.txt");
  EXPECT_EQ(written, ExpectedTable(*chosen)) << kNames[chosen->number];
}

}  // namespace
