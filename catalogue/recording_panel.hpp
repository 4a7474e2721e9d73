#pragma once
// The recording panel, its paging, and the loading of one recording.
#include <string>

#include "shell/program.hpp"
#include "shell/regions.hpp"

namespace catalogue {

extern std::string loadedFileName;  // at most 64 characters, for display
extern std::string drugFileName;    // at most 64 characters, for display; drugdata only
// The loaded recorder file and its drug data file as found on the host, whole, in the
// directory the scan used: what loading and the export open.
extern std::string loadedHostPath;
extern std::string drugHostPath;

void DrawRecordingPanel();
void NextPage();
void PreviousPage();
void LoadRecording(const shell::PointerEvent& event);

// Fills the catalogue's entries of a program description.
void Attach(shell::Program& program);

}  // namespace catalogue
