#pragma once
// The program frame: start-up, the main loop and shut-down, shared by both programs.
#include <string_view>

#include "shell/program.hpp"
#include "shell/regions.hpp"

namespace shell {

extern bool quitRequested;
extern PointerEvent currentEvent;
extern PointerEvent previousEvent;

// Ending the program from anywhere: thrown, and caught by RunProgram, which leaves graphics
// mode on the way out and gives the exit code.
struct ProgramEnd {
  int code;
};
[[noreturn]] void EndProgram(int code);

// A line on the text screen (standard output), as written before graphics mode is on.
void WriteTextLine(std::string_view line);

// Runs a whole program and gives its exit code.
int RunProgram(const Program& program);

void StartGraphics();
void ResetScreen();
// Every end of the program passes here: graphics mode is left (nothing happens when it is off).
void LeaveGraphicsOnExit();

// The window's title names the loaded recording by its host file name from now on.
void ShowRecordingInTitle(std::string_view fileName);

// A missing config.asc: the message goes to standard error, and into the error box when a
// screen can be had already.
void ReportMissingConfiguration(std::string_view message);

}  // namespace shell
