/*
 * Reads config.asc and turns two kinds of entry into the flags laserPrinter and blackAndWhite,
 * after which the colour scheme is computed. The text reader hands out buffered characters; a loop
 * takes words from it, and a word holding a keyword makes the rest of its line the value. A
 * setting the file never mentions keeps the value it had, and a later mention overrides an earlier
 * one.
 */
#include "shell/config.hpp"

#include "shell/colours.hpp"
#include "shell/frame.hpp"

namespace shell {

bool laserPrinter = false;

namespace {

constexpr std::size_t kMaxString = 255;
constexpr char kEndOfFile = 26;
constexpr char kCarriageReturn = 13;
constexpr char kLineFeed = 10;

// The rest of the current line, up to the carriage return and at most 255 characters; then the
// line end itself (a carriage return and a line feed right behind it) is passed over.
std::string ReadRestOfLine(TextReader& reader) {
  std::string value;
  while (!reader.Eof() && reader.Peek() != kCarriageReturn) {
    const char c = reader.Get();
    if (value.size() < kMaxString) value += c;
  }
  if (!reader.Eof()) {
    reader.Get();
    if (!reader.Eof() && reader.Peek() == kLineFeed) reader.Get();
  }
  return value;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

bool TextReader::Fill() {
  if (next_ < length_) return true;
  length_ = file_.Read(buffer_, sizeof buffer_);
  next_ = 0;
  return length_ > 0;
}

bool TextReader::Eof() {
  // A character 26 is never taken from the buffer, so once it is reached each further call reports
  // the end too.
  return !Fill() || buffer_[next_] == kEndOfFile;
}

char TextReader::Peek() {
  return Eof() ? kEndOfFile : buffer_[next_];
}

char TextReader::Get() {
  return Eof() ? kEndOfFile : buffer_[next_++];
}

// Only a blank ends a word, not a line end, so a word can begin with leftovers of the line before;
// ReadSettings therefore searches it for a keyword instead of comparing it whole.
std::string ReadWord(TextReader& reader) {
  while (!reader.Eof() && reader.Peek() == ' ') reader.Get();
  std::string word;
  while (!reader.Eof()) {
    const char c = reader.Get();
    if (word.size() < kMaxString) word += c;
    if (c == ' ') break;
  }
  return word;
}

void UpperCase(std::string& text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void ReadSettings(platform::ByteFile& file) {
  TextReader reader(file);
  while (!reader.Eof()) {
    std::string word = ReadWord(reader);
    UpperCase(word);
    if (Contains(word, "PRINTER")) {
      // Only the keyword is upper-cased: "printer LASER" gives true, "PRINTER laser" false.
      laserPrinter = Contains(ReadRestOfLine(reader), "LASER");
    } else if (Contains(word, "MONITOR")) {
      blackAndWhite = Contains(ReadRestOfLine(reader), "BW");
    }
  }
}

void ReadConfiguration() {
  platform::ByteFile file;
  if (!file.Open("config.asc")) {
    ReportMissingConfiguration("Error - Configuration file config.asc not found.");
    laserPrinter = false;
    blackAndWhite = false;
    ComputeColourScheme();
    return;
  }
  ReadSettings(file);
  file.Close();
  ComputeColourScheme();
}

}  // namespace shell
