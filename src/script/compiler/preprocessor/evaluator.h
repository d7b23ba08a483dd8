// Computes an expression while compiling, and gives a value instead of code.
//
// It reads the same operators as the expression compiler and leaves their meaning to the values
// themselves, so the two agree. Its names are constants, macro variables and function macros; it
// cannot see the script's variables.
#pragma once

#include <string_view>

#include "script/compiler/expressions/literals.h"
#include "script/compiler/expressions/operator_table.h"
#include "script/compiler/source/tokens.h"
#include "script/object/values/array.h"

namespace pimora {

class Compilation;

enum class Dereference : bool {
  kNo,   // The result may be a Reference to a named value, and assignments are allowed.
  kYes,  // The result is a value of its own.
};

class ConstantExpressionEvaluator {
 public:
  explicit ConstantExpressionEvaluator(Compilation& state) : state_(state) {}

  // Stops at the end of the line, before one of `terminators`, or before an operator that binds no
  // tighter than `level`. `value` is null exactly when it fails.
  ZAMError EvaluateConstantExpression(ValuePtr& value, RTMSourceStream& line, int level = 0,
                                      std::u16string_view terminators = {},
                                      Dereference dereference = Dereference::kYes);
  // The same for a whole text.
  ZAMError EvaluateText(ValuePtr& value, std::u16string_view text,
                        Dereference dereference = Dereference::kYes);

 private:
  // Where the expression being read ends, and what its caller wants.
  struct Request {
    int level;
    std::u16string_view terminators;
    Dereference dereference;
  };

  ZAMError Evaluate(ValuePtr& value, RTMSourceStream& line, const Request& request);

  // ---- evaluator_operands.cpp

  ZAMError EvaluatePrimary(ValuePtr& value, RTMSourceStream& line, const Request& request);
  ZAMError EvaluateNumber(ValuePtr& value, RTMSourceStream& line, NumberForm form);
  ZAMError EvaluateArray(ValuePtr& value, RTMSourceStream& line);
  ZAMError EvaluateName(ValuePtr& value, RTMSourceStream& line, const Request& request);
  ZAMError EvaluateBuiltinMacro(ValuePtr& value, RTMSourceStream& line, std::u16string_view name);
  ZAMError EvaluatePrefixOperator(ValuePtr& value, RTMSourceStream& line,
                                  const RTMOperatorToken& prefix, const Request& request);
  ZAMError EvaluateCast(ValuePtr& value, RTMSourceStream& line);
  ZAMError EvaluateConstruction(ValuePtr& value, RTMSourceStream& line, std::u16string_view name);

  // ---- evaluator.cpp. `value` is the left operand, and becomes the result.

  ZAMError ApplyOperator(ValuePtr& value, RTMSourceStream& line, const RTMOperatorToken& infix,
                         const Request& request);
  ZAMError ApplyMemberCall(ValuePtr& value, RTMSourceStream& line, const Request& request);
  ZAMError ApplyIndex(ValuePtr& value, RTMSourceStream& line);

  Compilation& state_;
};

// Gives the Array an element type if all its elements have the same one.
void InferArrayElementType(RTMArray& array);

}  // namespace pimora
