// Runs the input as byte code in the loop that real scripts use, which decodes the code itself. The
// plain interpreter meets the same bytes in byte_code_fuzzer.cpp. A watchdog stops endless code.
#include <atomic>
#include <chrono>
#include <thread>

#include "script/vm/context.h"
#include "script/vm/image/execution_image.h"

namespace pimora {
namespace {

constexpr auto kRunTime = std::chrono::milliseconds(20);

// Functions of the image hide the built-in ones that would reach outside the process. They start
// beyond the code.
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

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  RTMExecutionImage image;
  BuildImage(image, {data, size});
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
