// The real window: translates SDL events into pointer and key states and presents the screen
// array. It never spins: with nothing new to report it presents and sleeps until an event.
#include <SDL.h>
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/graphics.hpp"
#include "platform/host.hpp"
#include "platform/png.hpp"

namespace platform {
namespace {

// The keyboard buffer holds 15 keys, as the PC's did; further keys are dropped.
constexpr std::size_t kKeyBufferSize = 15;

struct Window {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  std::string name;  // the program's name: the stem of screen captures
  bool videoInitialised = false;
  bool on = false;
  std::uint64_t presentedGeneration = ~0ull;
  bool presentedPointer = false;
  bool needsPresent = true;
  bool stateReported = false;  // the current pointer state has been handed out once
  bool dropText = false;       // the key just pressed was taken whole: drop the text it types
  PointerState pointer;
  std::deque<int> keys;  // a code, or 0x100 + code for an extended key
  CloseHandler closeHandler = nullptr;
  std::string lastError;
};

Window w;

SDL_Rect PictureRect() {
  int ww = 0, wh = 0;
  SDL_GetRendererOutputSize(w.renderer, &ww, &wh);
  if (ww == kScreenWidth && wh == kScreenHeight) return {0, 0, ww, wh};
  // The screen looked 4:3 on its monitor; keep that with bars at the sides or top and bottom.
  int dw = ww, dh = ww * 3 / 4;
  if (dh > wh) {
    dh = wh;
    dw = wh * 4 / 3;
  }
  return {(ww - dw) / 2, (wh - dh) / 2, dw, dh};
}

void Present() {
  if (!w.on) return;
  const Screen& s = TheScreen();
  const bool pointer = PointerVisible();
  if (!w.needsPresent && s.generation == w.presentedGeneration && pointer == w.presentedPointer)
    return;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(w.texture, nullptr, &pixels, &pitch) == 0) {
    const auto& palette = Palette();
    for (int y = 0; y < kScreenHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
      for (int x = 0; x < kScreenWidth; ++x)
        row[x] = 0xFF000000u | palette[s.pixels[static_cast<std::size_t>(y) * kScreenWidth + x]];
    }
    SDL_UnlockTexture(w.texture);
  }
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  SDL_RenderClear(w.renderer);
  const SDL_Rect dest = PictureRect();
  SDL_RenderCopy(w.renderer, w.texture, nullptr, &dest);
  SDL_RenderPresent(w.renderer);
  SDL_ShowCursor(pointer ? SDL_ENABLE : SDL_DISABLE);
  w.presentedGeneration = s.generation;
  w.presentedPointer = pointer;
  w.needsPresent = false;
}

void Capture() {
  for (int n = 1; n <= 999; ++n) {
    char name[300];
    std::snprintf(name, sizeof name, "%s-%03d.png", w.name.c_str(), n);
    if (std::FILE* f = std::fopen(name, "rb")) {
      std::fclose(f);
      continue;
    }
    WritePng(name, TheScreen().pixels.data(), kScreenWidth, kScreenHeight, Palette());
    return;
  }
}

void PushKey(int key) {
  if (w.keys.size() < kKeyBufferSize) w.keys.push_back(key);
}

void MovePointer(int wx, int wy) {
  const SDL_Rect r = PictureRect();
  // Window coordinates may be in points while the renderer works in pixels (high density).
  int ww = 0, wh = 0, ow = 0, oh = 0;
  SDL_GetWindowSize(w.window, &ww, &wh);
  SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
  const double fx = ww > 0 ? static_cast<double>(ow) / ww : 1.0;
  const double fy = wh > 0 ? static_cast<double>(oh) / wh : 1.0;
  const double px = wx * fx, py = wy * fy;
  int x = r.w > 0 ? static_cast<int>((px - r.x) * kScreenWidth / r.w) : 0;
  int y = r.h > 0 ? static_cast<int>((py - r.y) * kScreenHeight / r.h) : 0;
  if (px < r.x) x = 0;
  if (py < r.y) y = 0;
  w.pointer.x = x < 0 ? 0 : (x > kScreenWidth - 1 ? kScreenWidth - 1 : x);
  w.pointer.y = y < 0 ? 0 : (y > kScreenHeight - 1 ? kScreenHeight - 1 : y);
}

int ButtonBits(Uint32 mask) {
  int bits = 0;
  if (mask & SDL_BUTTON(SDL_BUTTON_LEFT)) bits |= 1;
  if (mask & SDL_BUTTON(SDL_BUTTON_RIGHT)) bits |= 2;
  if (mask & SDL_BUTTON(SDL_BUTTON_MIDDLE)) bits |= 4;
  return bits;
}

int ExtendedCode(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP:
      return 72;
    case SDLK_DOWN:
      return 80;
    case SDLK_LEFT:
      return 75;
    case SDLK_RIGHT:
      return 77;
    case SDLK_HOME:
      return 71;
    case SDLK_END:
      return 79;
    case SDLK_PAGEUP:
      return 73;
    case SDLK_PAGEDOWN:
      return 81;
    case SDLK_INSERT:
      return 82;
    case SDLK_DELETE:
      return 83;
    default:
      break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) return 59 + static_cast<int>(key - SDLK_F1);
  if (key == SDLK_F11) return 133;
  return -1;
}

