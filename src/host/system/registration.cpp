/*
 * Makes each host class that opens files, setup and threads to scripts known to the script
 * runtime, with the file interface registered among them, in one call.
 */
#include "host/system/registration.h"

#include "host/system/files/file.h"
#include "host/system/files/file_interface.h"
#include "host/system/setup/setup.h"
#include "host/system/threads/thread.h"
#include "host/system/threads/thread_mutex.h"
#include "script/object/runtime/vendral_script.h"

namespace pimora {

void RegisterSystemClasses() {
  RegisterHostClass<RTMFile>();
  RegisterHostClass<RTMSetup>();
  RegisterFileInterface();
  RegisterHostClass<RTMThread>();
  RegisterHostClass<RTMThreadEvent>();
  RegisterHostClass<RTMThreadMutex>();
}

}  // namespace pimora
