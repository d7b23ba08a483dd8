// RTMServiceTable: what a context does for plug-ins. RTMContext::GetServiceTable gives its handle.
#pragma once

#include "script/vm/plugins/handles.h"

namespace pimora {

struct ServiceBlock : HandleBlock<RTMContext, RTMServiceTable> {
  explicit ServiceBlock(RTMContext& context);
};

// The two services that reach the host's devices. They do nothing until the host has supplied them,
// which it does before any script runs.
struct DeviceServices {
  void (*open_sound_device)() = [] {};
  void (*create_draw_device)() = [] {};
};

void SetDeviceServices(DeviceServices services);

}  // namespace pimora