// On the PC keyboard Alt with a letter or a digit of the top row reads as an extended key, by
// the key's place on the keyboard: Alt+Q is 16, Alt+A 30, Alt+1 120, ...
int AltCode(SDL_Scancode key) {
  static constexpr int kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                       49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return kLetters[key - SDL_SCANCODE_A];
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0) return 120 + (key - SDL_SCANCODE_1);
  if (key == SDL_SCANCODE_MINUS) return 130;
  if (key == SDL_SCANCODE_EQUALS) return 131;
  return -1;
}

void HandleKeyDown(const SDL_KeyboardEvent& k) {
  const SDL_Keycode key = k.keysym.sym;
  const Uint16 mod = k.keysym.mod;
  // A key's text arrives right after its key event, before the next key's.
  w.dropText = false;
  if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && (mod & KMOD_ALT)) {
    const bool full = (SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    w.needsPresent = true;
    return;
  }
  if (key == SDLK_F12) {
    Capture();
    return;
  }
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      PushKey(13);
      return;
    case SDLK_BACKSPACE:
      PushKey(8);
      return;
    case SDLK_ESCAPE:
      PushKey(27);
      return;
    case SDLK_TAB:
      PushKey(9);
      return;
    default:
      break;
  }
  const int extended = ExtendedCode(key);
  if (extended >= 0) {
    PushKey(0x100 + extended);
    return;
  }
  // Only the left Alt: on many layouts the right one is AltGr, which types characters.
  if (mod & KMOD_LALT) {
    const int alt = AltCode(k.keysym.scancode);
    if (alt >= 0) {
      PushKey(0x100 + alt);
      w.dropText = true;
      return;
    }
  }
  // Control letters give their control codes; ordinary characters arrive as text input.
  if ((mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z)
    PushKey(1 + static_cast<int>(key - SDLK_a));
}

void HandleText(const char* utf8) {
  // Characters outside Latin-1 have no single-byte code and are dropped.
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p != 0) {
    unsigned code = 0;
    int extra = 0;
    if (*p < 0x80) {
      code = *p;
    } else if ((*p & 0xE0) == 0xC0) {
      code = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      code = *p & 0x0F;
      extra = 2;
    } else {
      code = *p & 0x07;
      extra = 3;
    }
    ++p;
    for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) code = (code << 6) | (*p & 0x3F);
    if (code >= 32 && code <= 255 && code != 127) PushKey(static_cast<int>(code));
  }
}

void Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      if (w.closeHandler != nullptr) w.closeHandler();
      break;
    case SDL_MOUSEMOTION:
      MovePointer(e.motion.x, e.motion.y);
      w.pointer.buttons = ButtonBits(e.motion.state);
      w.stateReported = false;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // The button state is tracked from the events themselves: SDL's own state may already be
      // ahead of the event being handled.
      MovePointer(e.button.x, e.button.y);
      const int bit = e.button.button == SDL_BUTTON_LEFT     ? 1
                      : e.button.button == SDL_BUTTON_RIGHT  ? 2
                      : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                             : 0;
      if (e.type == SDL_MOUSEBUTTONDOWN)
        w.pointer.buttons |= bit;
      else
        w.pointer.buttons &= ~bit;
      w.stateReported = false;
      break;
    }
    case SDL_KEYDOWN:
      HandleKeyDown(e.key);
      break;
    case SDL_TEXTINPUT:
      if (!w.dropText) HandleText(e.text.text);
      w.dropText = false;
      break;
    case SDL_WINDOWEVENT:
      w.needsPresent = true;
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      w.needsPresent = true;
      break;
    default:
      break;
  }
}

void PumpPending() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
}

void WaitForEvent(int timeoutMs = -1) {
  Present();
  SDL_Event e;
  const int got = timeoutMs < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeoutMs);
  if (got) Handle(e);
  PumpPending();
}

