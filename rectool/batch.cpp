#include "rectool/batch.hpp"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/alloc.hpp"
#include "platform/files.hpp"
#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "recording/recorder_header.hpp"
#include "recording/recording_list.hpp"
#include "rectool/each_recording.hpp"
#include "rectool/edf_command.hpp"
#include "rectool/output_names.hpp"
#include "rectool/single.hpp"
#include "rectool/text.hpp"

namespace rectool {
namespace {

namespace fs = std::filesystem;

}  // namespace

Details DetailsOf(const RecordingFiles& files, Messages& messages) {
  Details d;
  recording::RecorderBody body = recording::ReadRecorderBody(files.recorderPath);
  d.complete = ReportBody(body, files, messages);
  d.outOfMemory = body.failure == recording::BodyFailure::OutOfMemory;
  d.samples = body.SampleCount();
  d.duration = d.samples == 0 ? 0 : body.Sample(d.samples - 1).Time();
  d.events = body.EventCount();
  d.drugs = recording::UsableDrugs(DrugIndexOf(files));
  return d;
}

// YYYY-MM-DD where the date is one, else the recording panel's text without its blanks.
std::string DateOf(const recording::RecorderHeader& h) {
  const unsigned month = h.datePart1, day = h.datePart2, year = h.datePart3;
  if (month < 1 || month > 12 || day < 1 || day > 31) {
    std::string text = recording::DateText(h.datePart1, h.datePart2, h.datePart3);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  Text text;
  text.ZeroPadded(year, 4);
  text.Append('-');
  text.ZeroPadded(month, 2);
  text.Append('-');
  text.ZeroPadded(day, 2);
  return text.String();
}

bool MakeOutFolder(const std::string& dir, Messages& messages, platform::OutputFolder& folder) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec && fs::is_symlink(dir) && !fs::exists(dir)) {
    messages.Say(dir + ": a link to " + fs::read_symlink(dir, ec).string() +
                 ", which does not exist");
    return false;
  }
  if (ec || !fs::is_directory(dir, ec)) {
    messages.Say(dir + ": " + (ec ? ec.message() : "not a directory"));
    return false;
  }
  // Opened once: every file of the command goes into this folder, even if its name is given
  // to another one while the command runs.
  if (const int error = folder.OpenNamed(dir); error != 0) {
    messages.Say(dir + ": " + platform::ErrorText(error));
    return false;
  }
  return true;
}

bool FolderCannotTakeFiles(int error) {
  return error == ENOSPC || error == EDQUOT || error == EROFS || error == EACCES ||
         error == EPERM || error == ENOENT || error == ENOTDIR;
}

std::string DrugNames(const std::vector<int>& drugs, std::string_view separator) {
  std::string names;
  for (int drug : drugs) {
    if (!names.empty()) names += separator;
    names += recording::DrugTable(drug).name;
  }
  return names;
}

namespace {

// The keys and texts of one list entry, in the order of the columns.
std::vector<std::pair<std::string, std::string>> Fields(const Listed& e, const Details* d,
                                                        std::string_view drugSeparator) {
  const std::string incident = IntegerText(e.header.incident);
  std::vector<std::pair<std::string, std::string>> fields = {
      {"file", e.files.ShownName()},
      {"name", Cp437ToUtf8(e.header.name)},
      {"date", DateOf(e.header)},
      {"incident", incident},
      {"incident_name", recording::IncidentName(e.header.incident)},
      {"drug_file", e.files.ShownDrugName()}};
  if (d != nullptr) {
    fields.insert(fields.end(), {{"samples", IntegerText(static_cast<long long>(d->samples))},
                                 {"duration_s", IntegerText(d->duration)},
                                 {"events", IntegerText(static_cast<long long>(d->events))},
                                 {"drugs", DrugNames(d->drugs, drugSeparator)}});
  }
  return fields;
}

bool IsNumberKey(const std::string& key) {
  return key == "incident" || key == "samples" || key == "duration_s" || key == "events";
}

std::string ListText(const std::vector<Listed>& list, const std::vector<Details>& details,
                     bool withDetails) {
  std::vector<std::vector<std::pair<std::string, std::string>>> rows;
  for (std::size_t i = 0; i < list.size(); ++i)
    rows.push_back(Fields(list[i], withDetails ? &details[i] : nullptr, ", "));
  const std::vector<std::pair<std::string, std::string>> heading =
      Fields(Listed{}, withDetails ? &details.front() : nullptr, "");
  std::vector<std::size_t> widths;
  for (const auto& [key, value] : heading) widths.push_back(DisplayWidth(key));
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth(row[c].second));
  std::string text;
  const auto line = [&](const std::vector<std::string>& cells, bool alignNumbers) {
    std::string l;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c != 0) l += "  ";
      const std::size_t w = DisplayWidth(cells[c]);
      if (alignNumbers && IsNumberKey(heading[c].first) && w < widths[c])
        l.append(widths[c] - w, ' ');
      if (c + 1 == cells.size())
        l += cells[c];
      else if (alignNumbers && IsNumberKey(heading[c].first))
        l += cells[c];
      else
        AppendPadded(l, cells[c], widths[c]);
    }
    l.erase(l.find_last_not_of(' ') + 1);
    text += l;
    text += '\n';
  };
  std::vector<std::string> keys;
  for (const auto& [key, value] : heading) keys.push_back(key);
  line(keys, false);
  for (const auto& row : rows) {
    std::vector<std::string> cells;
    for (const auto& [key, value] : row) cells.push_back(value);
    line(cells, true);
  }
  return text;
}

