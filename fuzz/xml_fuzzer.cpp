// Reads any bytes as a document, in the mode and encoding that the first byte picks, and writes the
// resulting tree out again.

#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "base/xml/description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  if (size == 0) return 0;
  const auto mode = static_cast<XMLMode>(data[0] % 3);
  const auto encoding = static_cast<ZAMTextEncoding>(data[0] / 3 % 5);
  EStreamBuffer bytes(data + 1, size - 1);
  zamDetectTextEncoding({reinterpret_cast<const char*>(data), size});

  EDescription tree;
  tree.ReadDescription(bytes, mode, encoding).Ignore();
  EDescription merged = tree;
  merged.Merge(tree);
  EMemoryFile file;
  if (merged.WriteDescription(file, 0, mode, encoding).Failed()) __builtin_trap();
  return 0;
}
