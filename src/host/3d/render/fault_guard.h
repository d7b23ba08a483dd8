// Keeps a scene that cannot be built or drawn, for want of memory say, from ending the game.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <exception>

#include "base/diagnostics/trace.h"

namespace pimora {

// Runs `action`. If that throws, traces `message` with the address of `object` and gives false.
template <class Action>
bool RunGuarded(const void* object, const char* message, Action action) {
  try {
    action();
    return true;
  } catch (const std::exception&) {
    zamTrace("%s(%" PRIXPTR ")\n", message, reinterpret_cast<uintptr_t>(object));
    return false;
  }
}

}  // namespace pimora
