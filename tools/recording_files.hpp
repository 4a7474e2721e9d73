#pragma once
// Byte writers for the simulator's recorder and drug data files. The sample generator builds its
// recordings with them, and tests use them to make fixtures field by field, including damaged
// ones. All integers are written little-endian and all reals as IEEE-754 single precision,
// whatever the host.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace samples {

constexpr std::size_t kHeaderSize = 207;
constexpr std::size_t kNameFieldSize = 80;
constexpr std::size_t kSampleRecordSize = 69;
constexpr std::size_t kVitalSignSampleSize = 67;
constexpr std::size_t kDrugSampleSize = 8;
constexpr std::size_t kDrugIndexHeaderSize = 8;
constexpr std::size_t kDrugIndexEntrySize = 16;

// Field offsets inside the recorder header.
constexpr std::size_t kHeaderNameLengthOffset = 0;
constexpr std::size_t kHeaderNameOffset = 1;
constexpr std::size_t kHeaderIncidentOffset = 163;
constexpr std::size_t kHeaderDatePart3Offset = 164;
constexpr std::size_t kHeaderDatePart1Offset = 166;
constexpr std::size_t kHeaderDatePart2Offset = 168;

constexpr std::uint8_t kSampleRecordType = 1;

// The date is shown as datePart1/datePart2/datePart3 (month/day/year in the samples).
struct HeaderFields {
  std::string name;
  std::uint8_t nameLength = 0xFF;  // 0xFF: use name.size(), capped at 80
  std::uint8_t incident = 0;
  std::uint16_t datePart1 = 1, datePart2 = 1, datePart3 = 1994;
};

// Exactly 207 bytes. A name longer than 80 characters is cut to the 80-byte field; an explicit
// nameLength is written as given, even when it says more than the field holds.
std::string RecorderHeaderBytes(const HeaderFields&);

struct VitalSignSample {
  std::uint16_t time = 0;  // seconds from the start of the recording
  std::int16_t heartRate = 0, abpSys = 0, abpDia = 0, abpMean = 0, cvp = 0, papSys = 0, papDia = 0,
               papMean = 0, paop = 0;
  float cardiacOutput = 0;  // l/min
  std::int16_t respRate = 0, tidalVolume = 0, pip = 0, eep = 0, o2Sat = 0, fio2 = 0;
  float agentIn = 0, agentEt = 0, co2Et = 0;
  std::uint8_t reserved48 = 0;
  float pH = 0;
  std::int16_t paco2 = 0, pao2 = 0, glucose = 0;
  std::uint32_t reserved59 = 0;
  float temperature = 0;  // deg C
};

// The 67 packed bytes of a sample, without the record's two leading bytes.
std::string VitalSignSampleBytes(const VitalSignSample&);
// A 69-byte sample record: type 1, `secondByte`, then the sample.
std::string SampleRecordBytes(const VitalSignSample&, std::uint8_t secondByte = 0);
// An event record: type, subtype, length, text. Text beyond 255 bytes is cut.
std::string EventRecordBytes(std::uint8_t type, std::uint8_t subtype, std::string_view text);

struct DrugSeries {
  std::int32_t drugField = 0;  // drug number in the low byte
  std::int32_t startTime = 0;  // seconds from the recording start to the first sample
  std::vector<std::pair<float, float>> samples;  // plasma, effect
};

// The 8-byte samples of one series, back to back.
std::string DrugSamplesBytes(const std::vector<std::pair<float, float>>& samples);

// A well-formed drug data file: the series back to back from offset 0, then the index header at
// P (entry count, recording length), one entry per series, and P as the last four bytes.
std::string DrugFileBytes(std::int32_t recordingLength, const std::vector<DrugSeries>&);

struct IndexEntry {
  std::int32_t drug = 0, position = 0, startTime = 0, count = 0;
};

// A drug data file with every index field given explicitly, so that tests can make files whose
// entry count, positions or counts disagree with the data: `seriesBytes`, then the index header
// (`entryCount`, `lengthField`), the entries as given, and the trailer pointing at the header.
std::string DrugFileBytesRaw(std::string_view seriesBytes, std::int32_t entryCount,
                             std::int32_t lengthField, const std::vector<IndexEntry>& entries);

// Little-endian pieces, for tests that patch bytes into an existing image.
void AppendU16(std::string& out, std::uint16_t value);
void AppendI32(std::string& out, std::int32_t value);
void AppendF32(std::string& out, float value);
std::int32_t ReadI32(std::string_view bytes, std::size_t offset);
std::uint16_t ReadU16(std::string_view bytes, std::size_t offset);
float ReadF32(std::string_view bytes, std::size_t offset);

// Writes (replacing) a file; false when it cannot be written completely.
bool WriteBinaryFile(const std::string& path, std::string_view bytes);
// Sets a file's access and modification times to `seconds` after the epoch.
bool SetFileTime(const std::string& path, std::time_t seconds);

}  // namespace samples
