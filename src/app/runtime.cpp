#include "app/runtime.h"

#include "host/system/registration.h"
#include "image/library.h"
#include "script/compiler/compiler.h"
#include "script/object/runtime/constant_evaluator.h"
#include "script/object/runtime/vendral_script.h"

namespace pimora {

EngineRuntime::EngineRuntime() {
  oxnInitializeLibrary();
  EVendralScript::Initialize();
  SetConstantEvaluator(CalculateConstantExpression);
  RegisterSystemClasses();
}

EngineRuntime::~EngineRuntime() {
  EVendralScript::Release();
  oxnCloseLibrary();
}

}  // namespace pimora