// The window system takes the title (a host file name after an en dash) and gives typed text in
// the character set of the C library's locale, which is plain ASCII until a program picks one.
// Characters only: numbers and everything else keep the C library's own rules.
void UseUtf8Characters() {
  const char* chosen = std::setlocale(LC_CTYPE, "");
  if (chosen == nullptr || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool StartVideo() {
  if (w.videoInitialised) return true;
  UseUtf8Characters();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  w.videoInitialised = true;
  return true;
}

}  // namespace

namespace {

std::string noDisplayReason;

// The display variables that are set, as "DISPLAY=:1 or WAYLAND_DISPLAY=wayland-0".
std::string DisplayVariables() {
  std::string named;
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    if (!named.empty()) named += " or ";
    named += variable;
    named += '=';
    named += value;
  }
  return named;
}

// No window system to show on: which one was looked for, as the user set it up.
std::string NoWindowSystem() {
  const char* chosen = std::getenv("SDL_VIDEODRIVER");
  if (chosen != nullptr && *chosen != '\0')
    return std::string("no display found: SDL_VIDEODRIVER=") + chosen + " shows nothing";
  const std::string named = DisplayVariables();
  if (named.empty()) return "no display found: neither DISPLAY nor WAYLAND_DISPLAY is set";
  return "no display found: none answers at " + named;
}

}  // namespace

namespace {

// Why no window can be shown now, or empty when one can.
std::string DisplayProblem() {
  if (!StartVideo()) return NoWindowSystem();
  // Without a display SDL falls back to drivers that draw nowhere; nobody could see the screen.
  const char* driver = SDL_GetCurrentVideoDriver();
  const std::string name = driver != nullptr ? driver : "";
  if (name.empty() || name == "offscreen" || name == "dummy") {
    SDL_Quit();
    w.videoInitialised = false;
    return NoWindowSystem();
  }
  if (SDL_GetNumVideoDisplays() <= 0)
    return "no display found: the window system reports no screen";
  return {};
}

}  // namespace

int DetectGraphics() {
  // A display server starved of processor time resets new connections now and then before it
  // answers them, and SDL then settles for a driver that draws nowhere. That moment passes, so
  // a display that is named is tried for two seconds before the user is told it is not there.
  constexpr int kTries = 20;
  // Only the window systems the session names are tried, unless the user chose one: each other
  // one SDL tries on the way complains on standard error, and its fallbacks draw nowhere.
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* x11 = std::getenv("DISPLAY");
  const bool hasWayland = wayland != nullptr && *wayland != '\0';
  const bool hasX11 = x11 != nullptr && *x11 != '\0';
  const bool named = hasWayland || hasX11;
  if (named)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER,
                            hasWayland && hasX11 ? "x11,wayland"
                            : hasWayland         ? "wayland"
                                                 : "x11",
                            SDL_HINT_DEFAULT);
  noDisplayReason = DisplayProblem();
  for (int tried = 1; !noDisplayReason.empty() && named && tried < kTries; ++tried) {
    SDL_Delay(100);
    noDisplayReason = DisplayProblem();
  }
  return noDisplayReason.empty() ? kDriverVga : kDriverNone;
}

std::string NoDisplayReason() {
  return noDisplayReason;
}

namespace {

// The picture is shown afresh from the first frame, whichever window shows it.
void StartShowing() {
  w.on = true;
  w.needsPresent = true;
  ResetGraphicsState();
}

void SetRenderHints() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // A 640 x 350 picture of 16 colours, presented only when it changes, needs no GPU: the
  // software renderer drawing into the window's plain framebuffer keeps the program small
  // (an OpenGL renderer brings a whole rasteriser into memory where no GPU is present). Set
  // above the environment's hints, so the program behaves the same for every user.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_OVERRIDE);
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
}

// The largest comfortable 4:3 window: most of the usable height of the display.
SDL_Point WindowSize() {
  int width = 800, height = 600;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
    height = usable.h * 85 / 100;
    width = height * 4 / 3;
    if (width > usable.w * 95 / 100) {
      width = usable.w * 95 / 100;
      height = width * 3 / 4;
    }
  }
  if (width < kScreenWidth) {
    width = kScreenWidth;
    height = 480;
  }
  return {width, height};
}

// The renderer and the screen's texture for the window just made: 0, or InitGraphics' code of
// the one that failed, the window then closed again.
int CreateRendering() {
  w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
  if (w.renderer == nullptr) {
    // A window system without plain framebuffers (Wayland without X) takes a GPU renderer.
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
  }
  if (w.renderer == nullptr) {
    w.lastError = SDL_GetError();
    SDL_DestroyWindow(w.window);
    w.window = nullptr;
    return -3;
  }
  w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                kScreenWidth, kScreenHeight);
  if (w.texture == nullptr) {
    w.lastError = SDL_GetError();
    SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
    w.renderer = nullptr;
    w.window = nullptr;
    return -4;
  }
  return 0;
}

}  // namespace

