// Memory that runs out while a script runs, and stays out while the machine gives up, must end the
// run with the message, however far the run had come.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "platform/text/unicode.h"
#include "script/compiler/compiler_fixture.h"
#include "script/object/messages.h"
#include "script/vm/context.h"
#include "support/printers.h"
#include "support/sanitizers.h"

#ifdef ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// How many more allocations of this thread succeed before every one fails; none fails while it is
// negative.
thread_local int64_t allocations_left = -1;
thread_local bool allocation_failed = false;

}  // namespace

// ThreadSanitizer brings its own operator new, which a program cannot replace beside it.
#ifndef THREAD_SANITIZER
void* operator new(size_t size) {
  if (allocations_left == 0) {
    allocation_failed = true;
    throw std::bad_alloc();
  }
  if (allocations_left > 0) --allocations_left;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The library's temporary buffers come from this form and go back through the plain delete, so it
// must take its memory where that one gives it back.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t) noexcept { std::free(memory); }
#endif

namespace pimora::test {
namespace {

// Numbers in slots, an Array that grows, Strings, and a call that the fast loop runs itself.
constexpr std::string_view kProgram = R"(
  Function Integer Grow(Integer count)
    Array items
    Integer total
    For index := 0 To count
      items[index] := index
      String text := "n" + String(index)
      total += index
    Next
    Return total
  EndFunc

  Function void main()
    Try
      Grow(3)
    Catch(Integer code, String message)
    EndTry
    Grow(3)
  EndFunc
)";

// The error of a run of kProgram in which `allowed` allocations succeed, or nothing when the run
// needed fewer.
std::optional<std::string> RunWithAllocations(int64_t allowed) {
  TestCompiler compiler;
  EXPECT_TRUE(compiler.Compile(kProgram));
  EXPECT_OK(compiler.image.ResolveReferences());
  RTMContext context;
  EXPECT_OK(context.LoadImage(compiler.image, true));
  EXPECT_OK(context.PrepareCall(context.FindFunction(u"main").value(), {}));
  context.SetState(RunState::kRunning);

  allocations_left = allowed;
  allocation_failed = false;
#ifdef ADDRESS_SANITIZER
  // What the fast loop's slots held when it gave up is lost, which is not what this is about.
  const __lsan::ScopedDisabler objects_may_be_lost;
#endif
  const ZAMError error = context.ExecuteInCurrentState();
  const bool ran_out = allocation_failed;
  allocations_left = -1;
  context.Terminate(true);
  if (!ran_out) return std::nullopt;
  return error.Failed() ? platform::ToUtf8(error.Text()) : "ended";
}

TEST(OutOfMemory, WhereverItComesTheRunEndsWithTheMessage) {
#ifdef THREAD_SANITIZER
  GTEST_SKIP() << "allocations cannot be made to fail beside ThreadSanitizer";
#endif
  constexpr int64_t kMostAllocations = 100'000;
  const std::string message = platform::ToUtf8(kOutOfMemory.Text());
  int64_t allowed = 0;
  for (; allowed < kMostAllocations; ++allowed) {
    const std::optional<std::string> ending = RunWithAllocations(allowed);
    if (!ending) break;
    ASSERT_EQ(*ending, message) << "after " << allowed << " allocations";
  }
  EXPECT_LT(allowed, kMostAllocations) << "the run never ended";
}

}  // namespace
}  // namespace pimora::test
