#include "shell/frame.hpp"

#include <cstdio>
#include <iostream>

#include "platform/graphics.hpp"
#include "platform/host.hpp"
#include "platform/temporary_cleanup.hpp"
#include "shell/colours.hpp"
#include "shell/config.hpp"
#include "shell/dialogs.hpp"
#include "shell/dispatch.hpp"
#include "shell/menus.hpp"

namespace shell {

bool quitRequested = false;
PointerEvent currentEvent{};
PointerEvent previousEvent{};

namespace {

Program program;

// The window was closed: end as Exit Program does, from wherever the program is.
struct WindowClosed {};
[[noreturn]] void OnWindowClosed() {
  throw WindowClosed{};
}

void MainLoop() {
  for (;;) {
    currentEvent = ReadPointer();
    if (!(currentEvent == previousEvent)) {
      DrawItemNormal(previousEvent.region, previousEvent.column, previousEvent.row);
      DrawItemHighlighted(currentEvent.region, currentEvent.column, currentEvent.row);
      if (currentEvent.button != kNoButton && previousEvent.button == kNoButton)
        DispatchCommand(currentEvent);
    }
    previousEvent = currentEvent;
    if (quitRequested) break;
  }
}

void ShutDown() {
  ClearPanels();
  Call(program.shutDown);
  LeaveGraphicsOnExit();
}

// Graphics mode as start-up wants it; false (with the reason written) when it cannot be had.
bool TryStartGraphics(bool report) {
  if (platform::GraphicsActive()) return true;
  const int driver = platform::DetectGraphics();
  if (driver != platform::kDriverEga && driver != platform::kDriverVga) {
    if (report) {
      WriteTextLine("Incorrect or No Graphics Driver");
      // That line names no cause: say which display was looked for and why none was found.
      const std::string reason = platform::NoDisplayReason();
      if (!reason.empty()) std::cerr << program.name << ": " << reason << '\n' << std::flush;
    }
    return false;
  }
  const int error = platform::InitGraphics(program.name);
  if (error != 0) {
    if (report) WriteTextLine("Graphics Error : " + platform::GraphicsErrorText(error));
    return false;
  }
  platform::SetBackgroundColour(7);
  platform::SetTextJustify(platform::HJust::Left, platform::VJust::Bottom);
  platform::SetTextStyle(platform::Font::Default, 1);
  platform::SetLineStyle(platform::LineStyle::Solid);
  return true;
}

}  // namespace

const Program& TheProgram() {
  return program;
}

void UseProgram(const Program& p) {
  program = p;
  InitialiseRegions(program.region2);
  ResetMenuItems();
}

void EndProgram(int code) {
  throw ProgramEnd{code};
}

void WriteTextLine(std::string_view line) {
  std::cout << line << '\n' << std::flush;
}

void StartGraphics() {
  if (!TryStartGraphics(true)) EndProgram(1);
}

void LeaveGraphicsOnExit() {
  platform::CloseGraphics();
}

void ResetScreen() {
  HidePointer();
  platform::SetBackgroundColour(colours[7]);
  platform::ClearDevice();
  platform::SetTextJustify(platform::HJust::Left, platform::VJust::Bottom);
  platform::SetTextStyle(platform::Font::Default, 1);
  platform::SetBackgroundColour(colours[7]);
  platform::SetLineStyle(platform::LineStyle::Solid);
  ShowPointer();
}

void ShowRecordingInTitle(std::string_view fileName) {
  std::string title = program.name;
  title += " \u2013 ";  // an en dash
  title += fileName;
  platform::SetWindowTitle(title);
}

void ReportMissingConfiguration(std::string_view message) {
  std::cerr << message << '\n' << std::flush;
  // The box draws in the scheme's colours on the graphics screen, neither of which exists this
  // early; both are brought forward. Without a display the message stays on standard error and
  // start-up fails later with the usual message.
  ComputeColourScheme();
  if (!TryStartGraphics(false)) return;
  ResetScreen();
  ShowErrorBox(message);
}

int RunProgram(const Program& p) {
  // What the loader gave the program before its main body: start values of every table.
  UseProgram(p);
  laserPrinter = false;
  blackAndWhite = false;
  ClearColourScheme();
  quitRequested = false;
  platform::SetCloseHandler(OnWindowClosed);
  try {
    Call(program.startUp);
    StartGraphics();
    // After the window system's start-up, which takes SIGINT and SIGTERM as a request to close
    // the window; the other signals that end a run remove a half-written table's hidden name.
    platform::RemoveTemporariesOnSignals();
    ResetScreen();
    DrawMainScreen();
    ShowPointer();
    previousEvent = {kFullScreen, 0, 0, kNoButton};
    MainLoop();
    ShutDown();
    return 0;
  } catch (const WindowClosed&) {
    ShutDown();
    return 0;
  } catch (const ProgramEnd& end) {
    LeaveGraphicsOnExit();
    return end.code;
  }
}

}  // namespace shell
