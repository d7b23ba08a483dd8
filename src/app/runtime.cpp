#include "app/runtime.h"

#include "image/library.h"
#include "script/compiler/compiler.h"
#include "script/object/runtime/constant_evaluator.h"
#include "script/object/runtime/vendral_script.h"

namespace pimora {

EngineRuntime::EngineRuntime() {
  oxnInitializeLibrary();
  EVendralScript::Initialize();
  SetConstantEvaluator(CalculateConstantExpression);
}

EngineRuntime::~EngineRuntime() {
  EVendralScript::Release();
  oxnCloseLibrary();
}

}  // namespace pimora
