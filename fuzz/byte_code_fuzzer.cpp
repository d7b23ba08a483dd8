// Runs the input as byte code, saves the context it leaves, and loads that save again.
#include <sanitizer/allocator_interface.h>

#include "base/io/memory_file.h"
#include "script/vm/context.h"
#include "script/vm/image/execution_image.h"

namespace pimora {
namespace {

constexpr int kMaxSteps = 400;
// One store near the largest index rightly makes an Array of millions of empty elements, whose save
// and load would only use up the time.
constexpr size_t kMaxSavedHeap = size_t{64} << 20;

// Functions of the image hide the built-in ones that would reach outside the process. They start
// beyond the code, like the constructor: nested runs have no step limit.
constexpr const char16_t* kUnrunnableFunctions[] = {
    u"Sleep", u"Trace", u"AddModule", u"OpenToAddArchiveFile", u"T::T", u"T::@Move"};

void BuildImage(RTMExecutionImage& image, std::span<const uint8_t> code) {
  image.EmitBytes(code.data(), code.size());
  for (const char16_t* name : {u"", u"this", u"x", u"T", u"f", u"Global", u"SetReference"}) {
    image.EmitConstString(name);
  }
  image.CommitCode();
  image.AddFunction(u"f", 0, 0).Ignore();
  for (const char16_t* name : kUnrunnableFunctions) image.AddFunction(name, ~0U, 0).Ignore();

  auto class_info = std::make_unique<RTMClassInfo>();
  class_info->SetFullName(u"C");
  class_info->BuildLayout();
  class_info->AddMemberVariable(u"x", {0, std::make_unique<RTMReference>()});
  image.AddClass(std::move(class_info));
  image.GetGlobals().prototypes.AddVariable(u"x", std::make_unique<RTMArray>());
}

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
  BuildImage(image, {data, size});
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
