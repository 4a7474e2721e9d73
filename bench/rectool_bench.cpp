// rectool on long recordings, side by side in one run:
// - vitals --format table on a recording of 65,535 samples against a plain write of the same
//   number of bytes, and the CSV of it per byte against the table;
// - each writer into a file against a plain write of its bytes, on patient-like and short tables;
// - list --details in each format against a plain write of what it wrote.
// Export at scale is measured in export_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/output_file.hpp"
#include "recording/number_text.hpp"
#include "recording/vital_signs.hpp"
#include "rectool/batch.hpp"
#include "rectool/emit.hpp"
#include "rectool/options.hpp"
#include "rectool/parallel.hpp"
#include "rectool/rectool.hpp"
#include "rectool/single.hpp"
#include "tests/support/bench_recording.hpp"
#include "tests/support/scenario.hpp"
#include "tools/recording_files.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLongSamples = 65535;

struct Fixture {
  bool inMemory = testsupport::UseMemoryFiles();
  testsupport::WorkDir dir;
  std::uintmax_t tableBytes = 0;

  Fixture() {
    dir.Write("long/Recorder/RLONG.DAT", testsupport::BenchRecorderBytes(kLongSamples));
    Vitals("table");
    tableBytes = std::filesystem::file_size(dir.path() / "table.out");
  }

  static int Vitals(const std::string& format) {
    std::ostringstream out, err;
    return rectool::Run({"rectool", "--dir", "long", "vitals", "RLONG.DAT", "--format", format,
                         "-o", format + ".out"},
                        out, err);
  }
};

Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

double plainSeconds = 0;  // one plain write of the table's size
double tableSecondsPerByte = 0;

void BM_PlainWrite(benchmark::State& state) {
  Fixture& f = TheFixture();
  const std::string buffer(f.tableBytes, 'x');
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    testsupport::PlainWrite("plain.out", buffer);
    total += Clock::now() - start;
  }
  plainSeconds = Seconds(total) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.tableBytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_VitalsTable(benchmark::State& state) {
  Fixture& f = TheFixture();
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Fixture::Vitals("table");
    total += Clock::now() - start;
  }
  const double seconds = Seconds(total) / static_cast<double>(state.iterations());
  tableSecondsPerByte = seconds / static_cast<double>(f.tableBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.tableBytes));
  state.counters["bytes"] = static_cast<double>(f.tableBytes);
  state.counters["in_memory"] = f.inMemory;
  if (plainSeconds > 0) state.counters["ratio_to_plain_write"] = seconds / plainSeconds;
}
BENCHMARK(BM_VitalsTable)->Unit(benchmark::kMillisecond);

void BM_VitalsCsv(benchmark::State& state) {
  TheFixture();
  Clock::duration total{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    Fixture::Vitals("csv");
    total += Clock::now() - start;
  }
  const auto bytes = std::filesystem::file_size("csv.out");
  const double seconds = Seconds(total) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
  if (tableSecondsPerByte > 0)
    state.counters["per_byte_to_table"] =
        seconds / static_cast<double>(bytes) / tableSecondsPerByte;
}
BENCHMARK(BM_VitalsCsv)->Unit(benchmark::kMillisecond);

