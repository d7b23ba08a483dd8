/*
 * Runs the compiler on UTF-8 text held in memory and keeps each diagnostic it reports. Compile()
 * drives the base class, which calls back into the overrides: includes come from the include_files
 * map, and errors and warnings go into vectors. FirstError() and FirstWarning() use a fresh
 * compiler for each source and return the front of those vectors.
 */
#include "script/compiler/compiler_fixture.h"

#include "base/io/memory_file.h"
#include "platform/text/unicode.h"
#include "script/object/source_stream.h"

namespace pimora::test {

using platform::FromUtf8;
using platform::ToUtf8;

bool TestCompiler::Compile(std::string_view source) {
  RTMSourceStream text(FromUtf8(source));
  // With stops_at_first_error off, ReportError() can return success, so the steps may succeed
  // despite errors; the count makes the result false then.
  return Initialize(image, u"main.vds").Succeeded() &&
         CompileSource(text, u"main.vds").Succeeded() && FinishCompile().Succeeded() &&
         GetErrorCount() == 0;
}

std::unique_ptr<ZAMFileObject> TestCompiler::OpenIncludeFile(std::u16string_view path) {
  const auto file = include_files.find(ToUtf8(path));
  if (file == include_files.end()) return nullptr;
  const std::string& text = file->second;
  return std::make_unique<EMemoryFile>(std::vector<uint8_t>(text.begin(), text.end()));
}

ZAMError TestCompiler::ReportError(std::u16string_view message, std::u16string_view file_name,
                                   int line_number) {
  // Recorded before the base class is called, so that the error is kept even if that call fails
  // and returns early.
  errors.push_back({ToUtf8(message), ToUtf8(file_name), line_number});
  RETURN_IF_ERROR(RTMCompiler::ReportError(message, file_name, line_number));
  return stops_at_first_error ? zamErrAborted : zamErrSuccess;
}

ZAMError TestCompiler::ReportWarning(std::u16string_view message, std::u16string_view file_name,
                                     int line_number) {
  warnings.push_back({ToUtf8(message), ToUtf8(file_name), line_number});
  return RTMCompiler::ReportWarning(message, file_name, line_number);
}

std::string FirstError(std::string_view source) {
  TestCompiler compiler;
  compiler.Compile(source);
  return compiler.errors.empty() ? std::string() : compiler.errors.front().message;
}

std::string FirstWarning(std::string_view source) {
  TestCompiler compiler;
  compiler.Compile(source);
  return compiler.warnings.empty() ? std::string() : compiler.warnings.front().message;
}

}  // namespace pimora::test
