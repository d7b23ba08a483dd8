#include "app/application_compiler.h"

#include "base/io/raw_file.h"
#include "base/text/wide_string.h"

namespace pimora {

// An absolute path comes out of CombinePath as it went in.
std::unique_ptr<ZAMFileObject> EPimoraCompiler::OpenIncludeFile(std::u16string_view path) {
  std::unique_ptr<ZAMFileObject> file =
      OpenRawFile(EWideString::CombinePath(source_directory_, path), kOpenForReading);
  return file ? std::move(file) : RTMCompiler::OpenIncludeFile(path);
}

ZAMError EPimoraCompiler::ReportError(std::u16string_view message, std::u16string_view file_name,
                                      int line_number) {
  RETURN_IF_ERROR(RTMCompiler::ReportError(message, file_name, line_number));
  std::u16string text(file_name.empty() ? GetFileName() : file_name);
  text.append(u"(").append(EWideString(line_number)).append(u"):\n").append(message);
  return ComposeError(std::move(text));
}

}  // namespace pimora
