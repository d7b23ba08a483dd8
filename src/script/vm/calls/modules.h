// Native code that extends the language: what the executable exports under the prefix "rtm_", and
// the plug-ins of a context's environment. Only CallExternalAPI guards against its faults.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/object/object.h"

struct RTMPluginTable;

namespace pimora {

namespace platform {
class DynamicLibrary;
}
class RTMContext;
struct RTMPluginModule;

// `extern "C" intptr_t rtm_Name(...)` is the script function Name. It pushes its own result and
// returns a ZAMError's word.
using ExecutableFunction = intptr_t(RTMContext* context, ValueList* arguments);
// `rtm_CreateExtendedObject` gives a new object, or null for a type that it does not know.
using ExecutableFactory = RTMObject*(RTMContext* context, const char16_t* type_name);
// What a function entry of kind kNative points at. It is told its own address.
using NativeMemberHandler = intptr_t(RTMObject* object, RTMContext* context, intptr_t target,
                                     ValueList* arguments);

// Both give null when there is no such export.
ExecutableFunction* FindExecutableFunction(std::u16string_view name);
void* FindPluginFunction(const RTMContext& context, std::u16string_view name);

// Asks the executable and then each plug-in. Null when none knows the type.
ValuePtr CreateModuleObject(RTMContext& context, std::u16string_view type_name);

// Calls the entry point. Null for a module that has none.
const RTMPluginTable* GetPluginTable(const platform::DynamicLibrary& library);

// A plug-in is initialised once, for whichever context comes first, until it is uninitialised.
void InitializePlugin(RTMPluginModule& plugin, RTMContext& context);
void InitializePlugins(RTMContext& context);
void UninitializePlugins(RTMContext& context);

}  // namespace pimora
