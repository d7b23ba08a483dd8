// Turns Vendral source into the byte code and tables of an execution image.
//
// There is one pass and no syntax tree. The driver reads a logical line, lets the preprocessor
// rewrite, record or swallow it, and hands what is left to the part that knows its first word; that
// part emits code as it reads. compilation.h shows the parts and what they share.
//
//   compiler.Initialize(image, name);
//   compiler.CompileSource(text, name);
//   compiler.FinishCompile();            // Then look at GetErrorCount().
//
// A subclass decides where included files come from and what becomes of errors and warnings.
// A compiler belongs to one thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/object.h"

namespace pimora {

class Compilation;
class RTMExecutionImage;
class RTMObject;
class RTMSourceStream;
class RTMValueContext;
class ZAMFileObject;

// Whether statement macros are tried on a line. They are not on lines that a macro produced.
enum class StatementMacros { kIgnored, kAllowed };

class RTMCompiler : public ZAMObject {
  ZAM_CLASS(RTMCompiler, ZAMObject);

  RTMCompiler();
  RTMCompiler(const RTMCompiler&) = delete;
  RTMCompiler& operator=(const RTMCompiler&) = delete;
  ~RTMCompiler() override;

  // Starts a unit. Macros, literals, options, prototypes and type aliases of an earlier unit stay,
  // so the images of earlier units must outlive the compiler, as `target` must.
  virtual ZAMError Initialize(RTMExecutionImage& target, std::u16string_view file_name);

  // Compiles from the read position to the end. Errors go to ReportError, and only what that
  // returns stops the compilation.
  virtual ZAMError CompileSource(RTMSourceStream& source, std::u16string_view file_name);

  // Compiles one logical line, which it may rewrite. The error is returned, not reported. An empty
  // `file_name` keeps the current one.
  virtual ZAMError CompileStatement(RTMSourceStream& line, int line_number,
                                    std::u16string_view file_name, StatementMacros macros);

  // Links the statements outside functions into the target as one more initialiser. The target
  // still needs its ResolveReferences before it can run.
  virtual ZAMError FinishCompile();

  // Null if the file cannot be opened. This one opens the path as it is written.
  virtual std::unique_ptr<ZAMFileObject> OpenIncludeFile(std::u16string_view path);

  // These return success, which lets the compilation go on; this ReportError counts the errors.
  // The file name is empty, and the line 0, where a warning has no position.
  virtual ZAMError ReportError(std::u16string_view message, std::u16string_view file_name,
                               int line_number);
  virtual ZAMError ReportWarning(std::u16string_view message, std::u16string_view file_name,
                                 int line_number);

  int GetErrorCount() const { return error_count_; }
  // The source being compiled.
  const std::u16string& GetFileName() const;

 protected:
  // The passes of @For and the macro calls that one line of a source may set off. The limit turns
  // an endless loop into an error.
  void LimitMacroSteps(int limit);
  // An error that stays valid until the compiler composes the next one.
  ZAMError ComposeError(std::u16string message);

 private:
  friend ZAMError CalculateConstantExpression(RTMValueContext&, RTMSourceStream&,
                                              std::unique_ptr<RTMObject>&);

  ZAMError CompilePlainStatement(RTMSourceStream& line);
  bool StartsWithDeclaration(RTMSourceStream& line);
  ZAMError CompileExpressionStatement(RTMSourceStream& line);
  ZAMError ExpectEndOfStatement(RTMSourceStream& line);
  ZAMError ReportUnfinishedWork();
  ZAMError LinkUnit();

  std::unique_ptr<Compilation> state_;
  int error_count_ = 0;
};

// What String.Calculate runs (see SetConstantEvaluator): a constant expression with no names in
// scope.
ZAMError CalculateConstantExpression(RTMValueContext& context, RTMSourceStream& source,
                                     std::unique_ptr<RTMObject>& value);

}  // namespace pimora
