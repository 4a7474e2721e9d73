#include "recording/drug_file.hpp"

#include <bit>
#include <cstring>

#include "platform/alloc.hpp"

namespace recording {

namespace {

// Indexed directly by drug number, so the order is fixed and the placeholders at 0 and 28 must
// stay. Factors other than 1 stand at 1..4, the range IsInhaled tests; the two must change
// together.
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
// Byte 0 holds the drug number, and 32-bit fields follow at offsets 4, 8 and 12; bytes 1 to 3 are
// not used.
constexpr std::size_t kEntryBytes = 16;

// Built byte by byte, so neither the host's byte order nor alignment matters: 10 01 00 00 in hex
// gives 16 + 256 = 272. The shifts are done unsigned because a high top byte would otherwise reach
// the sign bit.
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
    // Two singles per sample, hence count * 2 words. Each moves as a bit pattern through memcpy,
    // with no numeric conversion.
    for (std::size_t i = 0; i < count * 2; ++i) {
      const std::int32_t v = Int32At(bytes + 4 * i);
      std::memcpy(bytes + 4 * i, &v, 4);
    }
  }
}

bool ValidDrug(int drug) {
  return drug >= 0 && drug < kDrugCount;
}

DrugSeriesResult Failed(SeriesFailure failure) {
  DrugSeriesResult r;
  r.failure = failure;
  return r;
}

}  // namespace

const DrugInfo& DrugTable(int drug) {
  return kDrugTable[static_cast<std::size_t>(drug)];
}

bool IsInhaled(int drug) {
  return drug >= 1 && drug <= 4;
}

long double ExactConcentration(float stored, int drug) {
  const auto v = static_cast<long double>(stored);
  // A stored 0.5 of drug 1 gives 0.5 * 55.55 = 27.775 percent.
  return IsInhaled(drug) ? v * DrugTable(drug).displayFactor : v;
}

float SingleConcentration(float stored, int drug) {
  return IsInhaled(drug) ? static_cast<float>(ExactConcentration(stored, drug)) : stored;
}

std::vector<int> UsableDrugs(const DrugIndex& index) {
  std::vector<int> drugs;
  for (int d = kFirstDrug; d <= kLastDrug; ++d)
    if (index.present[static_cast<std::size_t>(d)]) drugs.push_back(d);
  return drugs;
}

DrugIndex ReadDrugIndex(const std::string& hostPath) {
  platform::ByteFile file;
  if (!file.OpenHost(hostPath)) {
    DrugIndex none;
    none.failure = IndexFailure::kCannotOpen;
    return none;
  }
  return ReadDrugIndex(file);
}

DrugIndex ReadDrugIndex(platform::ByteFile& file) {
  DrugIndex index;
  // A file too short for its trailer and index header, or whose trailer points where no
  // index header fits, holds no drug.
  const std::int64_t size = file.Size();
  if (size < kTrailerBytes + kIndexHeaderBytes) {
    index.failure = IndexFailure::kTooShort;
    return index;
  }
  file.Seek(size - kTrailerBytes);
  std::int32_t indexAt = 0;
  std::int32_t entryCount = 0;
  std::int32_t lengthField = 0;
  const bool pointsIn =
      ReadInt32(file, indexAt) && indexAt >= 0 && indexAt + kIndexHeaderBytes <= size;
  if (pointsIn) file.Seek(indexAt);
  if (!pointsIn || !ReadInt32(file, entryCount) || !ReadInt32(file, lengthField)) {
    index.failure = IndexFailure::kBadTrailer;
    return index;
  }
  index.recordingLength = static_cast<std::uint16_t>(lengthField & 0xFFFF);
  if (index.recordingLength == 0) entryCount = 0;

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
    index.position[d] = position;
    index.startTime[d] = startTime;
    index.count[d] = count;
    // A series that runs past the end of the file could never be loaded.
    index.present[d] = position >= 0 && startTime >= 0 &&
                       startTime <= static_cast<std::int32_t>(index.recordingLength) &&
                       count >= 2 && std::int64_t{position} + 8 * std::int64_t{count} <= size;
  }
  return index;
}

DrugSeriesResult ReadDrugSeries(const std::string& hostPath, const DrugIndex& index, int drug) {
  // Tested before opening, so an absent drug is reported as such even when the file cannot be
  // opened.
  if (!ValidDrug(drug) || !index.present[static_cast<std::size_t>(drug)])
    return Failed(SeriesFailure::kNotPresent);
  platform::ByteFile file;
  if (!file.OpenHost(hostPath)) return Failed(SeriesFailure::kCannotOpen);
  return ReadDrugSeries(file, index, drug);
}

