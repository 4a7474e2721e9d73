#pragma once
// What differs between the two programs, handed to the shell once by each main. The catalogue
// fills its own entries (see catalogue::Attach); the rest comes from the program's own module.
#include <string>
#include <utility>

#include "shell/regions.hpp"

namespace shell {

using EventHandler = void (*)(const PointerEvent&);
using Action = void (*)();

struct Program {
  std::string name;       // window title and the stem of screen captures
  std::string summary;    // what the program does, in one line of its --help
  std::string mainTitle;  // title of the main panel
  int mainTitleOffset = 0;
  std::string secondItem;  // main panel row 2, offered once a recording is loaded
  ScreenRegion region2{};  // the program's own region 2
  int optionsBarLeftInset = 1;
  int optionsBarRightInset = 1;
  bool optionsAnyRow = false;  // Output Data also from the options panel's other rows

  // Recording catalogue.
  Action startUp = nullptr;   // before graphics start
  Action shutDown = nullptr;  // at a normal end (and when the window is closed)
  Action drawRecordingPanel = nullptr;
  EventHandler loadRecording = nullptr;
  Action nextPage = nullptr;
  Action previousPage = nullptr;
  // Whether line `row` (1..18) of the recording panel shows a recording, and if so whether it is
  // the loaded one.
  bool (*recordingLine)(int row, bool& loaded) = nullptr;

  // The program's own state, reset by the catalogue at start-up, before loading and at the end.
  Action resetState = nullptr;
  Action resetForLoading = nullptr;
  Action recordingLoaded = nullptr;  // right after the loaded recording's name is stored
  Action releaseAtEnd = nullptr;

  // The list panel and the options panel.
  Action showList = nullptr;  // main panel row 2, after the panels have been cleared
  EventHandler listCommand = nullptr;
  EventHandler optionsCommand = nullptr;
  // Whether list cell (column, row) is an item, and if so whether it is ticked.
  bool (*listCell)(int column, int row, bool& selected) = nullptr;
};

// Runs one of the description's hooks; a program that leaves a hook empty does without it.
template <class Hook, class... Args>
void Call(Hook hook, Args&&... args) {
  if (hook != nullptr) hook(std::forward<Args>(args)...);
}

const Program& TheProgram();
void UseProgram(const Program& program);  // also puts the region table to its start values

}  // namespace shell