// The two writers alone, from a body in memory to a sink that keeps nothing: where the time of
// the two commands above goes once the file is read.
class DiscardingSink final : public platform::ByteSink {
 public:
  void Write(std::string_view bytes) override {
    bytes_ += bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  bool Failed() const override { return false; }
  std::size_t bytes_ = 0;
};

template <class Write>
void WriterOnly(benchmark::State& state, Write write) {
  Fixture& f = TheFixture();
  const recording::RecorderBody body =
      recording::ReadRecorderBody((f.dir.path() / "long/Recorder/RLONG.DAT").string());
  std::size_t bytes = 0;
  for (auto _ : state) {
    DiscardingSink sink;
    write(body, sink);
    bytes = sink.bytes_;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_TableWriterOnly(benchmark::State& state) {
  const rectool::SignSet all = rectool::SignSet().set();
  WriterOnly(state, [&all](const recording::RecorderBody& body, platform::ByteSink& sink) {
    rectool::WriteVitals(body, all, rectool::Format::Table, sink);
  });
}
BENCHMARK(BM_TableWriterOnly)->Unit(benchmark::kMillisecond);

void BM_CsvWriterOnly(benchmark::State& state) {
  const rectool::SignSet all = rectool::SignSet().set();
  WriterOnly(state, [&all](const recording::RecorderBody& body, platform::ByteSink& sink) {
    rectool::WriteVitals(body, all, rectool::Format::Csv, sink);
  });
}
BENCHMARK(BM_CsvWriterOnly)->Unit(benchmark::kMillisecond);

// Each of rectool's writers from data in memory into a file, as a command writes it, against a
// plain write of the very bytes it produced into the same directory; the two take turns in one
// loop, so that both meet the same state of the machine. Patient-like recordings (nearly every
// real new) of a long, a middling and a short table beside the repetitive one.
struct WriterData {
  recording::RecorderBody patient65535, patient6554, patient655, repetitive;
  recording::DrugIndex drugIndex;
  recording::DrugSeries propofol, isoflurane;

  WriterData() {
    Fixture& f = TheFixture();
    const auto body = [&f](const std::string& name, const std::string& bytes) {
      f.dir.Write("writers/" + name, bytes);
      return recording::ReadRecorderBody((f.dir.path() / "writers" / name).string());
    };
    const std::string header = samples::RecorderHeaderBytes({});
    patient65535 = body("P65535.DAT", header + testsupport::PatientBodyBytes(65535));
    patient6554 = body("P6554.DAT", header + testsupport::PatientBodyBytes(6554));
    patient655 = body("P655.DAT", header + testsupport::PatientBodyBytes(655));
    repetitive = body("REP.DAT", testsupport::BenchRecorderBytes(kLongSamples));
    // Two hours of the two drugs, 100,000 samples each: smooth and distinct-valued.
    f.dir.Write("writers/DRUGS.DAT", testsupport::BenchDrugBytes(7200, 100000));
    const std::string drugs = (f.dir.path() / "writers/DRUGS.DAT").string();
    drugIndex = recording::ReadDrugIndex(drugs);
    propofol = recording::ReadDrugSeries(drugs, drugIndex, 11).series;
    isoflurane = recording::ReadDrugSeries(drugs, drugIndex, 3).series;
  }
};

WriterData& TheWriterData() {
  static WriterData data;
  return data;
}

template <class Write>
void WriterAgainstPlain(benchmark::State& state, Write write) {
  TheWriterData();
  platform::StringSink made;
  write(made);
  const std::string& bytes = made.Bytes();
  std::ostringstream err;
  rectool::Messages messages(err);
  Clock::duration writer{}, plain{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    rectool::WriteOutput("writer.out", messages, [&write](platform::ByteSink& sink) {
      write(sink);
      return true;
    });
    const Clock::time_point middle = Clock::now();
    testsupport::PlainWrite("plain.out", bytes);
    plain += Clock::now() - middle;
    writer += middle - start;
  }
  if (!err.str().empty()) state.SkipWithError(err.str().c_str());
  const auto n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["writer_ms"] = Seconds(writer) / n * 1e3;
  state.counters["plain_ms"] = Seconds(plain) / n * 1e3;
  state.counters["ratio_to_plain_write"] = Seconds(writer) / Seconds(plain);
}

const recording::RecorderBody& BodyOf(int which) {
  WriterData& d = TheWriterData();
  return which == 0   ? d.patient65535
         : which == 1 ? d.patient6554
         : which == 2 ? d.patient655
                      : d.repetitive;
}

// 0..2: patient-like of 65,535, 6,554 and 655 samples; 3: the repetitive 65,535.
void BM_WriterVitalsTable(benchmark::State& state) {
  rectool::SignSet all;
  all.set();
  const recording::RecorderBody& body = BodyOf(static_cast<int>(state.range(0)));
  WriterAgainstPlain(state, [&](platform::ByteSink& sink) {
    rectool::WriteVitals(body, all, rectool::Format::Table, sink);
  });
}
BENCHMARK(BM_WriterVitalsTable)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_WriterVitalsCsv(benchmark::State& state) {
  rectool::SignSet all;
  all.set();
  const recording::RecorderBody& body = BodyOf(static_cast<int>(state.range(0)));
  WriterAgainstPlain(state, [&](platform::ByteSink& sink) {
    rectool::WriteVitals(body, all, rectool::Format::Csv, sink);
  });
}
BENCHMARK(BM_WriterVitalsCsv)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The two long CSVs made in blocks on every core.
void BM_WriterCsvAllCores(benchmark::State& state) {
  const WriterData& d = TheWriterData();
  const unsigned threads = rectool::AllCores();
  WriterAgainstPlain(state, [&](platform::ByteSink& sink) {
    if (state.range(0) == 0)
      rectool::WriteVitalsCsv(d.patient65535, rectool::SignSet().set(), sink, threads);
    else
      rectool::WriteDrugCsv(d.drugIndex, d.propofol, 11, sink, threads);
  });
}
BENCHMARK(BM_WriterCsvAllCores)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 11 Propofol, 3 Isoflurane (an inhaled agent: each value times its factor).
void BM_WriterDrugCsv(benchmark::State& state) {
  const WriterData& d = TheWriterData();
  const int drug = static_cast<int>(state.range(0));
  const recording::DrugSeries& series = drug == 3 ? d.isoflurane : d.propofol;
  WriterAgainstPlain(state, [&](platform::ByteSink& sink) {
    rectool::WriteDrug(d.drugIndex, series, drug, rectool::Format::Csv, sink);
  });
}
BENCHMARK(BM_WriterDrugCsv)->Arg(11)->Arg(3)->Unit(benchmark::kMillisecond);

// The concentration table of the same series, as drugdata writes it.
void BM_WriterDrugTable(benchmark::State& state) {
  const WriterData& d = TheWriterData();
  const int drug = static_cast<int>(state.range(0));
  const recording::DrugSeries& series = drug == 3 ? d.isoflurane : d.propofol;
  WriterAgainstPlain(state, [&](platform::ByteSink& sink) {
    rectool::WriteDrug(d.drugIndex, series, drug, rectool::Format::Table, sink);
  });
}
BENCHMARK(BM_WriterDrugTable)->Arg(11)->Arg(3)->Unit(benchmark::kMillisecond);

// The repetitive recording has three event records after every sample; the patient-like one an
// event every 30 samples.
void BM_WriterEventsCsv(benchmark::State& state) {
  const recording::RecorderBody& body = BodyOf(static_cast<int>(state.range(0)));
  WriterAgainstPlain(state, [&](platform::ByteSink& sink) {
    rectool::WriteEvents(body, rectool::Format::Csv, sink);
  });
}
BENCHMARK(BM_WriterEventsCsv)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// The shortest texts of the reals the CSVs hold, against the standard library's conversion of
// the same values in the same loop: 0, the vital signs' singles of the patient-like 65,535
// samples; 1, the inhaled drug's concentrations as the drug CSV has them (doubles).
void BM_ShortestReals(benchmark::State& state) {
  const WriterData& d = TheWriterData();
  std::vector<float> singles;
  std::vector<double> doubles;
  if (state.range(0) == 0) {
    for (std::size_t i = 0; i < d.patient65535.SampleCount(); ++i)
      for (const recording::VitalSignFacts& f : recording::kVitalSigns)
        if (f.IsReal())
          for (std::size_t k = 0; k < f.ColumnCount(); ++k)
            singles.push_back(d.patient65535.Sample(i).Real(f.ColumnOffset(k)));
  } else {
    for (std::size_t k = 1; k <= d.isoflurane.Count(); ++k)
      for (const float stored : {d.isoflurane.At(k).plasma, d.isoflurane.At(k).effect})
        doubles.push_back(static_cast<double>(recording::ExactConcentration(stored, 3)));
  }
  std::vector<char> text((singles.size() + doubles.size()) * recording::kShortestRoom + 64);
  const auto convert = [&](auto put) {
    char* at = text.data();
    for (const float v : singles) at = put(at, v);
    for (const double v : doubles) at = put(at, v);
    benchmark::DoNotOptimize(at);
  };
  Clock::duration ours{}, library{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    convert([](char* at, auto v) { return recording::PutShortest(at, v); });
    const Clock::time_point middle = Clock::now();
    convert([](char* at, auto v) { return std::to_chars(at, at + 64, v).ptr; });
    library += Clock::now() - middle;
    ours += middle - start;
  }
  const double values = static_cast<double>(state.iterations()) *
                        static_cast<double>(singles.size() + doubles.size());
  state.counters["ns_per_value"] = Seconds(ours) / values * 1e9;
  state.counters["to_chars_ns_per_value"] = Seconds(library) / values * 1e9;
  state.counters["ratio_to_to_chars"] = Seconds(ours) / Seconds(library);
}
BENCHMARK(BM_ShortestReals)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// `list --details` of a folder of 2,000 recordings in each format, against a plain write of the
// bytes it wrote. The listing and the details are the same work in every format, so the
// difference between two formats' times is the difference between their writers; the JSON
// one's own figure is json_ms - csv_ms beside csv_ms.
double listMs[3] = {};
void BM_ListCommand(benchmark::State& state) {
  Fixture& f = TheFixture();
  static const bool made = [&f] {
    const std::string header = samples::RecorderHeaderBytes({});
    const std::string body = testsupport::PatientBodyBytes(30);
    for (int i = 0; i < 2000; ++i)
      f.dir.Write("listed/Recorder/R" + std::to_string(10000 + i) + ".DAT", header + body);
    return true;
  }();
  (void)made;
  const char* const formats[] = {"text", "csv", "json"};
  const std::string format = formats[state.range(0)];
  const std::string output = "list." + format;
  const auto list = [&] {
    std::ostringstream out, err;
    return rectool::Run(
        {"rectool", "--dir", "listed", "list", "--details", "--format", format, "-o", output}, out,
        err);
  };
  list();
  std::ifstream in(output, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Clock::duration command{}, plain{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    if (list() != 0) state.SkipWithError("list failed");
    const Clock::time_point middle = Clock::now();
    testsupport::PlainWrite("plain.out", bytes);
    plain += Clock::now() - middle;
    command += middle - start;
  }
  const auto n = static_cast<double>(state.iterations());
  listMs[state.range(0)] = Seconds(command) / n * 1e3;
  state.counters["bytes"] = static_cast<double>(bytes.size());
  state.counters["command_ms"] = listMs[state.range(0)];
  state.counters["plain_ms"] = Seconds(plain) / n * 1e3;
  state.counters["ratio_to_plain_write"] = Seconds(command) / Seconds(plain);
  if (state.range(0) == 2 && listMs[1] > 0)
    state.counters["json_minus_csv_ms"] = listMs[2] - listMs[1];
}
BENCHMARK(BM_ListCommand)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
