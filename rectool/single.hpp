#pragma once
// The commands on one recording, and the writers export shares with them.
#include <string>
#include <vector>

#include "recording/drug_file.hpp"
#include "recording/recorder_body.hpp"
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"

namespace rectool {

// Each command's options, beside the command.
struct VitalsOptions : CommonOptions, RecordingOption, OutputOption {
  SignSet signs{};
  Format format = Format::Text;
};
struct DrugOptions : CommonOptions, RecordingOption, OutputOption {
  int drug = 0;  // 1..27
  Format format = Format::Text;
};
struct EventsOptions : CommonOptions, OutputOption {
  std::vector<std::string> recordings;  // none: every recording, in the list's order
  std::vector<std::string> match;       // only events whose text holds any of these, in any case
  bool first = false;                   // only each recording's first event of those
  Format format = Format::Text;
};
struct PlotOptions : CommonOptions, RecordingOption, OutputOption {
  int drug = 0;  // 1..27
  int scale = 1;
};
Check AddVitals(CLI::App& command, VitalsOptions& o);
Check AddDrugCommand(CLI::App& command, DrugOptions& o);
Check AddEvents(CLI::App& command, EventsOptions& o);
Check AddPlot(CLI::App& command, PlotOptions& o);
int RunVitals(const VitalsOptions& o, Messages& messages);
int RunEvents(const EventsOptions& o, Messages& messages);
int RunDrug(const DrugOptions& o, Messages& messages);
int RunPlot(const PlotOptions& o, Messages& messages);

// The index of the recording's drug data file; no drug present when it has none.
recording::DrugIndex DrugIndexOf(const RecordingFiles& files);
// The same, saying why when the file is there but cannot be read as one (unreadable, no regular
// file, cut); `whole` is made false then.
recording::DrugIndex DrugIndexOf(const RecordingFiles& files, Messages& messages, bool& whole);
// The drug's series; false, with the reason said, when it has no data or cannot be read. From
// `drugFile` when given (the drug data file opened once for several series); `outOfMemory`,
// when given, is set when that was the reason.
bool ReadSeries(const RecordingFiles& files, const recording::DrugIndex& index, int drug,
                recording::DrugSeries& series, Messages& messages,
                platform::ByteFile* drugFile = nullptr, bool* outOfMemory = nullptr);
// The same from a drug data file read whole, with the index it holds.
bool ReadSeries(const RecordingFiles& files, recording::DrugDataFile& drugFile, int drug,
                recording::DrugSeries& series, Messages& messages, bool* outOfMemory = nullptr);

// Each output in the format asked for: the programs' tables, or rectool's CSV and text. False
// when memory ran out before anything was written.
// A long CSV is made on up to `threads` threads.
bool WriteVitals(const recording::RecorderBody& body, const SignSet& signs, Format format,
                 platform::ByteSink& sink, unsigned threads = 1);
bool WriteEvents(const recording::RecorderBody& body, Format format, platform::ByteSink& sink);
bool WriteDrug(const recording::DrugIndex& index, const recording::DrugSeries& series, int drug,
               Format format, platform::ByteSink& sink, unsigned threads = 1);

}  // namespace rectool
