// Presenting the screen in a real window: the whole 640 x 350 picture converted and scaled with
// its bars into a full-screen window, as after every change on the screen. Run it on a display
// of the size to measure (e.g. a virtual one of 1920 x 1080); without a display it reports an
// error and measures nothing. The floor is a plain fill of a frame of the window's size.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/graphics.hpp"
#include "platform/host.hpp"

namespace {

SDL_Window* TheWindow() {
  for (Uint32 id = 1; id < 64; ++id)
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  return nullptr;
}

// The program's window, switched to full screen with Alt+Enter as a user would; null without a
// display.
SDL_Window* FullScreenWindow() {
  static SDL_Window* window = []() -> SDL_Window* {
    if (platform::DetectGraphics() == platform::kDriverNone) return nullptr;
    if (platform::InitGraphics("present_bench") != 0) return nullptr;
    SDL_Window* found = TheWindow();
    if (found == nullptr) return nullptr;
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = SDL_GetWindowID(found);
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = SDLK_RETURN;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&e);
    SDL_DisplayMode mode{};
    SDL_GetDesktopDisplayMode(0, &mode);
    for (int i = 0; i < 200; ++i) {  // the window system takes a moment to resize
      platform::KeyWaiting();        // handles pending events
      int w = 0, h = 0;
      SDL_GetWindowSize(found, &w, &h);
      if (w == mode.w && h == mode.h) break;
      SDL_Delay(10);
    }
    return found;
  }();
  return window;
}

void PresentFullScreen(benchmark::State& state) {
  SDL_Window* window = FullScreenWindow();
  if (window == nullptr) {
    state.SkipWithError("no display");
    return;
  }
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  int colour = 0;
  for (auto _ : state) {
    platform::SetColour(colour);
    colour = (colour + 1) & 15;
    platform::PutPixel(320, 175, colour);  // a change: the next delay presents the whole screen
    platform::Delay(0);
  }
  state.counters["width"] = w;
  state.counters["height"] = h;
}
BENCHMARK(PresentFullScreen)->Unit(benchmark::kMillisecond);

void FloorFillFrame(benchmark::State& state) {
  SDL_Window* window = FullScreenWindow();
  int w = 1920, h = 1080;
  if (window != nullptr) SDL_GetWindowSize(window, &w, &h);
  std::vector<std::uint32_t> frame(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::uint32_t value = 0;
  for (auto _ : state) {
    std::fill(frame.begin(), frame.end(), ++value);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(FloorFillFrame)->Unit(benchmark::kMillisecond);

}  // namespace
