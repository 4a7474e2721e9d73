#include "shell/config.hpp"

#include <gtest/gtest.h>

#include "platform/files.hpp"
#include "shell/colours.hpp"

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

TEST(Colours, BothColumns) {
  shell::blackAndWhite = false;
  shell::ComputeColourScheme();
  EXPECT_EQ(shell::colours[1], 14);
  EXPECT_EQ(shell::colours[2], 5);
  EXPECT_EQ(shell::colours[3], 15);
  EXPECT_EQ(shell::colours[4], 1);
  EXPECT_EQ(shell::colours[7], 7);
  EXPECT_EQ(shell::colours[38], 8);
  EXPECT_EQ(shell::colours[39], 14);
  EXPECT_EQ(shell::colours[52], 7);
  shell::blackAndWhite = true;
  shell::ComputeColourScheme();
  EXPECT_EQ(shell::colours[1], 15);
  EXPECT_EQ(shell::colours[2], 1);
  EXPECT_EQ(shell::colours[4], 0);
  EXPECT_EQ(shell::colours[7], 0);
  EXPECT_EQ(shell::colours[39], 15);
  for (int slot = 1; slot <= shell::kColourSlots; ++slot) {
    const int c = shell::colours[slot];
    EXPECT_TRUE(c == 0 || c == 1 || c == 15) << slot;
  }
  shell::blackAndWhite = false;
  shell::ComputeColourScheme();
}

}  // namespace