DrugSeriesResult ReadDrugSeries(platform::ByteFile& file, const DrugIndex& index, int drug) {
  if (!ValidDrug(drug) || !index.present[static_cast<std::size_t>(drug)])
    return Failed(SeriesFailure::kNotPresent);
  const auto d = static_cast<std::size_t>(drug);
  const std::int64_t size = file.Size();
  if (size == 0) return Failed(SeriesFailure::kCannotOpen);
  // An index made by hand may hold anything: only a series that can lie in a file is read.
  if (index.position[d] < 0 || index.count[d] < 1) return Failed(SeriesFailure::kNotPresent);
  const auto count = static_cast<std::size_t>(index.count[d]);
  const std::size_t bytes = count * sizeof(DrugSample);
  // The file may have changed since its index was read: the whole series must still be there.
  if (std::int64_t{index.position[d]} + static_cast<std::int64_t>(bytes) > size)
    return Failed(SeriesFailure::kCut);
  std::unique_ptr<DrugSample[]> samples(platform::AllocateArray<DrugSample>(count));
  if (samples == nullptr) return Failed(SeriesFailure::kOutOfMemory);
  file.Seek(index.position[d]);
  if (file.Read(samples.get(), bytes) != bytes) return Failed(SeriesFailure::kCut);
  ToHostOrder(samples.get(), count);
  DrugSeriesResult r;
  r.series.loadedDrug = static_cast<std::int8_t>(drug);
  // Count() is derived from this, so it must be the size in bytes: 400 for 50 samples.
  r.series.bufferBytes = bytes;
  r.series.samples = std::move(samples);
  return r;
}

bool DrugDataFile::Open(const std::string& hostPath) {
  bytes_.reset();
  index_ = DrugIndex{};
  return file_.OpenHost(hostPath);
}

void DrugDataFile::Read() {
  if (!file_.IsOpen()) return;
  const auto size = static_cast<std::size_t>(file_.Size());
  if (size > 0) bytes_.reset(platform::AllocateArrayForOverwrite<unsigned char>(size));
  if (size == 0 || bytes_ != nullptr) {
    // A file cut since it was opened is held as far as it went.
    const std::size_t got = size == 0 ? 0 : file_.Read(bytes_.get(), size);
    // The view is as long as what was read, not as the size first reported. It owns nothing, so
    // bytes_ is kept beside file_.
    file_.OpenMemory(std::string_view(reinterpret_cast<const char*>(bytes_.get()), got));
  }
  // Taken after the switch to memory, so the index and later series come from the same bytes.
  index_ = ReadDrugIndex(file_);
}

// Before Read the index is empty, so every drug gives kNotPresent.
DrugSeriesResult DrugDataFile::Series(int drug) {
  return ReadDrugSeries(file_, index_, drug);
}

std::string SeriesFailureMessage(SeriesFailure failure, std::string_view fileName) {
  const std::string name(fileName);
  switch (failure) {
    case SeriesFailure::kNone:
      return "";
    case SeriesFailure::kNotPresent:
      return "No data for the drug in " + name + " !";
    case SeriesFailure::kCannotOpen:
      return "Cannot open " + name + " !";
    case SeriesFailure::kCut:
      return "Error in reading drug data file!";
    case SeriesFailure::kOutOfMemory:
      return "Out of memory!";
  }
  return "";
}

TimeBase TimeBaseOf(const DrugIndex& index, int drug) {
  const auto d = static_cast<std::size_t>(drug);
  const std::int32_t startTime = index.startTime[d];
  const std::int32_t count = index.count[d];
  const float first = static_cast<float>(startTime) / 60.0f;
  // Guards the division below; the samples then have no spacing.
  if (count <= 0) return {first, 0.0f};
  const auto span = static_cast<float>(std::int64_t{index.recordingLength} - startTime);
  // With length 720, start 120 and 100 samples, the step is 600 / (100 * 60) = 0.1 minute. Sample
  // 1 is at minute 2 and sample 100 near 11.9, one step short of the end.
  const long double step =
      static_cast<long double>(span) / (static_cast<long double>(count) * 60.0L);
  return {first, static_cast<float>(step)};
}

SampleClock::SampleClock(const DrugIndex& index, int drug) {
  const auto d = static_cast<std::size_t>(drug);
  start_ = index.startTime[d];
  count_ = index.count[d];
  span_ = static_cast<double>(index.recordingLength) - start_;
}

// Builds a clock for each call; a loop over many samples does better to keep one SampleClock.
double SampleSeconds(const DrugIndex& index, int drug, std::int64_t k) {
  return SampleClock(index, drug).Seconds(k);
}

}  // namespace recording
