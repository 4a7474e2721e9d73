#pragma once
// The recording panel, its paging, and the loading of one recording.
#include <string>

#include "shell/program.hpp"
#include "shell/regions.hpp"

namespace catalogue {

extern std::string loadedFileName;  // at most 64 characters
extern std::string drugFileName;    // at most 64 characters; drugdata only

// The drug data file that goes with a recorder file: its first R becomes D, in the same case.
std::string DrugFileNameFor(const std::string& recorderFileName);
std::string DateText(std::uint16_t part1, std::uint16_t part2, std::uint16_t part3);

void DrawRecordingPanel();
void NextPage();
void PreviousPage();
void LoadRecording(const shell::PointerEvent& event);

// Fills the catalogue's entries of a program description.
void Attach(shell::Program& program);

}  // namespace catalogue
