/*
 * Packs recorder and drug data fields into byte strings and puts such strings on disk. The
 * builders append in file order, so the order of the calls is the layout; only the recorder header
 * is filled by offset. Wider values are split by shifts down to AppendU8, which gives the same
 * bytes on any host. The readers and PutU16 index directly, so the caller must keep the whole
 * value inside the buffer.
 */
#include "tools/recording_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <limits>

namespace samples {

// AppendF32 and ReadF32 only carry the bits across, so the host's own float must already have the
// file's format.
static_assert(std::numeric_limits<float>::is_iec559, "reals are stored as IEEE-754 singles");

namespace {

void AppendU8(std::string& out, std::uint8_t value) {
  out.push_back(static_cast<char>(value));
}

void AppendU32(std::string& out, std::uint32_t value) {
  // The lowest byte goes first: 0x01020304 is written as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8)
    AppendU8(out, static_cast<std::uint8_t>(value >> shift));
}

void AppendI16(std::string& out, std::int16_t value) {
  AppendU16(out, static_cast<std::uint16_t>(value));
}

void PutU16(std::string& out, std::size_t offset, std::uint16_t value) {
  out[offset] = static_cast<char>(value & 0xFF);
  out[offset + 1] = static_cast<char>(value >> 8);
}

std::uint32_t ReadU32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  // Runs from the highest byte down. The cast to an unsigned byte keeps a char of 0x80 or more
  // from being sign-extended over the bytes already gathered.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return value;
}

}  // namespace

void AppendU16(std::string& out, std::uint16_t value) {
  AppendU8(out, static_cast<std::uint8_t>(value & 0xFF));
  AppendU8(out, static_cast<std::uint8_t>(value >> 8));
}

void AppendI32(std::string& out, std::int32_t value) {
  AppendU32(out, static_cast<std::uint32_t>(value));
}

void AppendF32(std::string& out, float value) {
  AppendU32(out, std::bit_cast<std::uint32_t>(value));
}

std::int32_t ReadI32(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int32_t>(ReadU32(bytes, offset));
}

std::uint16_t ReadU16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                    (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

float ReadF32(std::string_view bytes, std::size_t offset) {
  return std::bit_cast<float>(ReadU32(bytes, offset));
}

std::string RecorderHeaderBytes(const HeaderFields& h) {
  // Zero filling gives every byte that no field below covers a fixed value, including the rest of
  // a short name.
  std::string out(kHeaderSize, '\0');
  const std::size_t stored = std::min(h.name.size(), kNameFieldSize);
  // Since 0xFF asks for the stored length, a length byte of 255 cannot be written through this
  // field.
  out[kHeaderNameLengthOffset] =
      static_cast<char>(h.nameLength == 0xFF ? static_cast<std::uint8_t>(stored) : h.nameLength);
  std::copy_n(h.name.begin(), stored, out.begin() + kHeaderNameOffset);
  out[kHeaderIncidentOffset] = static_cast<char>(h.incident);
  PutU16(out, kHeaderDatePart3Offset, h.datePart3);
  PutU16(out, kHeaderDatePart1Offset, h.datePart1);
  PutU16(out, kHeaderDatePart2Offset, h.datePart2);
  return out;
}

// Nothing checks the total, which must stay at kVitalSignSampleSize: 2 + 18 + 4 + 12 + 12 + 1 + 4
// + 6 + 4 + 4 = 67.
std::string VitalSignSampleBytes(const VitalSignSample& s) {
  std::string out;
  out.reserve(kVitalSignSampleSize);
  AppendU16(out, s.time);
  for (std::int16_t v :
       {s.heartRate, s.abpSys, s.abpDia, s.abpMean, s.cvp, s.papSys, s.papDia, s.papMean, s.paop})
    AppendI16(out, v);
  AppendF32(out, s.cardiacOutput);
  for (std::int16_t v : {s.respRate, s.tidalVolume, s.pip, s.eep, s.o2Sat, s.fio2})
    AppendI16(out, v);
  AppendF32(out, s.agentIn);
  AppendF32(out, s.agentEt);
  AppendF32(out, s.co2Et);
  // This single byte at offset 48 puts pH at 49, with no padding, which is why the struct cannot
  // simply be copied out whole.
  AppendU8(out, s.reserved48);
  AppendF32(out, s.pH);
  AppendI16(out, s.paco2);
  AppendI16(out, s.pao2);
  AppendI16(out, s.glucose);
  AppendU32(out, s.reserved59);
  AppendF32(out, s.temperature);
  return out;
}

std::string SampleRecordBytes(const VitalSignSample& s, std::uint8_t secondByte) {
  std::string out;
  out.reserve(kSampleRecordSize);
  AppendU8(out, kSampleRecordType);
  AppendU8(out, secondByte);
  out += VitalSignSampleBytes(s);
  return out;
}

std::string EventRecordBytes(std::uint8_t type, std::uint8_t subtype, std::string_view text) {
  // The length has one byte to go in. A text of 300 characters is cut to 255 first; casting 300
  // would store 44 and disagree with the text.
  const std::string_view kept = text.substr(0, std::min<std::size_t>(text.size(), 255));
  std::string out;
  out.reserve(3 + kept.size());
  AppendU8(out, type);
  AppendU8(out, subtype);
  AppendU8(out, static_cast<std::uint8_t>(kept.size()));
  out.append(kept);
  return out;
}

std::string DrugSamplesBytes(const std::vector<std::pair<float, float>>& samples) {
  std::string out;
  out.reserve(samples.size() * kDrugSampleSize);
  for (const auto& [plasma, effect] : samples) {
    AppendF32(out, plasma);
    AppendF32(out, effect);
  }
  return out;
}

std::string DrugFileBytes(std::int32_t recordingLength, const std::vector<DrugSeries>& series) {
  std::string data;
  std::vector<IndexEntry> entries;
  for (const DrugSeries& s : series) {
    // The position is the size before this series is added. Series of 3 and 2 samples start at 0
    // and 24, and the index follows at 40. An empty series still gets an entry, with count 0.
    entries.push_back({s.drugField, static_cast<std::int32_t>(data.size()), s.startTime,
                       static_cast<std::int32_t>(s.samples.size())});
    data += DrugSamplesBytes(s.samples);
  }
  return DrugFileBytesRaw(data, static_cast<std::int32_t>(entries.size()), recordingLength,
                          entries);
}

std::string DrugFileBytesRaw(std::string_view seriesBytes, std::int32_t entryCount,
                             std::int32_t lengthField, const std::vector<IndexEntry>& entries) {
  std::string out(seriesBytes);
  // Must be taken before the index is appended, as it is the offset the last four bytes give for
  // finding the index from the end of the file.
  const auto indexPosition = static_cast<std::int32_t>(out.size());
  AppendI32(out, entryCount);
  AppendI32(out, lengthField);
  for (const IndexEntry& e : entries) {
    AppendI32(out, e.drug);
    AppendI32(out, e.position);
    AppendI32(out, e.startTime);
    AppendI32(out, e.count);
  }
  AppendI32(out, indexPosition);
  return out;
}

bool WriteBinaryFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show only here; the state is tested
  // afterwards for that reason.
  file.close();
  return !file.fail();
}

bool SetFileTime(const std::string& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

}  // namespace samples
