// An application's entry in the registry's list of installed programs. A key name that is empty
// would stand for the list itself, so with one everything fails.
#pragma once

#include <string_view>

#include "base/registry_key.h"

namespace pimora {

class RTMStructure;

// Closed when there is no such entry: then it gives defaults and refuses writes.
ERegistryKey OpenUninstallKey(std::u16string_view key_name);

// `info` is the script's UninstallInfo. Empty members leave their values as they are.
ZAMError RegisterUninstall(std::u16string_view key_name, const RTMStructure& info);
ZAMError GetUninstallInfo(std::u16string_view key_name, RTMStructure& info);
ZAMError UnRegisterUninstall(std::u16string_view key_name);

}  // namespace pimora
