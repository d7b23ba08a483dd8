#include "platform/network/web_client.h"

#include "platform/process/dynamic_library.h"

namespace pimora::platform {

WebClient* WebClient::Get() {
  const DynamicLibrary* module = DynamicLibrary::LoadEngineModule("web");
  auto* entry =
      module ? module->FindFunction<decltype(PimoraWebClient)>("PimoraWebClient") : nullptr;
  return entry ? entry() : nullptr;
}

}  // namespace pimora::platform
