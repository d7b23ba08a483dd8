/*
 * Builds the parts of one compiler around a shared Compilation, resets them for each unit and
 * passes messages on to the driver. BeginUnit() has to come before the unit's statements, since it
 * opens the initialiser that RTMCompiler::LinkUnit() later closes with a return. Messages take
 * their file and line from `position_`, and the driver's answer goes back to the caller unchanged.
 */
#include "script/compiler/compilation.h"

#include "script/compiler/compiler.h"
#include "script/compiler/declarations/declaration_compiler.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/instructions.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/names/type_parser.h"
#include "script/compiler/preprocessor/evaluator.h"
#include "script/compiler/preprocessor/preprocessor.h"
#include "script/compiler/statements/statement_compiler.h"
#include "script/object/value_context.h"

namespace pimora {

// The parts receive a Compilation that is still being built. A part's constructor may keep the
// reference, but must not use a part that is declared after it.
Compilation::Compilation(RTMCompiler& driver)
    : driver_(driver),
      context_(std::make_unique<RTMValueContext>()),
      symbols_(std::make_unique<SymbolTable>(*this)),
      types_(std::make_unique<TypeParser>(*this)),
      preprocessor_(std::make_unique<Preprocessor>(*this)),
      evaluator_(std::make_unique<ConstantExpressionEvaluator>(*this)),
      declarations_(std::make_unique<DeclarationCompiler>(*this)),
      expressions_(std::make_unique<ExpressionCompiler>(*this)),
      statements_(std::make_unique<StatementCompiler>(*this)) {}

Compilation::~Compilation() = default;

void Compilation::BeginUnit(RTMExecutionImage& target, std::u16string_view file_name) {
  // With no function block open, Code() picks the unit image, where the initialiser grows.
  blocks_.Clear();
  symbols_->BeginUnit();
  preprocessor_->BeginUnit(file_name);

  target_ = &target;
  unit_.Clear();
  EmitEnter(unit_, u"@Initialize");
}

ZAMError Compilation::ReportError(std::u16string_view message) {
  return driver_.ReportError(message, position_.file_name, position_.line_number);
}

ZAMError Compilation::Warn(std::u16string_view message) {
  return driver_.ReportWarning(message, position_.file_name, position_.line_number);
}

ZAMError Compilation::WarnWithoutPosition(std::u16string_view message) {
  return driver_.ReportWarning(message, {}, 0);
}

ZAMError Compilation::WarnAboutEqualSign(std::u16string_view token, std::u16string_view message) {
  if (token != u"=" || options_.Has(kOptionQuietEqualSign)) return zamErrSuccess;
  return Warn(message);
}

}  // namespace pimora
