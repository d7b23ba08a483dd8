// Any bytes as an execution image that is then bound and run, as the application does with a game:
// classes prepared, variables built from their prototypes, initialisers and `main` run. A watchdog
// stops endless code.
#include <atomic>
#include <chrono>
#include <thread>

#include "base/io/memory_file.h"
#include "script/vm/context.h"
#include "script/vm/image/execution_image.h"

namespace pimora {
namespace {

constexpr auto kRunTime = std::chrono::milliseconds(20);

class Watchdog {
 public:
  explicit Watchdog(RTMContext& context)
      : thread_([this, &context] {
          const auto deadline = std::chrono::steady_clock::now() + kRunTime;
          while (!finished_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          context.SetState(RunState::kStopped);
        }) {}

  ~Watchdog() {
    finished_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> finished_ = false;
  std::thread thread_;
};

void Exercise(std::span<const uint8_t> bytes) {
  EMemoryFile file;
  file.Open(bytes);
  RTMExecutionImage image;
  if (image.ReadImage(file).Failed()) return;

  RTMContext context;
  {
    const Watchdog watchdog(context);
    if (context.LoadImage(image, true).Succeeded()) {
      if (const RTMImageFunction* main = image.FindFunction(u"main")) {
        context.CallFunction(main->start_address, {}).Ignore();
      }
    }
  }
  context.Terminate(true);
}

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pimora::Exercise({data, size});
  return 0;
}
