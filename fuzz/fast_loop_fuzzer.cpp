// Runs the input as byte code in the loop that real scripts use, which decodes the code itself. The
// plain interpreter meets the same bytes in byte_code_fuzzer.cpp. A watchdog stops endless code.
#include <atomic>
#include <chrono>
#include <thread>

#include "byte_code_image.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

constexpr auto kRunTime = std::chrono::milliseconds(20);

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  RTMExecutionImage image;
  BuildByteCodeImage(image, {data, size});
  RTMContext context;
  if (context.LoadImage(image, true).Failed()) return 0;
  if (context.PrepareCall(0, {}).Failed()) return 0;

  std::atomic<bool> finished = false;
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + kRunTime;
    while (!finished && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    context.SetState(RunState::kStopped);
  });
  context.Execute(RunState::kRunning).Ignore();
  finished = true;
  watchdog.join();
  context.Terminate(true);
  return 0;
}
