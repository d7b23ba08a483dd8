// The one thread that talks to SDL's video, event and joystick subsystems.
//
// It sleeps until the display has something to say or a task arrives. Tasks are platform code
// that only calls SDL, so waiting for one cannot deadlock. The thread starts with the first task
// and lives as long as the process.
#pragma once

#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace pimora::platform::sdl {

// Runs `task` on the video thread and waits for it; on that thread itself it is a plain call.
void RunOnVideoThread(const std::function<void()>& task);

template <typename Query>
std::invoke_result_t<Query> AskVideoThread(Query query) {
  std::optional<std::invoke_result_t<Query>> answer;
  RunOnVideoThread([&] { answer.emplace(query()); });
  return std::move(*answer);
}

// On the video thread only.
bool IsOffScreen();

}  // namespace pimora::platform::sdl
