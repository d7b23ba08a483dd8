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

// Each include on the way out adds its own place, so the text reads as a trail. An @Error text
// comes back through the line that wrote it, whose place it already names.
ZAMError EPimoraCompiler::ReportError(std::u16string_view message, std::u16string_view file_name,
                                      int line_number) {
  RETURN_IF_ERROR(RTMCompiler::ReportError(message, file_name, line_number));
  std::u16string place(file_name.empty() ? GetFileName() : file_name);
  place.append(u"(").append(EWideString(line_number)).append(u"):\n");
  if (message.starts_with(place)) return ComposeError(std::u16string(message));
  return ComposeError(place.append(message));
}

}  // namespace pimora