std::string ListCsv(const std::vector<Listed>& list, const std::vector<Details>& details,
                    bool withDetails) {
  Text text;
  bool first = true;
  for (const auto& [key, value] : Fields(Listed{}, withDetails ? &details.front() : nullptr, "")) {
    if (!first) text.Append(',');
    text.Append(key);
    first = false;
  }
  text.Append('\n');
  for (std::size_t i = 0; i < list.size(); ++i) {
    first = true;
    for (const auto& [key, value] : Fields(list[i], withDetails ? &details[i] : nullptr, ";")) {
      if (!first) text.Append(',');
      AppendCsvField(text, value);
      first = false;
    }
    text.Append('\n');
  }
  return text.String();
}

// The layout of nlohmann::json's dump with an indent of 2, which the first version of this list
// was made with, written directly: building the document first cost 7.0 ms more than the CSV
// on 2,000 recordings, ten times a plain write of its bytes; written directly, 0.1-2.8 ms more
// (bench/rectool_bench, BM_ListCommand, json_minus_csv_ms).
std::string ListJson(const std::vector<Listed>& list, const std::vector<Details>& details,
                     bool withDetails) {
  if (list.empty()) return "[]\n";
  Text text;
  text.Append('[');
  const auto key = [&text](std::string_view name, bool first = false) {
    text.Append(first ? "\n    \"" : ",\n    \"");
    text.Append(name);
    text.Append("\": ");
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Listed& e = list[i];
    text.Append(i == 0 ? "\n  {" : ",\n  {");
    key("file", true);
    AppendJsonString(text, e.files.ShownName());
    key("name");
    AppendJsonString(text, Cp437ToUtf8(e.header.name));
    key("date");
    AppendJsonString(text, DateOf(e.header));
    key("incident");
    text.Integer(e.header.incident, 0);
    key("incident_name");
    AppendJsonString(text, recording::IncidentName(e.header.incident));
    key("drug_file");
    AppendJsonString(text, e.files.ShownDrugName());
    if (withDetails) {
      const Details& d = details[i];
      key("samples");
      text.Integer(static_cast<long long>(d.samples), 0);
      key("duration_s");
      text.Integer(d.duration, 0);
      key("events");
      text.Integer(static_cast<long long>(d.events), 0);
      key("drugs");
      if (d.drugs.empty()) {
        text.Append("[]");
      } else {
        text.Append('[');
        for (std::size_t k = 0; k < d.drugs.size(); ++k) {
          text.Append(k == 0 ? "\n      " : ",\n      ");
          AppendJsonString(text, recording::DrugTable(d.drugs[k]).name);
        }
        text.Append("\n    ]");
      }
    }
    text.Append("\n  }");
  }
  text.Append("\n]\n");
  return text.String();
}

struct ExportCounts {
  std::atomic<std::size_t> files{0};
  std::atomic<std::size_t> bytes{0};
  std::atomic<std::size_t> failures{0};
  std::atomic<std::size_t> done{0};
  // The output folder takes no more files: said once, and nothing more is tried.
  std::atomic<bool> stopped{false};
};

