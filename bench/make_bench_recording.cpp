// Writes the long recording the whole-process benchmarks read: DIR/Recorder/RLONG.DAT, a
// patient-like recorder file (every real unrounded, nearly every value new), and its drug data
// file DLONG.DAT with Propofol and Isoflurane.
//   make_bench_recording DIR [SAMPLES [DRUG_SAMPLES]]   (65535 and 100000 by default)
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "tests/support/bench_recording.hpp"
#include "tools/recording_files.hpp"

namespace {

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::cerr << "usage: make_bench_recording DIR [SAMPLES [DRUG_SAMPLES]]\n";
    return 2;
  }
  int samples = 65535, drugSamples = 100000;
  const auto read = [](const char* text, int& n) {
    const std::string_view t(text);
    return std::from_chars(t.data(), t.data() + t.size(), n).ptr == t.data() + t.size();
  };
  if ((argc > 2 && !read(argv[2], samples)) || (argc > 3 && !read(argv[3], drugSamples)))
    samples = 0;
  if (samples < 1 || samples > 65535 || drugSamples < 1) {
    std::cerr << "make_bench_recording: SAMPLES must be 1 to 65535, DRUG_SAMPLES at least 1\n";
    return 2;
  }
  const std::filesystem::path recorder = std::filesystem::path(argv[1]) / "Recorder";
  std::error_code ec;
  std::filesystem::create_directories(recorder, ec);
  const bool ok =
      WriteFile(recorder / "RLONG.DAT",
                samples::RecorderHeaderBytes({}) + testsupport::PatientBodyBytes(samples)) &&
      WriteFile(recorder / "DLONG.DAT", testsupport::BenchDrugBytes(samples, drugSamples));
  if (!ok) std::cerr << "make_bench_recording: cannot write into " << recorder.string() << '\n';
  return ok ? 0 : 1;
}
