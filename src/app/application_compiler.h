// The compiler for a source named on the command line: it looks for included files beside that
// source, and stops at the first error.
#pragma once

#include "script/compiler/compiler.h"

namespace pimora {

class EPimoraCompiler : public RTMCompiler {
  ZAM_CLASS(EPimoraCompiler, RTMCompiler);

  explicit EPimoraCompiler(std::u16string_view source_directory)
      : source_directory_(source_directory) {}

  std::unique_ptr<ZAMFileObject> OpenIncludeFile(std::u16string_view path) override;
  ZAMError ReportError(std::u16string_view message, std::u16string_view file_name,
                       int line_number) override;

 private:
  std::u16string source_directory_;
};

}  // namespace pimora
