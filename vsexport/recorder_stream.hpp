#pragma once
// The body of a recorder file: vital-sign samples with the event messages that follow each,
// read into a timeline of linked nodes for one export and released right after it.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "vsexport/node_store.hpp"

namespace vsexport {

constexpr std::size_t kSampleSize = 67;
constexpr std::uint8_t kSampleRecord = 1;

// One sample as the simulator wrote it, reserved bytes included; fields are read by offset.
struct VitalSignSample {
  std::array<std::uint8_t, kSampleSize> bytes{};

  std::uint16_t Word(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
  }
  std::uint16_t Time() const { return Word(0); }
  std::int16_t Integer(std::size_t offset) const { return static_cast<std::int16_t>(Word(offset)); }
  float Real(std::size_t offset) const {
    const std::uint32_t bits =
        std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
        std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

using EventText = std::basic_string<char, std::char_traits<char>, nodestore::Allocator<char>>;

struct EventNode : nodestore::StoredNode {
  std::uint8_t type = 0;
  std::uint8_t subtype = 0;
  EventText text;  // at most 255 characters
  EventNode* next = nullptr;
};

struct SampleNode : nodestore::StoredNode {
  SampleNode() = default;
  // Made straight from the record's bytes, which are written once.
  explicit SampleNode(const std::uint8_t* bytes) {
    std::memcpy(sample.bytes.data(), bytes, kSampleSize);
  }

  VitalSignSample sample;
  EventNode* firstEvent = nullptr;
  EventNode* lastEvent = nullptr;
  SampleNode* next = nullptr;
};

struct Timeline {
  SampleNode* firstSample = nullptr;
  SampleNode* lastSample = nullptr;
};

// The record loop appends to the working timeline; the export walks the loaded one.
extern Timeline workingTimeline;
extern Timeline loadedTimeline;

// Where the reader's failure messages go: the error box in the program.
using ReportFailure = void (*)(std::string_view message);

// Builds the loaded timeline from the loaded recording's recorder file, reporting every failure
// in the error box.
void ReadTimeline();
// The same from a file already open (a disk file or a block of memory); `path` is only used in
// messages. The file is closed at the end.
void ReadTimelineFrom(platform::ByteFile& file, std::string_view path, ReportFailure report);
// The record loop alone: appends the records from the file's position to its end to the working
// timeline, events included.
void ReadRecords(platform::ByteFile& file, ReportFailure report);
// Frees every node of both timelines and leaves both empty.
void ReleaseTimeline();

}  // namespace vsexport
