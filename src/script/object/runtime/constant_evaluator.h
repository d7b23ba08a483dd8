// String.Calculate needs the compiler, which lives above the values. The application hands it down.
#pragma once

#include "script/object/object.h"

namespace pimora {

class RTMSourceStream;

// Evaluates the constant expression at the stream's position. A message that it returns must
// outlive the call, for instance through context.ComposeError().
using ConstantEvaluator = ZAMError (*)(RTMValueContext& context, RTMSourceStream& source,
                                       ValuePtr& value);

// Call before any script runs.
void SetConstantEvaluator(ConstantEvaluator evaluator);

}  // namespace pimora