// One recording's own folder and the files written into it. What concerns the recording is
// said on `messages`, a folder that takes no more files once on `always`; each file written is
// counted in the attempt, and a failure fails it.
class RecordingOutput {
 public:
  RecordingOutput(const ExportOptions& o, ExportCounts& counts, Messages& messages,
                  Messages& always, Attempt& a)
      : o_(o),
        counts_(counts),
        messages_(messages),
        always_(always),
        a_(a),
        ext_(o.format == Format::Csv   ? ".csv"
             : o.format == Format::Edf ? ".edf"
             : o.format == Format::Bdf ? ".bdf"
                                       : ".txt") {}

  // A folder of its own for each recording: files made side by side in one folder wait for each
  // other on its lock, so that more cores than a few would gain nothing. It is opened once for
  // all the recording's files. False, said, when it cannot be made.
  bool MakeFolder(const platform::OutputFolder& out, const std::string& stem) {
    const int error = folder_.MakeIn(out, stem);
    if (error == 0) return true;
    a_.ok = false;
    if (FolderCannotTakeFiles(error) && error != ENOTDIR)
      Stop(error);
    else
      messages_.Say(platform::JoinHostPath(o_.outDir, stem) + ": " +
                    (error == ENOTDIR ? std::string("a file that is not a folder stands there")
                                      : platform::ErrorText(error)));
    return false;
  }

  // Output `output` of the recording, the file `what` with the format's ending, from writer.
  template <class Writer>
  void Write(int output, const std::string& what, Writer writer) {
    if (Stopped()) return;
    // Export writes inside its folder only: a link found there is replaced, not written
    // through.
    const Written written =
        WriteOutputIn(folder_, what + ext_, writer, platform::LinkPolicy::Replace);
    if (written.ok) {
      a_.Wrote(output, written.bytes);
      return;
    }
    a_.ok = false;
    a_.outOfMemory = a_.outOfMemory || written.outOfMemory;
    if (!FolderCannotTakeFiles(written.error))
      messages_.Say(written.message);
    else
      Stop(written.error);
  }

  // Whether the output folder takes no more files; the recording has failed then.
  bool Stopped() {
    if (!counts_.stopped) return false;
    a_.ok = false;
    return true;
  }

 private:
  void Stop(int error) {
    if (!counts_.stopped.exchange(true))
      always_.Say(o_.outDir + ": " + platform::ErrorText(error) +
                  "; the folder takes no more files, export stopped");
  }

  const ExportOptions& o_;
  ExportCounts& counts_;
  Messages& messages_;
  Messages& always_;
  Attempt& a_;
  const std::string ext_;
  platform::OutputFolder folder_;
};

// The vitals and events of the recording, from its recorder file when it could be opened. Its
// body is let go before the drugs are read.
void ExportBody(const Listed& e, platform::ByteFile& recorder, bool recorderOpen,
                const ExportOptions& o, RecordingOutput& output, Messages& messages, Attempt& a) {
  recording::RecorderBody body;
  if (recorderOpen)
    body = recording::ReadRecorderBody(recorder);
  else
    body.failure = recording::BodyFailure::CannotOpen;
  a.ok = ReportBody(body, e.files, messages);
  a.outOfMemory = body.failure == recording::BodyFailure::OutOfMemory;
  output.Write(0, "vitals", [&](platform::ByteSink& sink) {
    return WriteVitals(body, o.signs, o.format, sink);
  });
  output.Write(1, "events",
               [&](platform::ByteSink& sink) { return WriteEvents(body, o.format, sink); });
}

// A table of each drug usable in the recording's drug data file.
void ExportDrugs(const Listed& e, recording::DrugDataFile& drugFile, const ExportOptions& o,
                 RecordingOutput& output, Messages& messages, Attempt& a) {
  drugFile.Read();
  const recording::DrugIndex& index = drugFile.Index();
  for (int drug : recording::UsableDrugs(index)) {
    if (output.Stopped()) return;
    recording::DrugSeries series;
    bool outOfMemory = false;
    if (!ReadSeries(e.files, drugFile, drug, series, messages, &outOfMemory)) {
      a.ok = false;
      a.outOfMemory = a.outOfMemory || outOfMemory;
      continue;
    }
    output.Write(2 + drug, DrugKey(drug), [&](platform::ByteSink& sink) {
      return WriteDrug(index, series, drug, o.format, sink);
    });
  }
}

