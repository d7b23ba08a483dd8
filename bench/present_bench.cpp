// Putting a frame on the screen, beside a bare SDL loop. It uses the display in DISPLAY, which
// should hold 1920 x 1080; without one it measures only the copy.
#include <SDL.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "compare.h"
#include "engine/window/draw_image.h"
#include "engine/window/game_window.h"
#include "engine/window/window.h"
#include "platform/desktop/desktop_module.h"

namespace pimora::bench {
namespace {

constexpr Size kFrameSize{1920, 1080};

ImageRef MakeFrame() {
  ImageRef frame = CreateUprightImage(kFrameSize);
  FillImageBuffer(*frame, 0x336699).Ignore();
  return frame;
}

// The size is captured by value, because the workload runs after this function has returned. Frame
// and window are made before the loop, so their cost is not timed.
Workload PresentThroughWindow(Size dirty) {
  return [dirty](benchmark::State& state) {
    const ImageRef frame = MakeFrame();
    EWindow window;
    if (window.Create({u"bench", {kFrameSize.width, kFrameSize.height}}).Failed()) {
      return state.SkipWithError("no window");
    }
    window.ShowWindow();
    const Rect area = Rect::At({}, dirty);
    for (auto _ : state) {
      // The area is marked again in each pass. The draw below is given the whole frame whatever
      // `dirty` is, so only this rectangle can make the smaller run cheaper.
      window.InvalidateRect(&area, /*erase=*/false);
      WindowDC device = window.BeginPaint();
      DrawImageBufferToDC(device, *frame, {}).Ignore();
    }
  };
}

// The peer does the least that SDL allows: it copies the rows into the window's surface and shows
// it. The lambda holds `state` and `frame` by reference, so it has to finish before this function
// returns.
void PresentThroughSdl(benchmark::State& state) {
  const ImageRef frame = MakeFrame();
  platform::DesktopModule::Get().RunOnVideoThread([&] {
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kFrameSize.width, kFrameSize.height, 0);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    for (auto _ : state) {
      SDL_PumpEvents();
      auto* line = static_cast<uint8_t*>(surface->pixels);
      // Rows are copied one at a time, because the surface's pitch can differ from the length of a
      // frame's line.
      for (int32_t y = 0; y < surface->h; ++y, line += surface->pitch) {
        std::memcpy(line, frame->Line(y), frame->LineBytes());
      }
      SDL_UpdateWindowSurface(window);
    }
    // The surface belongs to the window and goes with it, so it is not freed separately.
    SDL_DestroyWindow(window);
  });
}

// An idle window is measured by the processor time of every thread, over a stretch of waiting.
constexpr uint32_t kIdleMilliseconds = 200;
// Five stretches of 200 ms make one second of waiting.
constexpr int kIdleStretches = 5;

// This clock adds up the processor time of the whole process, so threads that work behind the
// window count too. 2 s and 500,000,000 ns give 2.5.
double ProcessorSeconds() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

void IdleWindow(benchmark::State& state) {
  EWindow window;
  if (window.Create({u"bench", {640, 480}}).Failed()) return state.SkipWithError("no window");
  window.ShowWindow();
  for (auto _ : state) {
    const double start = ProcessorSeconds();
    EGameWindow::PumpMessages(kIdleMilliseconds, &window);
    // The time reported is processor time, not the 200 ms that pass on the clock. A window that
    // truly sleeps reports almost nothing.
    state.SetIterationTime(ProcessorSeconds() - start);
  }
}

// All of one core for the same stretch.
void OneCore(benchmark::State& state) {
  // The thread sleeps, but the elapsed time is reported as if it had been work. The ratio to
  // IdleWindow is then the share of one core: 2 ms of processor time in 200 ms is 0.01.
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(kIdleMilliseconds));
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

}  // namespace

void RegisterComparisons() {
  Compare("present 1920 x 1080", PresentThroughWindow(kFrameSize), "SDL2", PresentThroughSdl, 1.25);
  // 480 x 270 is 129,600 pixels of 2,073,600, or 0.0625. The limit of 0.125 leaves as much again
  // for costs that do not shrink with the area.
  Compare("present a sixteenth", PresentThroughWindow({480, 270}), "whole frame",
          PresentThroughWindow(kFrameSize), 0.125);
  CompareManualTime("idle window", IdleWindow, "one core", OneCore, 0.01, kIdleStretches);
}

}  // namespace pimora::bench
