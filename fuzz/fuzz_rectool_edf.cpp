// rectool's EDF+ and BDF+ writer over signals, values, texts and header facts of any kind. What
// it writes must open with EDFlib's reader and hold what was given: every signal with its
// label, every finite value within half a step of itself or of the range's edge it was clipped
// to, no value at the digital minimum, every annotation counted as written, valid UTF-8 of at
// most 40 bytes; and the header's limits exactly the ones chosen.
#include <edflib.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.hpp"
#include "recording/number_text.hpp"
#include "rectool/edf.hpp"
#include "rectool/text.hpp"

namespace {

// Says which check failed, for reading a crash's input back.
void Check(bool condition, int line = __builtin_LINE()) {
  if (condition) return;
  std::fprintf(stderr, "check failed at line %d\n", line);
  __builtin_trap();
}

rectool::EdfInput MakeInput(FuzzedDataProvider& in) {
  rectool::EdfInput input;
  input.kind = in.ConsumeBool() ? rectool::EdfKind::Bdf : rectool::EdfKind::Edf;
  static constexpr std::array<double, 8> kSteps = {0.001, 0.01, 0.5, 1, 2, 5, 10, 60};
  input.step = in.ConsumeBool() ? in.PickValueInArray(kSteps) : in.ConsumeFloatingPoint<double>();
  const std::size_t samples = in.ConsumeIntegralInRange<std::size_t>(0, 64);
  const std::size_t signals = in.ConsumeIntegralInRange<std::size_t>(0, 10);
  for (std::size_t s = 0; s < signals; ++s) {
    rectool::EdfSignal signal;
    signal.label = in.ConsumeRandomLengthString(24);
    signal.unit = in.ConsumeRandomLengthString(12);
    const double scale = in.ConsumeFloatingPoint<double>();
    for (std::size_t i = 0; i < samples; ++i)
      signal.values.push_back(in.ConsumeBool() ? in.ConsumeFloatingPoint<double>()
                                               : scale * in.ConsumeIntegral<std::int8_t>());
    input.signals.push_back(std::move(signal));
  }
  // Now and then signals of different lengths, which no file can be made of.
  if (!input.signals.empty() && in.ConsumeIntegralInRange(0, 15) == 0)
    input.signals.back().values.push_back(0);
  const std::size_t notes = in.ConsumeIntegralInRange<std::size_t>(0, 200);
  for (std::size_t k = 0; k < notes; ++k)
    input.annotations.push_back(
        {in.ConsumeBool() ? in.ConsumeFloatingPoint<double>() : in.ConsumeIntegral<std::uint16_t>(),
         in.ConsumeRandomLengthString(60)});
  input.patient = in.ConsumeRandomLengthString(100);
  if (in.ConsumeBool())
    input.start = rectool::EdfDateTime{
        in.ConsumeIntegralInRange(1900, 2200), in.ConsumeIntegralInRange(0, 13),
        in.ConsumeIntegralInRange(0, 32),      in.ConsumeIntegralInRange(-1, 24),
        in.ConsumeIntegralInRange(-1, 60),     in.ConsumeIntegralInRange(-1, 60)};
  return input;
}

double Number(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  double v = NAN;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  Check(error == std::errc() && end == text.data() + text.size());
  return v;
}

void CheckFile(const std::string& bytes, const rectool::EdfInput& input,
               const rectool::EdfReport& report) {
  const std::size_t count = input.signals.size();
  const std::size_t total = static_cast<std::size_t>(Number(bytes.substr(252, 4)));
  Check(total > count && bytes.size() >= 256 * (total + 1));
  for (std::size_t s = 0; s < count; ++s) {
    Check(Number(bytes.substr(256 + total * 104 + s * 8, 8)) == report.signals[s].range.min);
    Check(Number(bytes.substr(256 + total * 112 + s * 8, 8)) == report.signals[s].range.max);
  }

  const int fd = memfd_create("fuzz-edf", MFD_CLOEXEC);
  Check(fd >= 0 && write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  edf_hdr_struct hdr{};
  Check(edfopen_file_readonly(path.c_str(), &hdr, EDFLIB_READ_ALL_ANNOTATIONS) == 0);
  Check(hdr.edfsignals == static_cast<int>(count));
  const rectool::EdfDigitalRange digital = rectool::DigitalRange(input.kind);
  for (std::size_t s = 0; s < count; ++s) {
    const int k = static_cast<int>(s);
    const rectool::EdfSignalReport& r = report.signals[s];
    std::string_view label = hdr.signalparam[k].label;
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    Check(label == r.label && r.label.size() <= 16 && r.unit.size() <= 8);
    const std::vector<double>& values = input.signals[s].values;
    Check(hdr.signalparam[k].smp_in_file == static_cast<long long>(values.size()));
    std::vector<int> codes(values.size());
    Check(edfread_digital_samples(hdr.handle, k, static_cast<int>(codes.size()), codes.data()) ==
          static_cast<int>(codes.size()));
    // Clipped for certain, and perhaps: a value half a step from its code either way.
    std::size_t beyond = 0;
    std::size_t edge = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const double v = values[i];
      if (!std::isfinite(v)) {
        Check(codes[i] == digital.min);
        continue;
      }
      Check(codes[i] > digital.min);
      const double read = r.range.min + (codes[i] - digital.min) * r.range.resolution;
      const double steps = std::fabs(read - v) / r.range.resolution;
      if (steps > 0.5 + 1e-6) {
        // Only a value beyond the range may be further off, and it sits on the range's edge.
        Check(codes[i] == digital.min + 1 ? v < read : codes[i] == digital.max && v > read);
        ++beyond;
      }
      edge += steps > 0.5 - 1e-6;
    }
    Check(r.clipped >= beyond && r.clipped <= edge);
  }
  Check(hdr.annotations_in_file == static_cast<long long>(report.annotations));
  for (long long n = 0; n < hdr.annotations_in_file; ++n) {
    edf_annotation_struct a{};
    Check(edf_get_annotation(hdr.handle, static_cast<int>(n), &a) == 0);
    std::string_view text = a.annotation;
    Check(text.size() <= 40);
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t length = recording::Utf8Length(text, i);
      const auto c = static_cast<unsigned char>(text[i]);
      Check(length > 0 && c >= 0x20 && c != 0x7F);
      i += length;
    }
  }
  edfclose_file(hdr.handle);
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const rectool::EdfInput input = MakeInput(in);
  platform::StringSink sink;
  rectool::EdfReport report;
  try {
    report = rectool::WriteEdf(input, sink);
  } catch (const std::invalid_argument&) {
    // Refused whole: nothing was written.
    Check(sink.Bytes().empty());
    return 0;
  }
  CheckFile(sink.Bytes(), input, report);
  return 0;
}