// The recording as one EDF+ or BDF+ file, STEM/recording.edf: every chosen sign and every drug
// it holds on its own step, its events as annotations.
void ExportEdf(const Listed& e, const ExportOptions& o, RecordingOutput& output, Messages& messages,
               Attempt& a) {
  EdfInput input;
  bool whole = true;
  const EdfKind kind = o.format == Format::Bdf ? EdfKind::Bdf : EdfKind::Edf;
  if (!MakeEdfInput(e.files, {o.signs, std::nullopt, 0}, kind, input, messages, whole)) {
    a.ok = false;
    return;
  }
  a.ok = whole;
  EdfReport report;
  output.Write(0, "recording", [&](platform::ByteSink& sink) {
    report = WriteEdf(input, sink);
    return true;
  });
  SayEdfNotes(report, e.files.ShownName(), messages);
}

// Every output of one recording, in its own folder `stem`. What concerns the recording is said
// on `messages`, a folder that takes no more files once on `always`.
void ExportRecording(const Listed& e, const std::string& stem, const ExportOptions& o,
                     const platform::OutputFolder& out, MemoryBudget& budget, Messages& messages,
                     Messages& always, ExportCounts& counts, Attempt& a) {
  // Both files are opened first: their sizes, known then, make the recording's share of the
  // memory, which is held before anything is read.
  platform::ByteFile recorder;
  const bool recorderOpen = recorder.OpenHost(e.files.recorderPath);
  recording::DrugDataFile drugFile;
  const bool drugOpen = !e.files.drugPath.empty() && drugFile.Open(e.files.drugPath);
  const BudgetShare share(
      budget, MemoryShareOf(recorderOpen ? recorder.Size() : 0, drugOpen ? drugFile.Size() : 0));
  RecordingOutput output(o, counts, messages, always, a);
  if (!output.MakeFolder(out, stem)) return;
  if (o.format == Format::Edf || o.format == Format::Bdf) {
    a.Expect(1);
    ExportEdf(e, o, output, messages, a);
    return;
  }
  a.Expect(2 + recording::kDrugCount);
  ExportBody(e, recorder, recorderOpen, o, output, messages, a);
  ExportDrugs(e, drugFile, o, output, messages, a);
}

// "12 files": written into fixed room, so that the summary is made even when memory has run
// out.
void AppendCounted(char*& at, char* end, std::size_t n, std::string_view one,
                   std::string_view many) {
  at = std::to_chars(at, end, n).ptr;
  const std::string_view word = n == 1 ? one : many;
  if (static_cast<std::size_t>(end - at) < word.size() + 1) return;
  *at++ = ' ';
  at = std::copy(word.begin(), word.end(), at);
}

// The export's last line: "3 recordings, 12 files, 4096 bytes, 0 failures".
void WriteTotals(std::ostream& out, std::size_t recordings, const ExportCounts& counts) {
  char line[160];
  char* at = line;
  char* const end = line + sizeof line;
  const auto comma = [&] { at = std::copy_n(", ", 2, at); };
  AppendCounted(at, end, recordings, "recording", "recordings");
  comma();
  AppendCounted(at, end, counts.files, "file", "files");
  comma();
  AppendCounted(at, end, counts.bytes, "byte", "bytes");
  comma();
  AppendCounted(at, end, counts.failures, "failure", "failures");
  *at++ = '\n';
  out.write(line, at - line);
  out.flush();
}

}  // namespace

int RunList(const ListOptions& o, Messages& messages) {
  const Listing listing = ListAll(o.dir, messages);
  const std::vector<Listed>& list = listing.recordings;
  std::vector<Details> details(o.details ? std::max<std::size_t>(list.size(), 1) : 0);
  std::atomic<bool> complete{listing.unopened.empty()};
  if (o.details) {
    const std::size_t failed = ForEachRecording(
        list, AllCores(), messages,
        [&](std::size_t i, Messages& said, Attempt& a) {
          details[i] = DetailsOf(list[i].files, said);
          a.ok = details[i].complete;
          a.outOfMemory = details[i].outOfMemory;
        },
        [](std::size_t, const Attempt&) {});
    if (failed != 0) complete = false;
  }
  const bool written = WriteOutput(o.output, messages, [&](platform::ByteSink& sink) {
    sink.Write(o.format == Format::Json  ? ListJson(list, details, o.details)
               : o.format == Format::Csv ? ListCsv(list, details, o.details)
                                         : ListText(list, details, o.details));
    return true;
  });
  return complete && written ? 0 : 1;
}

