// Compiles sources held in memory. All texts are UTF-8.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler/compiler.h"
#include "script/vm/image/execution_image.h"

namespace pimora::test {

struct Diagnostic {
  std::string message;
  std::string file_name;
  int line_number = 0;
};

class TestCompiler : public RTMCompiler {
 public:
  // Compiles one unit, "main.vds", into `image`. False if it has an error.
  bool Compile(std::string_view source);

  std::unique_ptr<ZAMFileObject> OpenIncludeFile(std::u16string_view path) override;
  ZAMError ReportError(std::u16string_view message, std::u16string_view file_name,
                       int line_number) override;
  ZAMError ReportWarning(std::u16string_view message, std::u16string_view file_name,
                         int line_number) override;

  RTMExecutionImage image;
  std::map<std::string, std::string> include_files;
  bool stops_at_first_error = true;

  std::vector<Diagnostic> errors;
  std::vector<Diagnostic> warnings;
};

// The message, or the empty text if there is none.
std::string FirstError(std::string_view source);
std::string FirstWarning(std::string_view source);

}  // namespace pimora::test
