// The desktop's functions, handed to the module that the first of them loads.
#include "platform/desktop/desktop.h"

#include <sys/resource.h>

#include <algorithm>
#include <filesystem>

#include "platform/desktop/desktop_module.h"
#include "platform/process/dynamic_library.h"

namespace pimora::platform {
namespace {

constexpr int kHighPriorityNiceness = -5;

// The shared area when the boxes overlap, else minus the gap between them.
int64_t Closeness(const Box& a, const Box& b) {
  const int64_t shared_width = std::min(a.EndX(), b.EndX()) - std::max(a.x, b.x);
  const int64_t shared_height = std::min(a.EndY(), b.EndY()) - std::max(a.y, b.y);
  if (shared_width > 0 && shared_height > 0) return shared_width * shared_height;
  return std::min<int64_t>(shared_width, 0) + std::min<int64_t>(shared_height, 0);
}

}  // namespace

// The module is as much a part of the engine as the executable, and a game that cannot show its
// window would wait for the player for ever, so its absence ends the process.
const DesktopModule& DesktopModule::Get() {
  static const DesktopModule& module =
      *DynamicLibrary::RequireEngineEntry<decltype(PimoraGetDesktopModule)>(
          "desktop", "PimoraGetDesktopModule",
          u"ウィンドウ、入力、クリップボード、ジョイスティックと音の出力")();
  return module;
}

bool HasDisplay() { return DesktopModule::Get().HasDisplay(); }

std::optional<Monitor> GetMonitor(int32_t index) { return DesktopModule::Get().GetMonitor(index); }

std::optional<Monitor> FindNearestMonitor(const Box& area) {
  std::optional<Monitor> nearest;
  for (int32_t index = 0;; ++index) {
    std::optional<Monitor> monitor = GetMonitor(index);
    if (!monitor) break;
    if (!nearest || Closeness(monitor->bounds, area) > Closeness(nearest->bounds, area)) {
      nearest = std::move(monitor);
    }
  }
  return nearest;
}

std::vector<DisplayMode> ListDisplayModes(int32_t monitor) {
  return DesktopModule::Get().ListDisplayModes(monitor);
}

std::optional<Box> FindWindowFrame(int32_t window_id) {
  return DesktopModule::Get().FindWindowFrame(window_id);
}

Point GetPointerPosition() { return DesktopModule::Get().GetPointerPosition(); }

void MovePointer(Point position) { DesktopModule::Get().MovePointer(position); }

std::u16string GetClipboardText() { return DesktopModule::Get().GetClipboardText(); }

bool HasClipboardText() { return DesktopModule::Get().HasClipboardText(); }

bool SetClipboardText(std::u16string_view text) {
  return DesktopModule::Get().SetClipboardText(text);
}

bool SetHighProcessPriority(bool high) {
  // Linux keeps a niceness for each thread.
  bool changed = true;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    const auto thread = static_cast<id_t>(std::stoul(task.path().filename()));
    changed &= setpriority(PRIO_PROCESS, thread, high ? kHighPriorityNiceness : 0) == 0;
  }
  return changed && !error;
}

std::unique_ptr<Window> Window::Create(const WindowOptions& options,
                                       std::function<void()> on_event) {
  const Size size = options.client_size;
  if (size.IsEmpty() || std::max(size.width, size.height) > kMaxWindowSide) return nullptr;
  return DesktopModule::Get().CreateWindow(options, std::move(on_event));
}

bool StereoOutput::IsAvailable() { return DesktopModule::Get().IsStereoOutputAvailable(); }

std::unique_ptr<StereoOutput> StereoOutput::Open(Window& window) {
  return DesktopModule::Get().OpenStereoOutput(window);
}

}  // namespace pimora::platform