int InitGraphics(const std::string& windowTitle) {
  if (w.on) return 0;
  if (w.window != nullptr) {  // kept from an earlier graphics mode
    w.name = windowTitle;
    SDL_SetWindowTitle(w.window, windowTitle.c_str());
    SDL_ShowWindow(w.window);
    StartShowing();
    return 0;
  }
  if (!StartVideo()) {
    w.lastError = SDL_GetError();
    return -1;
  }
  w.name = windowTitle;
  SetRenderHints();
  const SDL_Point size = WindowSize();
  w.window = SDL_CreateWindow(windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              size.x, size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w.window == nullptr) {
    w.lastError = SDL_GetError();
    return -2;
  }
  // Below the screen's own size the nearest-pixel picture drops whole rows of the letters.
  SDL_SetWindowMinimumSize(w.window, kScreenWidth, kScreenHeight);
  if (const int failed = CreateRendering(); failed != 0) return failed;
  SDL_StartTextInput();
  SDL_ShowCursor(SDL_DISABLE);
  StartShowing();
  return 0;
}

std::string GraphicsErrorText(int) {
  return w.lastError;
}
bool GraphicsActive() {
  return w.on;
}

void SetWindowTitle(const std::string& title) {
  if (w.window != nullptr) SDL_SetWindowTitle(w.window, title.c_str());
}

namespace {

// Whether leaving graphics mode keeps the window, hidden, until the process ends.
//
// On X the video library keeps a second display connection that only sends wake-up messages
// to the window, one each time an event arrives while the program waits. The server may carry
// out the window's destruction, sent on the main connection, before a wake-up still queued on
// the other one: that wake-up then fails with BadWindow. The error is read only when the
// library closes that connection on shutting down, just after putting back Xlib's default
// error handler, which prints "X Error of failed request" and ends the process with code 1.
// Under load this turns an ordinary Exit into a failure. Nothing in the library's interface
// can make the server finish that connection's requests first, and an error handler would
// mean reaching into Xlib beside the library. So the window is never destroyed: it is hidden,
// no wait (and so no new wake-up) follows, and the server takes the window and both
// connections away when the process ends, where an error has no reader left.
bool KeepWindowUntilExit() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

}  // namespace

void CloseGraphics() {
  if (!w.on) return;
  w.on = false;
  if (KeepWindowUntilExit()) {
    SDL_HideWindow(w.window);
    return;
  }
  SDL_DestroyTexture(w.texture);
  SDL_DestroyRenderer(w.renderer);
  SDL_DestroyWindow(w.window);
  w.texture = nullptr;
  w.renderer = nullptr;
  w.window = nullptr;
  SDL_Quit();
  w.videoInitialised = false;
}

namespace {
bool IsButtonEvent(const SDL_Event& e) {
  return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
}
}  // namespace

PointerState PointerRead() {
  if (!w.on) return w.pointer;
  // Events are taken one at a time up to a button change, so that a press and its release that
  // arrive together are still seen as two polls; moves in between are simply coalesced.
  for (;;) {
    SDL_Event e;
    if (SDL_PollEvent(&e)) {
      Handle(e);
      if (IsButtonEvent(e)) break;
      continue;
    }
    if (!w.stateReported) break;
    Present();
    if (SDL_WaitEvent(&e)) {
      Handle(e);
      if (IsButtonEvent(e)) break;
    }
  }
  Present();
  w.stateReported = true;
  return w.pointer;
}

bool KeyWaiting() {
  if (w.on) PumpPending();
  return !w.keys.empty();
}

int ReadKey() {
  if (!w.on) return 13;
  PumpPending();
  while (w.keys.empty()) WaitForEvent();
  const int key = w.keys.front();
  if (key >= 0x100) {
    w.keys.front() = key - 0x100;
    return 0;
  }
  w.keys.pop_front();
  return key;
}

void Delay(int milliseconds) {
  if (!w.on) {
    SDL_Delay(static_cast<Uint32>(milliseconds < 0 ? 0 : milliseconds));
    return;
  }
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(milliseconds < 0 ? 0 : milliseconds);
  for (;;) {
    const Uint64 now = SDL_GetTicks64();
    if (now >= end) break;
    WaitForEvent(static_cast<int>(end - now));
  }
  Present();
}

void SetCloseHandler(CloseHandler handler) {
  w.closeHandler = handler;
}

}  // namespace platform
