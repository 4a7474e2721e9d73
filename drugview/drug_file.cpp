#include "drugview/drug_file.hpp"

#include <bit>
#include <cstring>
#include <string>

#include "catalogue/recording_panel.hpp"
#include "drugview/drug_list_panel.hpp"
#include "platform/alloc.hpp"

namespace drugview {

DrugIndex drugIndex;
DrugSeries drugSeries;

namespace {

constexpr std::array<DrugInfo, kDrugCount> kDrugTable = {{
    {"No Drug  ", "No units", 1.0L},   {"Enflurane", " % ", 55.55L},
    {"Halothane", " % ", 43.5L},       {"Isoflurane", " % ", 71.43L},
    {"Nitrous Oxide", " % ", 212.76L}, {"Methohexital", "mg/cc", 1.0L},
    {"Diazepam", "mg/cc", 1.0L},       {"Droperidol", "mg/cc", 1.0L},
    {"Etomidate", "mg/cc", 1.0L},      {"Ketamine", "mg/cc", 1.0L},
    {"Midazolam", "mg/cc", 1.0L},      {"Propofol", "mg/cc", 1.0L},
    {"Thiopental", "mg/cc", 1.0L},     {"Flumazenil", "mg/cc", 1.0L},
    {"Alfentanil", "mcg/cc", 1.0L},    {"Meperidine", "mg/cc", 1.0L},
    {"Fentanyl", "mcg/cc", 1.0L},      {"Methadone", "mg/cc", 1.0L},
    {"Morphine", "mg/cc", 1.0L},       {"Sufentanil", "mcg/cc", 1.0L},
    {"Naloxone", "mg/cc", 1.0L},       {"Atracurium", "mg/cc", 1.0L},
    {"Curare", "mg/cc", 1.0L},         {"Metocurine", "mg/cc", 1.0L},
    {"Pancuronium", "mg/cc", 1.0L},    {"Vecuronium", "mg/cc", 1.0L},
    {"Edrophonium", "mg/cc", 1.0L},    {"Neostigmine", "mg/cc", 1.0L},
    {"No Drug  ", "No units", 1.0L},
}};

constexpr std::int64_t kTrailerBytes = 4;
constexpr std::int64_t kIndexHeaderBytes = 8;
constexpr std::size_t kEntryBytes = 16;

std::int32_t Int32At(const unsigned char* bytes) {
  const std::uint32_t v = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                          std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
  return static_cast<std::int32_t>(v);
}

bool ReadInt32(platform::ByteFile& file, std::int32_t& value) {
  unsigned char bytes[4];
  if (file.Read(bytes, sizeof bytes) != sizeof bytes) return false;
  value = Int32At(bytes);
  return true;
}

// The file holds little-endian IEEE singles; on a little-endian host they are already right.
void ToHostOrder(DrugSample* samples, std::size_t count) {
  if constexpr (std::endian::native != std::endian::little) {
    auto* bytes = reinterpret_cast<unsigned char*>(samples);
    for (std::size_t i = 0; i < count * 2; ++i) {
      const std::int32_t v = Int32At(bytes + 4 * i);
      std::memcpy(bytes + 4 * i, &v, 4);
    }
  }
}

bool ValidDrug(int drug) {
  return drug >= 0 && drug < kDrugCount;
}

}  // namespace

const DrugInfo& DrugTable(int drug) {
  return kDrugTable[static_cast<std::size_t>(drug)];
}

bool IsInhaled(int drug) {
  return drug >= 1 && drug <= 4;
}

void ReleaseDrugSeries() {
  delete[] drugSeries.samples;
  drugSeries = DrugSeries{};
}

void ClearDrugIndex() {
  ReleaseDrugSeries();
  drugIndex = DrugIndex{};
  drugIndex.position.fill(-1);
  ClearDrugSelection();
}

void ReadDrugIndex() {
  platform::ByteFile file;
  if (!file.Open("recorder\\" + catalogue::drugFileName)) return;
  ReadDrugIndexFrom(file);
}

void ReadDrugIndexFrom(platform::ByteFile& file) {
  // A file too short for its trailer and index header, or whose trailer points where no
  // index header fits, holds no drug.
  const std::int64_t size = file.Size();
  if (size < kTrailerBytes + kIndexHeaderBytes) return;
  file.Seek(size - kTrailerBytes);
  std::int32_t indexAt = 0;
  if (!ReadInt32(file, indexAt) || indexAt < 0 || indexAt + kIndexHeaderBytes > size) return;
  file.Seek(indexAt);
  std::int32_t entryCount = 0;
  std::int32_t lengthField = 0;
  if (!ReadInt32(file, entryCount) || !ReadInt32(file, lengthField)) return;
  drugIndex.recordingLength = static_cast<std::uint16_t>(lengthField & 0xFFFF);
  if (drugIndex.recordingLength == 0) entryCount = 0;

  // Whatever entryCount claims, reading ends with the last whole entry in the file.
  for (std::int32_t i = 0; i < entryCount; ++i) {
    unsigned char entry[kEntryBytes];
    if (file.Read(entry, sizeof entry) != sizeof entry) break;
    const int drug = static_cast<std::int8_t>(entry[0]);
    if (!ValidDrug(drug)) continue;
    const auto d = static_cast<std::size_t>(drug);
    const std::int32_t position = Int32At(entry + 4);
    const std::int32_t startTime = Int32At(entry + 8);
    const std::int32_t count = Int32At(entry + 12);
    drugIndex.position[d] = position;
    drugIndex.startTime[d] = startTime;
    drugIndex.count[d] = count;
    // A series that runs past the end of the file could never be loaded.
    drugIndex.present[d] = position >= 0 && startTime >= 0 &&
                           startTime <= static_cast<std::int32_t>(drugIndex.recordingLength) &&
                           count >= 2 && std::int64_t{position} + 8 * std::int64_t{count} <= size;
  }
}

bool LoadDrugSeries(std::int8_t drug) {
  ReleaseDrugSeries();
  platform::ByteFile file;
  if (!file.Open("recorder\\" + catalogue::drugFileName)) return false;
  return LoadDrugSeriesFrom(file, drug);
}

bool LoadDrugSeriesFrom(platform::ByteFile& file, std::int8_t drug) {
  ReleaseDrugSeries();
  if (!ValidDrug(drug) || !drugIndex.present[static_cast<std::size_t>(drug)]) return false;
  const auto d = static_cast<std::size_t>(drug);
  const std::int64_t size = file.Size();
  const auto count = static_cast<std::size_t>(drugIndex.count[d]);
  const std::size_t bytes = count * sizeof(DrugSample);
  // The file may have changed since its index was read: the whole series must still be there.
  if (size == 0 || drugIndex.position[d] + static_cast<std::int64_t>(bytes) > size) return false;
  DrugSample* samples = platform::AllocateArray<DrugSample>(count);
  if (samples == nullptr) return false;
  file.Seek(drugIndex.position[d]);
  if (file.Read(samples, bytes) != bytes) {
    delete[] samples;
    return false;
  }
  ToHostOrder(samples, count);
  drugSeries.loadedDrug = drug;
  drugSeries.bufferBytes = bytes;
  drugSeries.samples = samples;
  return true;
}

TimeBase TimeBaseOf(int drug) {
  const auto d = static_cast<std::size_t>(drug);
  const std::int32_t startTime = drugIndex.startTime[d];
  const std::int32_t count = drugIndex.count[d];
  const float first = static_cast<float>(startTime) / 60.0f;
  if (count <= 0) return {first, 0.0f};
  const auto span = static_cast<float>(std::int64_t{drugIndex.recordingLength} - startTime);
  const long double step =
      static_cast<long double>(span) / (static_cast<long double>(count) * 60.0L);
  return {first, static_cast<float>(step)};
}

}  // namespace drugview
