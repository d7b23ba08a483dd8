// Any bytes as an execution image. One that reads must also survive linking and resolving, and what
// the writer makes of it must read back to the same file.
#include <algorithm>
#include <cstdlib>

#include "base/io/memory_file.h"
#include "script/vm/image/execution_image.h"

namespace pimora {
namespace {

void CheckRoundTrip(const RTMExecutionImage& image) {
  EMemoryFile first;
  if (image.WriteImage(first).Failed()) return;

  RTMExecutionImage copy;
  EMemoryFile source;
  source.Open(first.GetBytes());
  EMemoryFile second;
  if (copy.ReadImage(source).Failed() || copy.WriteImage(second).Failed() ||
      !std::ranges::equal(first.GetBytes(), second.GetBytes())) {
    std::abort();
  }
}

void UseClasses(const RTMExecutionImage& image) {
  for (uint32_t index = 0; index < image.GetClassCount(); ++index) {
    RTMClassInfo& class_info = *image.GetClass(index);
    class_info.BuildDestructorList();
    for (const RTMTypeDescriptor& member : class_info.GetMembers()) member.FormatTypeName();
  }
}

void Exercise(std::span<const uint8_t> bytes) {
  EMemoryFile file;
  file.Open(bytes);
  RTMExecutionImage unit;
  if (unit.ReadImage(file).Failed()) return;
  CheckRoundTrip(unit);

  RTMExecutionImage target;
  target.LinkImage(unit, 0).Ignore();
  target.LinkImage(unit, kLinkReplaceVariables | kLinkReplaceFunctions).Ignore();
  unit.Clear();
  target.ResolveReferences().Ignore();
  UseClasses(target);
}

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pimora::Exercise({data, size});
  return 0;
}
