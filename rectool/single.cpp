#include "rectool/single.hpp"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>

#include "platform/files.hpp"
#include "recording/concentration_table.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_header.hpp"
#include "recording/recording_list.hpp"
#include "rectool/command_line.hpp"
#include "rectool/dataset.hpp"
#include "rectool/emit.hpp"
#include "rectool/listing.hpp"
#include "rectool/plot.hpp"
#include "rectool/text.hpp"

namespace rectool {
namespace {

// An empty drugPath counts as a missing file, so the text names the file expected; otherwise it
// names the drug. RunPlot falls back on it too.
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
  // Index and open file come from the same object, so they match; the non-null pointer makes the
  // other overload read from that file and not by path.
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
  // Only this table can report running out of memory here; the CSV branch returns true regardless.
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

namespace {

// Which of the body's events the table gives: those whose text holds any of the texts asked
// for (every one when none is), or only the first of them.
std::vector<bool> ChosenEvents(const recording::RecorderBody& body, const EventsOptions& o) {
  const EventMatch match(o.match);
  std::vector<bool> chosen;
  chosen.reserve(body.EventCount());
  bool found = false;
  body.ForEachEvent([&](const recording::Event& e) {
    const bool keep = !(o.first && found) && (o.match.empty() || match(Cp437ToUtf8(e.text)));
    found = found || keep;
    chosen.push_back(keep);
  });
  return chosen;
}

// The chosen events as JSON objects with the CSV's names as keys, `file` first when given, in
// the layout of the list's JSON (a JSON library's own indented one), each after a comma but the
// table's first. An event before the first sample has no time.
void WriteEventsJson(const recording::RecorderBody& body, const std::vector<bool>& chosen,
                     std::string_view file, bool& firstRow, platform::ByteSink& sink) {
  Text out;
  std::size_t i = 0;
  body.ForEachEvent([&](const recording::Event& e) {
    if (!chosen[i++]) return;
    out.Append(firstRow ? "\n  {\n" : ",\n  {\n");
    firstRow = false;
    if (!file.empty()) {
      out.Append("    \"file\": ");
      AppendJsonString(out, file);
      out.Append(",\n");
    }
    out.Append("    \"time_s\": ");
    if (e.sampleBefore != recording::kNoSample) {
      const std::uint16_t t = body.Sample(e.sampleBefore).Time();
      out.Integer(t, 0);
      out.Append(",\n    \"clock\": \"");
      AppendClock(out, t);
      out.Append('"');
    } else {
      out.Append("null,\n    \"clock\": null");
    }
    out.Append(",\n    \"type\": ");
    out.Integer(e.type, 0);
    out.Append(",\n    \"subtype\": ");
    out.Integer(e.subtype, 0);
    out.Append(",\n    \"text\": ");
    AppendJsonString(out, Cp437ToUtf8(e.text));
    out.Append("\n  }");
    if (out.Size() >= 64 * 1024) {
      sink.Write(out.View());
      out.Clear();
    }
  });
  sink.Write(out.View());
}

// The recordings whose events are asked for: the one or those named, or every one. Several
// come in the list's order, whatever the order given; one not in the list (a path elsewhere)
// after those, as given. False when one of them could not be found or listed, which is said.
bool EventRecordings(const EventsOptions& o, std::vector<RecordingFiles>& recordings,
                     Messages& messages) {
  const auto id = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::pair(st.st_dev, st.st_ino)
                                          : std::pair(dev_t{}, ino_t{});
  };
  bool ok = true;
  std::vector<RecordingFiles> given;
  for (const std::string& rec : o.recordings) {
    RecordingFiles files;
    if (FindRecording(o.dir, rec, files)) {
      given.push_back(std::move(files));
    } else {
      NoSuchRecording(messages, o.dir, rec);
      ok = false;
    }
  }
  if (o.recordings.size() == 1) {
    recordings = std::move(given);
    return ok;
  }
  Listing listing = ListAll(o.dir, messages);
  if (o.recordings.empty()) {
    ok = SayUnlisted(listing, messages) == 0;
    for (Listed& r : listing.recordings) recordings.push_back(std::move(r.files));
    return ok;
  }
  std::map<std::pair<dev_t, ino_t>, std::size_t> place;
  for (std::size_t i = 0; i < listing.recordings.size(); ++i)
    place.emplace(id(listing.recordings[i].files.recorderPath), i);
  std::vector<std::pair<std::size_t, RecordingFiles>> ordered;
  for (RecordingFiles& files : given) {
    const auto found = place.find(id(files.recorderPath));
    ordered.emplace_back(found == place.end() ? listing.recordings.size() : found->second,
                         std::move(files));
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [at, files] : ordered) recordings.push_back(std::move(files));
  return ok;
}

}  // namespace

int RunEvents(const EventsOptions& o, Messages& messages) {
  std::vector<RecordingFiles> recordings;
  const bool found = EventRecordings(o, recordings, messages);
  // One recording named, and it is not there: nothing to write.
  if (o.recordings.size() == 1 && !found) return 1;
  const bool many = o.recordings.size() != 1;
  bool read = found;
  const bool written = WriteOutput(
      o.output, messages,
      [&](platform::ByteSink& sink) {
        bool firstRow = true;
        if (o.format == Format::Json) sink.Write("[");
        for (std::size_t r = 0; r < recordings.size(); ++r) {
          const RecordingFiles& files = recordings[r];
          // As in vsdata, what could be read is written even when the read failed part way.
          const recording::RecorderBody body = recording::ReadRecorderBody(files.recorderPath);
          read = ReportBody(body, files, messages) && read;
          const std::vector<bool> chosen = ChosenEvents(body, o);
          const std::string name = many ? files.ShownName() : std::string();
          if (o.format == Format::Json) {
            WriteEventsJson(body, chosen, name, firstRow, sink);
          } else if (o.format == Format::Csv) {
            WriteEventsCsv(body, sink, {&chosen, name, r == 0});
          } else {
            // Each recording's block under its name, a blank line before the next one's.
            if (many) sink.Write((r == 0 ? "" : "\n") + name + "\n");
            WriteEventsText(body, sink, {&chosen, {}, true});
          }
        }
        // No recording at all: the table's header alone, from a body without events; the name
        // given only asks for the file column.
        if (recordings.empty() && o.format == Format::Csv)
          WriteEventsCsv(recording::RecorderBody{}, sink, {nullptr, "none"});
        if (o.format == Format::Json) sink.Write(firstRow ? "]\n" : "\n]\n");
        return true;
      },
      true);
  return read && written ? 0 : 1;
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
  AddRecordings(command, o.recordings);
  command
      .add_option("--match", o.match,
                  "Only events whose text holds TEXT, in any case (repeatable: any of them)")
      ->type_name("TEXT")
      ->allow_extra_args(false);  // one text each time, so that a REC after it stays a REC
  command.add_flag("--first", o.first,
                   "Only each recording's first event (of those --match keeps, when given)");
  AddFormat(command, words->format, {"text", "csv", "json"});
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
