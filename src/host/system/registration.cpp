#include "host/system/registration.h"

#include "host/system/files/file.h"
#include "script/object/runtime/vendral_script.h"

namespace pimora {

void RegisterSystemClasses() { RegisterHostClass<RTMFile>(); }

}  // namespace pimora
