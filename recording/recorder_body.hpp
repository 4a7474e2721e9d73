#pragma once
// The body of a recorder file, everything after its header: vital-sign samples and, between
// them, event records, read into plain values.
//
// A body is held compactly: the samples as their 67 bytes, the events as their own record bytes,
// both in fixed chunks taken one at a time as records arrive, so that the memory grows only with
// the records present and stays close to the file's size (a chunk never moves, so growing never
// needs the old and the new room at once).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

namespace recording {

constexpr std::size_t kSampleSize = 67;
constexpr std::uint8_t kSampleRecord = 1;

// One sample as the simulator wrote it, reserved bytes included; fields are read by offset. Not
// cleared when made (`VitalSignSample s{}` clears it): a body's samples are copied straight in.
struct VitalSignSample {
  std::array<std::uint8_t, kSampleSize> bytes;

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

constexpr std::size_t kNoSample = static_cast<std::size_t>(-1);

// One event record; `text` points into the body that holds it.
struct Event {
  std::uint8_t type = 0;
  std::uint8_t subtype = 0;
  std::string_view text;                 // 0 to 255 bytes, as read
  std::size_t sampleBefore = kNoSample;  // index of the sample before it in the file
};

// Why a read ended early; the records before the failure are kept.
enum class BodyFailure : std::uint8_t {
  None,
  CannotOpen,        // nothing read
  CannotReadHeader,  // the file is shorter than its header; nothing read
  BrokenRecord,      // a sample record with a bad second byte, or a record cut by the end
  OutOfMemory,       // no room for the next record
};

// The programs' message for a failure of the read of the file shown as `path`; empty for None.
std::string BodyFailureText(BodyFailure failure, std::string_view path);

class RecorderBody {
 public:
  RecorderBody() = default;
  RecorderBody(RecorderBody&&) noexcept = default;
  RecorderBody& operator=(RecorderBody&&) noexcept = default;

  std::size_t SampleCount() const { return sampleCount_; }
  const VitalSignSample& Sample(std::size_t i) const {
    return sampleChunks_[i / kSamplesPerChunk][0].samples[i % kSamplesPerChunk];
  }
  template <class F>
  void ForEachSample(F f) const {
    std::size_t left = sampleCount_;
    for (const auto& chunk : sampleChunks_) {
      const std::size_t n = left < kSamplesPerChunk ? left : kSamplesPerChunk;
      for (std::size_t i = 0; i < n; ++i) f(chunk[0].samples[i]);
      left -= n;
    }
  }

  std::size_t EventCount() const { return eventCount_; }
  // Every event in file order, each with the index of the sample before it.
  template <class F>
  void ForEachEvent(F f) const {
    std::size_t ordinal = 0;
    std::size_t sample = kNoSample;  // the last sample with no more events before it than ordinal
    for (const EventChunk& chunk : eventChunks_) {
      for (std::size_t at = 0; at < chunk.used;) {
        while (sample + 1 < sampleCount_ && EventsBefore(sample + 1) <= ordinal) ++sample;
        const std::uint8_t* record = chunk.bytes.get() + at;
        f(Event{record[0], record[1],
                std::string_view(reinterpret_cast<const char*>(record + 3), record[2]), sample});
        at += 3u + record[2];
        ++ordinal;
      }
    }
  }
  // Gives back the events' room; the samples stay.
  void DropEvents();

  BodyFailure failure = BodyFailure::None;

 private:
  friend class BodyBuilder;

  static constexpr std::size_t kSamplesPerChunk = 1024;
  static constexpr std::size_t kEventChunkBytes = 64 * 1024;

  // The counts of events before each sample lie together, apart from the samples: finding the
  // sample before each event reads them alone. On 65,535 patient-like samples with an event
  // every 30 the events CSV took a fifth less time: from 2.6-3.0x a plain write of its bytes to
  // 2.3-2.8x so (bench/rectool_bench, BM_WriterEventsCsv/0).
  struct SampleChunk {
    std::uint64_t eventsBefore[kSamplesPerChunk];  // events read before each sample
    VitalSignSample samples[kSamplesPerChunk];
  };
  struct EventChunk {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t used = 0;
  };

  std::uint64_t EventsBefore(std::size_t i) const {
    return sampleChunks_[i / kSamplesPerChunk][0].eventsBefore[i % kSamplesPerChunk];
  }

  std::vector<std::unique_ptr<SampleChunk[]>> sampleChunks_;  // one chunk in each
  std::vector<EventChunk> eventChunks_;
  std::size_t sampleCount_ = 0;
  std::size_t eventCount_ = 0;
};

// Reads the body of the recorder file at `hostPath`. Never throws: a failure, running out of
// memory included, is in the result.
RecorderBody ReadRecorderBody(const std::string& hostPath);
// The same from a file already open (a disk file or a block of memory), header included. The
// file is closed at the end.
RecorderBody ReadRecorderBody(platform::ByteFile& file);

}  // namespace recording