int RunExport(const ExportOptions& o, std::ostream& out, Messages& messages, bool progress,
              unsigned threads) {
  // Each recording's tables take and give back the same few MiB: kept, they are not faulted in
  // afresh for every recording (at most a few MiB stay with each thread's heap). 1,000 sample
  // recordings on tmpfs, CSV, one thread: 0.82 against 1.33 s, page faults 955 against
  // 174,667; all cores, against the floor: 3.50-3.57 against 3.98-4.83 times (tables
  // 2.24-2.27 against 2.56-3.13).
  platform::KeepFreedMemory(std::size_t{4} << 20);
  // The headers are read on every thread too: listing 9,770 recordings on tmpfs took 44-52 ms
  // on one thread, 21-26 ms on 15, where the floor's whole export of their files takes 200 ms.
  const Listing listing = ListAll(o.dir, messages, threads);
  const std::vector<Listed>& list = listing.recordings;
  platform::OutputFolder outFolder;
  if (!MakeOutFolder(o.outDir, messages, outFolder)) return 1;
  const std::vector<std::string> stems = StemsOf(list, messages);
  ExportCounts counts;
  // A recorder file that cannot be read or is too short for a header is a recording that
  // failed, reported as such, even though no panel lists it.
  counts.failures = SayUnlisted(listing, messages);
  const std::size_t recordings = list.size() + counts.failures;
  const std::string total = IntegerText(static_cast<long long>(list.size()));
  std::mutex progressMutex;
  std::size_t shown = 0;  // the count on the progress line, which only grows
  const auto finished = [&](std::size_t, const Attempt& a) {
    counts.files += a.files;
    counts.bytes += a.bytes;
    ++counts.done;
    if (!progress) return;
    const std::lock_guard lock(progressMutex);
    if (counts.done <= shown) return;
    shown = counts.done;
    messages.Progress("rectool: export " + IntegerText(static_cast<long long>(shown)) + "/" +
                      total);
  };
  const std::uint64_t room = o.memory != 0 ? o.memory : DefaultMemoryBudget();
  MemoryBudget budget(room);
  // The smallest share a recording takes bounds the threads: under a limit on the address space
  // the default room is small, and threads beyond it would hold stacks the room needs.
  counts.failures += ForEachRecording(
      list, ThreadsWithin(threads, room, MemoryShareOf(0, 0)), messages,
      [&](std::size_t i, Messages& said, Attempt& a) {
        // Once the folder takes no more files, what is left fails without a word more.
        if (counts.stopped) {
          a.ok = false;
          return;
        }
        ExportRecording(list[i], stems[i], o, outFolder, budget, said, messages, counts, a);
      },
      finished);
  if (progress) messages.Progress("");
  WriteTotals(out, recordings, counts);
  return counts.failures == 0 ? 0 : 1;
}

Check AddList(CLI::App& command, ListOptions& o) {
  const auto format = std::make_shared<std::string>();
  command.add_flag("--details", o.details,
                   "Also the sample count, duration, event count and usable drugs");
  AddFormat(command, *format, {"text", "csv", "json"});
  AddOutput(command, o);
  return [&o, format] {
    o.format = FormatNamed(*format);
    return std::string();
  };
}

Check AddExport(CLI::App& command, ExportOptions& o) {
  struct Words {
    std::string signs = "all", format;
  };
  const auto words = std::make_shared<Words>();
  command.add_option("--out", o.outDir, "The directory to write into")
      ->required()
      ->type_name("DIR");
  AddSigns(command, words->signs);
  AddFormat(command, words->format, {"table", "csv", "edf", "bdf"});
  AddBudget(command, o);
  return [&o, words] {
    o.format = FormatNamed(words->format);
    return ReadSigns(words->signs, o.signs);
  };
}

}  // namespace rectool
