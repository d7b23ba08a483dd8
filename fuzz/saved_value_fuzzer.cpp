// Loads a global table and a stack as a saved context holds them, and then uses what came out.
#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

class Context : public RTMValueContext {
 public:
  // Code that asks the context for its globals thus gets the table loaded here.
  RTMGlobal* GetGlobalTable() override { return &globals_; }

  void Exercise(ZAMFileObject& file) {
    if (globals_.Load(file, *this).Failed()) return;
    // A stack that fails to load is still used, as far as it got. Without globals nothing goes on.
    GetStack().Load(file, *this).Ignore();
    // References are committed only once both tables have been read.
    globals_.CommitAllReference(*this).Ignore();
    GetStack().CommitAllReference(*this).Ignore();

    for (RTMArray* root : std::initializer_list<RTMArray*>{&globals_, &GetStack()}) {
      EStreamBuffer dump;
      root->DumpObject(dump, 0, *this).Ignore();
      EMemoryFile saved;
      root->Save(saved, *this).Ignore();
      // The copy is released at once, which tests duplicating and freeing together.
      ReleaseValue(root->Duplicate());
    }
    GetStack().FindThis();
    while (GetStack().PopNamespace(*this).Succeeded()) GetStack().FindVariable({});
    // The member is destroyed before the base part of the context, so its referrers have to let go
    // here.
    globals_.DetachReferrers(*this);
  }

 private:
  RTMGlobal globals_;
};

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pimora::EMemoryFile file;
  file.Open(data, size);
  pimora::Context().Exercise(file);
  return 0;
}
