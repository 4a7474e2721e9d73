// Recorder files of any bytes: the read ends, holds no more records than the bytes can make,
// gives every event a sample before it that exists, and the table has a line for every sample.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/files.hpp"
#include "platform/output_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/vital_sign_table.hpp"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  platform::ByteFile file;
  file.OpenMemory(bytes);
  const recording::RecorderBody body = recording::ReadRecorderBody(file);
  Check(body.failure != recording::BodyFailure::CannotOpen);
  Check((body.failure == recording::BodyFailure::CannotReadHeader) == (size < 207));

  // A sample takes 69 bytes and an event at least 3.
  std::size_t taken = 69 * body.SampleCount();
  std::size_t last = recording::kNoSample;
  body.ForEachEvent([&](const recording::Event& e) {
    taken += 3 + e.text.size();
    Check(e.type != recording::kSampleRecord);
    Check(e.sampleBefore == recording::kNoSample || e.sampleBefore < body.SampleCount());
    Check(last == recording::kNoSample ||
          (e.sampleBefore != recording::kNoSample && e.sampleBefore >= last));
    last = e.sampleBefore;
  });
  Check(size < 207 || taken <= size - 207);

  // Every line ends with CR LF, holds at least the clock and all twenty fields, and is cut.
  platform::StringSink sink;
  Check(recording::WriteVitalSignTable(body, recording::VitalSignSet().set(), sink) ==
        recording::TableResult::Written);
  std::size_t lines = 0, start = 0;
  for (std::size_t at = sink.Bytes().find("\r\n"); at != std::string::npos;
       at = sink.Bytes().find("\r\n", start)) {
    const std::size_t length = at - start;
    Check(length <= recording::kMaxLine && (lines < 2 ? length == 161 : length >= 166));
    ++lines;
    start = at + 2;
  }
  Check(start == sink.Bytes().size() && lines == body.SampleCount() + 2);
  return 0;
}
