#pragma once
// edf: one recording as an EDF+ or BDF+ file, its vital signs and drug concentrations on one grid
// and its events as annotations, for the viewers and toolboxes of physiological signals.
#include <optional>
#include <vector>

#include "platform/output_file.hpp"
#include "rectool/command_line.hpp"
#include "rectool/command_support.hpp"
#include "rectool/edf.hpp"
#include "rectool/options.hpp"

namespace rectool {

struct EdfOptions : CommonOptions, RecordingOption, OutputOption {
  SignSet signs{};                        // default: every sign
  std::optional<std::vector<int>> drugs;  // nothing: every drug the recording holds
  double interval = 0;                    // seconds between grid points; 0: the recording's own
  bool info = false;                      // say how each signal is stored, write nothing
  EdfKind kind = EdfKind::Edf;            // from the output's name
};

Check AddEdf(CLI::App& command, EdfOptions& o);
int RunEdf(const EdfOptions& o, Messages& messages);

// What goes into a recording's file: its signs and drugs on the grid, its events and its facts.
// False, with the reason said, when the recording cannot give one (no sample, an unreadable
// drug); `whole` false when it gave one but was read only in part.
struct EdfRecording {
  SignSet signs{};
  std::optional<std::vector<int>> drugs;
  double interval = 0;
};
bool MakeEdfInput(const RecordingFiles& files, const EdfRecording& what, EdfKind kind,
                  EdfInput& input, Messages& messages, bool& whole);
// The file's notes said as "NAME: note".
void SayEdfNotes(const EdfReport& report, std::string_view name, Messages& messages);

}  // namespace rectool
