// Lists the resources of an executable image and rewrites its resource section.
#include "base/io/memory_file.h"
#include "codec/pe/exe_image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  EMemoryFile file;
  file.Open(data, size);
  EMemoryFile output;
  EXEImageFileObject image;
  if (image.OpenPEImage(file).Failed()) return 0;
  image.EnumResources().Ignore();
  image.AddResourceEntry(10, ResourceId(u"NAME"), 0, 100);
  if (image.BeginWritingPEImage(output).Failed()) return 0;
  image.WriteResourceData(10, ResourceId(u"NAME"), 0, {data, size}).Ignore();
  return 0;
}
