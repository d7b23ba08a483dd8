/*
 * Answers questions about monitors, windows, the pointer and the clipboard by running SDL calls on
 * the video thread, and sets the niceness of the process's threads without SDL. Results come back
 * as values of the platform's own types, with text converted between UTF-8 and UTF-16. As these
 * calls wait for the video thread, a caller must not hold a Canvas lock.
 */
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "platform/desktop/desktop.h"
#include "platform/desktop/sdl/event_router.h"
#include "platform/desktop/sdl/sdl_window.h"
#include "platform/desktop/sdl/video_thread.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

// Windows are always drawn in 32 bits, whatever the screen stores.
constexpr int32_t kDisplayDepth = 32;
// A lower niceness gets more processor time; Linux refuses to go below 0 without a privilege or a
// raised limit.
constexpr int kHighPriorityNiceness = -5;

// Modes that differ only in pixel format come out equal, as the depth is fixed.
DisplayMode FromSdl(const SDL_DisplayMode& mode) {
  return {{mode.w, mode.h}, kDisplayDepth, mode.refresh_rate};
}

// The shared area when the boxes overlap, else minus the gap between them.
int64_t Closeness(const Box& a, const Box& b) {
  // Along each axis this is the overlap, or minus the gap. A screen spanning 0 to 1920 and a box
  // spanning 2000 to 2100 give -80. If they overlap vertically, the result is -80 too, so any real
  // overlap beats any gap.
  const int64_t shared_width = std::min(a.EndX(), b.EndX()) - std::max(a.x, b.x);
  const int64_t shared_height = std::min(a.EndY(), b.EndY()) - std::max(a.y, b.y);
  if (shared_width > 0 && shared_height > 0) return shared_width * shared_height;
  return std::min<int64_t>(shared_width, 0) + std::min<int64_t>(shared_height, 0);
}

}  // namespace

bool HasDisplay() { return !sdl::AskVideoThread(sdl::IsOffScreen); }

std::optional<Monitor> GetMonitor(int32_t index) {
  return sdl::AskVideoThread([&]() -> std::optional<Monitor> {
    SDL_Rect bounds;
    SDL_DisplayMode mode;
    if (SDL_GetDisplayBounds(index, &bounds) != 0) return std::nullopt;
    if (SDL_GetCurrentDisplayMode(index, &mode) != 0) return std::nullopt;
    // A monitor without a name is still reported, with an empty one; only missing bounds or a
    // missing mode make it fail.
    const char* name = SDL_GetDisplayName(index);
    return Monitor{index, FromUtf8(name != nullptr ? name : ""),
                   Box{bounds.x, bounds.y, bounds.w, bounds.h}, FromSdl(mode)};
  });
}

std::optional<Monitor> FindNearestMonitor(const Box& area) {
  std::optional<Monitor> nearest;
  // The first index that gives no monitor ends the search, so the result is empty only when index
  // 0 fails.
  for (int32_t index = 0;; ++index) {
    std::optional<Monitor> monitor = GetMonitor(index);
    if (!monitor) break;
    // Strictly greater, so that the lower index wins a tie.
    if (!nearest || Closeness(monitor->bounds, area) > Closeness(nearest->bounds, area)) {
      nearest = std::move(monitor);
    }
  }
  return nearest;
}

std::vector<DisplayMode> ListDisplayModes(int32_t monitor) {
  return sdl::AskVideoThread([&] {
    std::vector<DisplayMode> modes;
    SDL_DisplayMode mode;
    // The end of the list shows as a failing call, not as a count.
    for (int index = 0; SDL_GetDisplayMode(monitor, index, &mode) == 0; ++index) {
      if (mode.w > 0 && mode.h > 0) modes.push_back(FromSdl(mode));
    }
    // The off-screen desktop does not list even the mode that it is in.
    if (modes.empty() && SDL_GetDesktopDisplayMode(monitor, &mode) == 0) {
      modes.push_back(FromSdl(mode));
    }
    return modes;
  });
}

std::optional<Box> FindWindowFrame(int32_t window_id) {
  // The window is found and asked in one trip, so its pointer never leaves the video thread.
  return sdl::AskVideoThread([&]() -> std::optional<Box> {
    const sdl::SdlWindow* window = sdl::Router().FindById(window_id);
    return window != nullptr ? std::optional(window->FrameBox()) : std::nullopt;
  });
}

Point GetPointerPosition() {
  return sdl::AskVideoThread([] { return sdl::Router().PointerPosition(); });
}

void MovePointer(Point position) {
  sdl::RunOnVideoThread([&] { sdl::Router().MovePointer(position); });
}

std::u16string GetClipboardText() {
  return sdl::AskVideoThread([] {
    // SDL hands over a buffer that must be released with SDL_free(), hence the copy into `text`
    // first.
    char* utf8 = SDL_GetClipboardText();
    std::u16string text = FromUtf8(utf8 != nullptr ? utf8 : "");
    SDL_free(utf8);
    return text;
  });
}

bool HasClipboardText() {
  return sdl::AskVideoThread([] { return SDL_HasClipboardText() == SDL_TRUE; });
}

bool SetClipboardText(std::u16string_view text) {
  const std::string utf8 = ToUtf8(text);
  return sdl::AskVideoThread([&] { return SDL_SetClipboardText(utf8.c_str()) == 0; });
}

bool SetHighProcessPriority(bool high) {
  // Linux keeps a niceness for each thread.
  bool changed = true;
  std::error_code error;
  // If the folder cannot be listed, the iterator starts at its end, and `error` makes the result
  // false.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const auto thread = static_cast<id_t>(std::stoul(task.path().filename()));
    // One refusal does not stop the loop, so false can also mean that some of the threads were
    // changed.
    changed &= setpriority(PRIO_PROCESS, thread, high ? kHighPriorityNiceness : 0) == 0;
  }
  return changed && !error;
}

}  // namespace pimora::platform
