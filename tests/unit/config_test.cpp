#include "shell/config.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/files.hpp"
#include "shell/colours.hpp"
#include "tests/support/scenario.hpp"

namespace {

struct ConfigCase {
  const char* what;
  std::string bytes;
  bool laser;
  bool bw;
};

TEST(Config, SettingsFollowTheFilesGrammar) {
  const ConfigCase cases[] = {
      {"plain", "PRINTER LASER\r\nMONITOR BW\r\n", true, true},
      {"keyword in small letters", "monitor BW\r\n", false, true},
      {"value in small letters", "MONITOR bw\r\n", false, false},
      {"blank inside the value", "MONITOR B W\r\n", false, false},
      {"text around the value", "MONITOR   mono BW screen\r\n", false, true},
      {"keyword inside a word", "xxMonitorYY BW\r\n", false, true},
      {"both keywords in one word count as printer", "PRINTERMONITOR BW\r\n", false, false},
      {"last occurrence decides", "MONITOR BW\r\nMONITOR COLOR\r\n", false, false},
      {"line feeds alone do not end lines", "PRINTER LASER\nMONITOR BW\n", true, false},
      {"keyword alone on its line", "MONITOR\r\nBW x\r\nok", false, false},
      {"value after the word that runs across the line end", "MONITOR\r\nxx BW\r\n", false, true},
      {"character 26 ends the file", "PRINTER LASER\r\n\x1aMONITOR BW\r\n", true, false},
      {"keyword with nothing after it", "MONITOR", false, false},
      {"empty", "", false, false},
      {"only character 26", "\x1a\x1a\x1a", false, false},
      {"trailing blanks and lines", "MONITOR BW\r\n   \r\n\r\n   ", false, true},
      {"tabs are not skipped", "\tMONITOR BW\r\n", false, true},
  };
  for (const ConfigCase& c : cases) {
    shell::laserPrinter = false;
    shell::blackAndWhite = false;
    platform::ByteFile file;
    file.OpenMemory(c.bytes);
    shell::ReadSettings(file);
    EXPECT_EQ(shell::laserPrinter, c.laser) << c.what;
    EXPECT_EQ(shell::blackAndWhite, c.bw) << c.what;
  }
}

TEST(Config, WordsAreCutAt255AndReadingEndsOnAnyBytes) {
  std::string huge(100000, 'A');
  huge += " MONITOR BW";
  platform::ByteFile file;
  file.OpenMemory(huge);
  shell::TextReader reader(file);
  EXPECT_EQ(shell::ReadWord(reader).size(), 255u);
  EXPECT_EQ(shell::ReadWord(reader), "MONITOR ");

  std::string binary;
  for (int i = 0; i < 5000; ++i)
    binary += static_cast<char>((i * 37) % 256 == 26 ? 27 : (i * 37) % 256);
  shell::blackAndWhite = false;
  file.OpenMemory(binary);
  shell::ReadSettings(file);  // must return
}

TEST(Config, UpperCaseTouchesOnlySmallLetters) {
  std::string s = "abz AZ 09 \xe9\xff{}";
  shell::UpperCase(s);
  EXPECT_EQ(s, "ABZ AZ 09 \xe9\xff{}");
}

// A hand-made config.asc read as at start-up, then the slots the screen shows: the background,
// the panels, the highlight, and the plot's fill and curves, plus one slot the programs never
// draw with, so the whole column is seen to switch.
TEST(Colours, ConfigurationChoosesTheLook) {
  struct Slot {
    int slot;
    int colour, monochrome;
  } const slots[] = {
      {7, 7, 0},     // screen background: light grey, black
      {4, 1, 0},     // panel fill: blue, black
      {3, 15, 15},   // panel frames and text: white in both
      {1, 14, 15},   // highlighted text: yellow, white
      {2, 5, 1},     // highlight bar: magenta, blue
      {38, 8, 0},    // plot fill: dark grey, black
      {39, 14, 15},  // curves: yellow, white
      {43, 7, 1},
  };
  testsupport::WorkDir dir;
  for (const char* config : {"MONITOR BW\r\n", "PRINTER LASER\r\n", "monitor BW\r\n"}) {
    SCOPED_TRACE(config);
    const bool monochrome = std::string_view(config).find("BW") != std::string_view::npos;
    dir.Write("config.asc", config);
    // The start value. The scheme is left as the case before computed it: the colour look must
    // replace the monochrome one slot by slot.
    shell::blackAndWhite = false;
    shell::ReadConfiguration();
    EXPECT_EQ(shell::blackAndWhite, monochrome);
    for (const Slot& s : slots)
      EXPECT_EQ(shell::colours[s.slot], monochrome ? s.monochrome : s.colour) << "slot " << s.slot;
    if (monochrome) {
      for (int slot = 1; slot <= shell::kColourSlots; ++slot) {
        const int c = shell::colours[slot];
        EXPECT_TRUE(c == 0 || c == 1 || c == 15) << "slot " << slot;
      }
    }
  }
  shell::blackAndWhite = false;
  shell::ComputeColourScheme();
}

}  // namespace
