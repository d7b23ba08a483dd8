// Reads the input as a saved game, and also as the uncompressed value inside one, which reaches the
// payloads of threads, events and mutexes without having to get through the coder.
#include "base/io/memory_file.h"
#include "host/system/files/file.h"
#include "host/system/threads/thread.h"
#include "host/system/threads/thread_mutex.h"
#include "script/object/runtime/vendral_script.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

void Exercise(RTMContext& context, ValuePtr value) {
  if (!value) return;
  value->CommitAllReference(context).Ignore();
  EStreamBuffer dump;
  value->DumpObject(dump, 0, context).Ignore();
  EMemoryFile saved;
  context.SaveObject(saved, value.get()).Ignore();
  context.ReleaseValue(std::move(value));
}

void Fuzz(std::span<const uint8_t> bytes) {
  // Not File, which would open whatever name the input gives it.
  RegisterHostClass<RTMThread>();
  RegisterHostClass<RTMThreadEvent>();
  RegisterHostClass<RTMThreadMutex>();

  RTMContext context;
  RTMFile file;
  file.CreateMemoryFile(bytes.size());
  file.Write(bytes.data(), bytes.size());
  file.Seek(0);
  ValuePtr value;
  if (file.LoadContextTitle(value, context).Succeeded()) Exercise(context, std::move(value));
  if (file.LoadObject(value, context).Succeeded()) Exercise(context, std::move(value));

  EMemoryFile envelope;
  envelope.Open(bytes);
  if (context.LoadObject(envelope, value).Succeeded()) Exercise(context, std::move(value));
}

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pimora::Fuzz({data, size});
  return 0;
}
