// Compiles and links any bytes as a UTF-8 source. It goes on after errors, so that it also meets
// the half-built blocks and classes which they leave behind. Nothing is run.

#include "base/io/file_object.h"
#include "platform/text/unicode.h"
#include "script/compiler/compiler.h"
#include "script/object/source_stream.h"
#include "script/vm/image/execution_image.h"

namespace {

using namespace pimora;

class SealedCompiler final : public RTMCompiler {
 public:
  SealedCompiler() { LimitMacroSteps(200); }
  std::unique_ptr<ZAMFileObject> OpenIncludeFile(std::u16string_view) override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RTMSourceStream source(platform::FromUtf8({reinterpret_cast<const char*>(data), size}));
  RTMExecutionImage image;
  SealedCompiler compiler;
  compiler.Initialize(image, u"fuzz").Ignore();
  compiler.CompileSource(source, u"fuzz").Ignore();
  if (compiler.FinishCompile().Succeeded()) image.ResolveReferences().Ignore();
  return 0;
}
