// The process-wide state of the script runtime: starting and stopping it, the host classes that
// scripts can create, and which context and script thread are current.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

#include "script/object/object.h"

namespace pimora {

class RTMContext;
class RTMThread;

class EVendralScript {
 public:
  EVendralScript() = delete;

  // Counted: only the first start and the last stop do anything. Both belong to the main thread,
  // before and after every other thread that uses the runtime.
  static void Initialize();
  static void Release();

  // Has the last stop call `action`; later requests run first. This is how the layers above close
  // their singletons, such as the sound mixer and the draw device.
  static void AtRelease(std::function<void()> action);
};

// ---- Host classes. Each folder of host/ has one function that registers its own, and the
// application calls those before it runs a script. Names ignore ASCII case.

using HostClassFactory = ValuePtr (*)(RTMValueContext& context);

// Replaces an earlier class of the same name.
void RegisterHostClass(std::u16string_view type_name, HostClassFactory factory);

// Registers T under T::kTypeName. T is constructed from the context if it can be.
template <typename T>
void RegisterHostClass() {
  RegisterHostClass(T::kTypeName, []([[maybe_unused]] RTMValueContext& context) -> ValuePtr {
    if constexpr (std::is_constructible_v<T, RTMValueContext&>) {
      return std::make_unique<T>(context);
    } else {
      return std::make_unique<T>();
    }
  });
}

// Null for an unknown name.
HostClassFactory FindHostClass(std::u16string_view type_name);

// ---- The context of the running application, or null.

void SetCurrentContext(RTMContext* context);
RTMContext* GetCurrentContext();

// ---- The script Thread that runs on the calling thread, or null.

void SetCurrentScriptThread(RTMThread* thread);
RTMThread* GetCurrentScriptThread();

}  // namespace pimora
