#pragma once
// The drug data file that the simulator leaves beside each recorder file: the fixed drug table,
// the index of the drugs a recording holds, and one drug's series, as plain values. Nothing here
// keeps state between calls, so different files can be read on different threads at once.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace recording {

constexpr int kDrugCount = 29;  // drug numbers 0..28; 0 and 28 name no drug
constexpr int kFirstDrug = 1;   // the real drugs are 1..27
constexpr int kLastDrug = 27;

struct DrugInfo {
  std::string_view name;  // at most 15 characters
  std::string_view unit;  // at most 10 characters
  // Stored values times this are concentrations in `unit`. Extended precision, so that the
  // products carry the digits the tables have always shown.
  long double displayFactor;
};

const DrugInfo& DrugTable(int drug);  // drug 0..28
bool IsInhaled(int drug);             // drugs 1..4: alveolar, with a display factor

// A stored value as a concentration in the drug's unit, in extended precision with no rounding:
// what the table writes.
long double ExactConcentration(float stored, int drug);
// The same rounded to single precision once: what the plot draws.
float SingleConcentration(float stored, int drug);

struct DrugSample {
  float plasma;
  float effect;
};
static_assert(sizeof(DrugSample) == 8);

namespace detail {
constexpr std::array<std::int32_t, kDrugCount> NoPositions() {
  std::array<std::int32_t, kDrugCount> a{};
  for (auto& p : a) p = -1;
  return a;
}
}  // namespace detail

// Why a drug data file gave no index. A file can be whole and hold no drug; these are files
// that could not be read as one.
enum class IndexFailure {
  kNone,
  kCannotOpen,  // the file cannot be opened, or is no regular file
  kTooShort,    // too short for its trailer and index header
  kBadTrailer,  // the trailer points where no index header fits: cut, or not a drug data file
};

struct DrugIndex {
  IndexFailure failure = IndexFailure::kNone;
  std::uint16_t recordingLength = 0;  // seconds
  std::array<bool, kDrugCount> present{};
  std::array<std::int32_t, kDrugCount> position = detail::NoPositions();  // -1: no entry
  std::array<std::int32_t, kDrugCount> startTime{};
  std::array<std::int32_t, kDrugCount> count{};
};

// The real drugs (1..27) that the index offers, in drug-number order.
std::vector<int> UsableDrugs(const DrugIndex& index);

// The index of a drug data file. A file too short or too damaged to hold one gives an index
// with no drug present; so does a file that cannot be opened. `failure` says which.
DrugIndex ReadDrugIndex(platform::ByteFile& file);
DrugIndex ReadDrugIndex(const std::string& hostPath);

struct DrugSeries {
  std::int8_t loadedDrug = 0;   // 0: no series held
  std::size_t bufferBytes = 0;  // 8 per sample, however many samples the series has
  std::unique_ptr<DrugSample[]> samples;

  std::size_t Count() const { return bufferBytes / sizeof(DrugSample); }
  // Sample k, 1..Count().
  const DrugSample& At(std::size_t k) const { return samples[k - 1]; }
};

enum class SeriesFailure {
  kNone,
  kNotPresent,   // the index offers no usable series for the drug
  kCannotOpen,   // the file cannot be opened, or is empty now
  kCut,          // the series no longer lies wholly within the file
  kOutOfMemory,  // no buffer for the samples
};

struct DrugSeriesResult {
  DrugSeries series;  // empty unless the read succeeded
  SeriesFailure failure = SeriesFailure::kNone;
  bool ok() const { return failure == SeriesFailure::kNone; }
};

// The text that tells a person why a series could not be read, in the programs' words where
// they have them. `fileName` is the drug data file as the user knows it.
std::string SeriesFailureMessage(SeriesFailure failure, std::string_view fileName);

// One drug's series from the file whose index is `index`. The whole series is read at once and
// must lie within the file as it is now.
DrugSeriesResult ReadDrugSeries(platform::ByteFile& file, const DrugIndex& index, int drug);
DrugSeriesResult ReadDrugSeries(const std::string& hostPath, const DrugIndex& index, int drug);

// A drug data file read whole, at one go, for taking its index and several series from one
// read: each series is then what it would have been from the file as it was at that moment.
// Opening comes first, so that a caller knows the size before the bytes are held.
class DrugDataFile {
 public:
  // False when the file cannot be opened; its index is then empty, as ReadDrugIndex gives.
  bool Open(const std::string& hostPath);
  std::int64_t Size() const { return file_.Size(); }
  // Reads the open file whole, closes it and takes its index. Where no room for its bytes can
  // be had, the file stays open and the index and series are read from it instead.
  void Read();
  const DrugIndex& Index() const { return index_; }
  // What the index and series are read from: the held bytes, or the open file.
  platform::ByteFile& File() { return file_; }
  DrugSeriesResult Series(int drug);

 private:
  platform::ByteFile file_;  // the file until it is read, or its bytes once they are held
  std::unique_ptr<unsigned char[]> bytes_;
  DrugIndex index_;
};

// The minute of each sample, accumulated in single precision as the tables and plots have
// always done: start at `first` and add `step` (rounded to single) for every further sample.
struct TimeBase {
  float first;
  float step;
};
TimeBase TimeBaseOf(const DrugIndex& index, int drug);
// The time of sample k (1..count) in seconds, worked out in double precision rather than
// accumulated: startTime + (k - 1) * (recordingLength - startTime) / count.
double SampleSeconds(const DrugIndex& index, int drug, std::int64_t k);
// The same for every sample of one drug, with what they share taken from the index once.
class SampleClock {
 public:
  SampleClock(const DrugIndex& index, int drug);
  double Seconds(std::int64_t k) const {
    return count_ <= 0 ? start_ : start_ + static_cast<double>(k - 1) * span_ / count_;
  }

 private:
  double start_, span_, count_;
};

}  // namespace recording
