#pragma once
// config.asc: two settings, read once at start-up with the file's own loose grammar.
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace shell {

extern bool laserPrinter;

// Characters of a text file one at a time: a character 26 ends the file as its physical end does.
class TextReader {
 public:
  explicit TextReader(platform::ByteFile& file) : file_(file) {}
  bool Eof();
  char Peek();  // the next character without taking it; 26 at the end
  char Get();   // the next character; 26 at the end
 private:
  bool Fill();
  platform::ByteFile& file_;
  char buffer_[4096];
  std::size_t length_ = 0;
  std::size_t next_ = 0;
};

std::string ReadWord(TextReader& reader);
void UpperCase(std::string& text);

// Reads the settings from an open file (the body of ReadConfiguration, without the opening and
// the colour scheme).
void ReadSettings(platform::ByteFile& file);
void ReadConfiguration();

}  // namespace shell
