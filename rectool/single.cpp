#include "rectool/single.hpp"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>

#include "platform/files.hpp"
#include "recording/concentration_table.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_header.hpp"
#include "recording/recording_list.hpp"
#include "rectool/command_line.hpp"
#include "rectool/emit.hpp"
#include "rectool/plot.hpp"

namespace rectool {
namespace {

std::string NoData(const RecordingFiles& files, int drug) {
  if (files.drugPath.empty())
    return files.fileName + ": its drug data file " + recording::DrugFileNameFor(files.fileName) +
           " is missing";
  return files.fileName + ": no data for " + std::string(recording::DrugTable(drug).name);
}

// Why a series that the index offers could not be read, named by the drug data file and the
// drug: the programs' words where they have them, with the reason.
std::string SeriesFailureText(const RecordingFiles& files, int drug,
                              recording::SeriesFailure failure) {
  std::string text = files.DrugName() + ": " + std::string(recording::DrugTable(drug).name) + ": ";
  switch (failure) {
    case recording::SeriesFailure::kCannotOpen:
      return text + OpenFailureText(files.drugPath);
    case recording::SeriesFailure::kCut:
      return text + recording::SeriesFailureMessage(failure, files.DrugName()) +
             " The series runs past the end of the file, which has been cut or rewritten since "
             "its index was read";
    case recording::SeriesFailure::kNotPresent:
      return text + "its index entry points to no series the file can hold";
    case recording::SeriesFailure::kOutOfMemory:
    case recording::SeriesFailure::kNone:
      break;
  }
  return text + recording::SeriesFailureMessage(failure, files.DrugName());
}

}  // namespace

bool ReadSeries(const RecordingFiles& files, const recording::DrugIndex& index, int drug,
                recording::DrugSeries& series, Messages& messages, platform::ByteFile* drugFile,
                bool* outOfMemory) {
  if (!index.present[static_cast<std::size_t>(drug)]) {
    messages.Say(NoData(files, drug));
    return false;
  }
  recording::DrugSeriesResult result = drugFile != nullptr
                                           ? recording::ReadDrugSeries(*drugFile, index, drug)
                                           : recording::ReadDrugSeries(files.drugPath, index, drug);
  if (!result.ok()) {
    if (outOfMemory != nullptr)
      *outOfMemory = result.failure == recording::SeriesFailure::kOutOfMemory;
    messages.Say(SeriesFailureText(files, drug, result.failure));
    return false;
  }
  series = std::move(result.series);
  return true;
}

bool ReadSeries(const RecordingFiles& files, recording::DrugDataFile& drugFile, int drug,
                recording::DrugSeries& series, Messages& messages, bool* outOfMemory) {
  return ReadSeries(files, drugFile.Index(), drug, series, messages, &drugFile.File(), outOfMemory);
}

recording::DrugIndex DrugIndexOf(const RecordingFiles& files) {
  return files.drugPath.empty() ? recording::DrugIndex{} : recording::ReadDrugIndex(files.drugPath);
}

recording::DrugIndex DrugIndexOf(const RecordingFiles& files, Messages& messages, bool& whole) {
  recording::DrugIndex index = DrugIndexOf(files);
  std::string why;
  switch (index.failure) {
    case recording::IndexFailure::kNone:
      return index;
    case recording::IndexFailure::kCannotOpen:
      why = OpenFailureText(files.drugPath);
      break;
    case recording::IndexFailure::kTooShort:
      why = "too short to hold the index of its drugs; no drug can be read";
      break;
    case recording::IndexFailure::kBadTrailer:
      why =
          "its last four bytes point to no index within the file (it may have been cut); no "
          "drug can be read";
      break;
  }
  messages.Say(files.DrugName() + ": " + why);
  whole = false;
  return index;
}

bool WriteVitals(const recording::RecorderBody& body, const SignSet& signs, Format format,
                 platform::ByteSink& sink, unsigned threads) {
  if (format == Format::Csv) {
    WriteVitalsCsv(body, signs, sink, threads);
    return true;
  }
  return recording::WriteVitalSignTable(body, signs, sink) != recording::TableResult::OutOfMemory;
}

bool WriteEvents(const recording::RecorderBody& body, Format format, platform::ByteSink& sink) {
  if (format == Format::Csv)
    WriteEventsCsv(body, sink);
  else
    WriteEventsText(body, sink);
  return true;
}

bool WriteDrug(const recording::DrugIndex& index, const recording::DrugSeries& series, int drug,
               Format format, platform::ByteSink& sink, unsigned threads) {
  if (format == Format::Csv)
    WriteDrugCsv(index, series, drug, sink, threads);
  else
    recording::WriteConcentrationTable(index, drug, series, sink);
  return true;
}

// A command that reads the recorder body and writes one output from it. As in vsdata, what
// could be read is written even when the read failed part way.
template <class O, class Write>
int RunOnBody(const O& o, Messages& messages, Write write) {
  RecordingFiles files;
  if (!FindRecording(o.dir, o.recording, files))
    return NoSuchRecording(messages, o.dir, o.recording);
  const recording::RecorderBody body = recording::ReadRecorderBody(files.recorderPath);
  const bool read = ReportBody(body, files, messages);
  const bool written = WriteOutput(
      o.output, messages, [&](platform::ByteSink& sink) { return write(body, sink); }, true);
  return read && written ? 0 : 1;
}

int RunVitals(const VitalsOptions& o, Messages& messages) {
  return RunOnBody(o, messages,
                   [&o](const recording::RecorderBody& body, platform::ByteSink& sink) {
                     return WriteVitals(body, o.signs, o.format, sink, AllCores());
                   });
}

int RunEvents(const EventsOptions& o, Messages& messages) {
  return RunOnBody(o, messages,
                   [&o](const recording::RecorderBody& body, platform::ByteSink& sink) {
                     return WriteEvents(body, o.format, sink);
                   });
}

int RunDrug(const DrugOptions& o, Messages& messages) {
  RecordingFiles files;
  if (!FindRecording(o.dir, o.recording, files))
    return NoSuchRecording(messages, o.dir, o.recording);
  bool whole = true;
  const recording::DrugIndex index = DrugIndexOf(files, messages, whole);
  recording::DrugSeries series;
  if (!ReadSeries(files, index, o.drug, series, messages)) return 1;
  const bool written = WriteOutput(
      o.output, messages,
      [&](platform::ByteSink& sink) {
        return WriteDrug(index, series, o.drug, o.format, sink, AllCores());
      },
      true);
  return whole && written ? 0 : 1;
}

int RunPlot(const PlotOptions& o, Messages& messages) {
  RecordingFiles files;
  if (!FindRecording(o.dir, o.recording, files))
    return NoSuchRecording(messages, o.dir, o.recording);
  // drugdata lists only recordings with a whole header; without one there is nothing to load.
  std::error_code ec;
  if (std::filesystem::file_size(files.recorderPath, ec) < recording::kHeaderSize || ec) {
    SayNoHeader(messages, files.fileName, files.recorderPath);
    return 1;
  }
  // The plot reads the drug data file as drugdata does, without a word; what is wrong with it
  // is said here, with the reason, and a file that is no regular file is left out.
  bool whole = true;
  DrugIndexOf(files, messages, whole);
  PlotRequest request;
  request.recorderPath = files.recorderPath;
  if (IsRegularFile(files.drugPath)) request.drugPath = files.drugPath;
  request.configPath = ConfigPath(o.dir);
  request.drug = o.drug;
  request.scale = o.scale;
  const PlotResult plot = PlotScreen(request);
  if (!plot.configFailure.empty())
    messages.Say(platform::JoinHostPath(o.dir, "config.asc") + ": " + plot.configFailure +
                 "; the plot has the built-in colours");
  if (!plot.drawn) {
    messages.Say(plot.error.empty() ? NoData(files, o.drug) : files.fileName + ": " + plot.error);
    return 1;
  }
  return WriteOutputBytes(o.output, messages, plot.png) ? 0 : 1;
}

namespace {

// The words of a command on one recording that are read after parsing.
struct OneRecordingWords {
  std::string signs = "all", drug, format;
};

}  // namespace

Check AddVitals(CLI::App& command, VitalsOptions& o) {
  const auto words = std::make_shared<OneRecordingWords>();
  AddRecording(command, o);
  AddSigns(command, words->signs);
  AddFormat(command, words->format, {"table", "csv"});
  AddOutput(command, o);
  return [&o, words] {
    o.format = FormatNamed(words->format);
    return ReadSigns(words->signs, o.signs);
  };
}

Check AddDrugCommand(CLI::App& command, DrugOptions& o) {
  const auto words = std::make_shared<OneRecordingWords>();
  AddRecording(command, o);
  AddDrug(command, words->drug);
  AddFormat(command, words->format, {"table", "csv"});
  AddOutput(command, o);
  return [&o, words] {
    o.format = FormatNamed(words->format);
    return ReadDrug(words->drug, o.drug);
  };
}

Check AddEvents(CLI::App& command, EventsOptions& o) {
  const auto words = std::make_shared<OneRecordingWords>();
  AddRecording(command, o);
  AddFormat(command, words->format, {"text", "csv"});
  AddOutput(command, o);
  return [&o, words] {
    o.format = FormatNamed(words->format);
    return std::string();
  };
}

Check AddPlot(CLI::App& command, PlotOptions& o) {
  const auto words = std::make_shared<OneRecordingWords>();
  AddRecording(command, o);
  AddDrug(command, words->drug);
  command.add_option("-o,--output", o.output, "The PNG file to write")
      ->type_name("FILE")
      ->required();
  command.add_option("--scale", o.scale, "Each pixel as N x N pixels, N from 1 to 8 (default 1)")
      ->check(CLI::Range(1, 8))
      ->type_name("N");
  return [&o, words] {
    std::string error = ReadDrug(words->drug, o.drug);
    if (!error.empty()) return error;
    if (o.output.empty()) return std::string("plot writes a PNG file: give it with -o FILE.png");
    // A PNG under another name would be taken for what its name says.
    if (o.output.size() < 4 ||
        Folded(std::string_view(o.output).substr(o.output.size() - 4)) != ".png")
      return "plot writes PNG: the file's name must end in .png, not '" + o.output + "'";
    return std::string();
  };
}

}  // namespace rectool
