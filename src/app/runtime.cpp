/*
 * Ties the engine's process-wide setup to the lifetime of one object: the constructor starts the
 * libraries and registers the script classes, and the destructor shuts down.
 */
#include "app/runtime.h"

#include "host/3d/registration.h"
#include "host/graphics/registration.h"
#include "host/system/registration.h"
#include "image/library.h"
#include "net/socket/socket.h"
#include "platform/desktop/dialogs/desktop_dialogs.h"
#include "script/compiler/compiler.h"
#include "script/object/runtime/constant_evaluator.h"
#include "script/object/runtime/vendral_script.h"

namespace pimora {

EngineRuntime::EngineRuntime() {
  platform::InstallDesktopDialogs();
  oxnInitializeLibrary();
  EVendralScript::Initialize();
  SetConstantEvaluator(CalculateConstantExpression);
  RegisterGraphicsClasses();
  RegisterSystemClasses();
  Register3DClasses();
}

EngineRuntime::~EngineRuntime() {
  // Closed here although the constructor never opens it, since scripts start the network on
  // demand.
  ESocket::UninitSocket();
  EVendralScript::Release();
  oxnCloseLibrary();
}

}  // namespace pimora
