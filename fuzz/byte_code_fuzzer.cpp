// Runs the input as byte code, saves the context it leaves, and loads that save again.
#include <sanitizer/allocator_interface.h>

#include "base/io/memory_file.h"
#include "byte_code_image.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

constexpr int kMaxSteps = 400;
// One store near the largest index rightly makes an Array of millions of empty elements, whose save
// and load would only use up the time.
constexpr size_t kMaxSavedHeap = size_t{64} << 20;

void Step(RTMContext& context) {
  context.SetState(RunState::kRunning);
  for (int step = 0; step < kMaxSteps && context.GetState() == RunState::kRunning; ++step) {
    if (context.ExecuteInstruction().Failed()) break;
  }
}

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  RTMExecutionImage image;
  BuildByteCodeImage(image, {data, size});
  RTMContext context;
  context.LoadImage(image, true).Ignore();
  Step(context);

  EMemoryFile save;
  if (__sanitizer_get_current_allocated_bytes() < kMaxSavedHeap &&
      context.SaveContext(save).Succeeded()) {
    save.Seek(0);
    if (context.LoadContext(save).Succeeded()) Step(context);
  }

  // The same bytes as a save.
  save.Open(data, size);
  if (context.LoadContext(save).Succeeded()) Step(context);
  context.Terminate(true);
  return 0;
}
