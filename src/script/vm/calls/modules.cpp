#include "script/vm/calls/modules.h"

#include "base/text/narrow_string.h"
#include "script/vm/context.h"
#include "script/vm/environment/environment.h"
#include "script/vm/messages.h"

namespace pimora {
namespace {

constexpr std::u16string_view kFactoryName = u"CreateExtendedObject";

template <typename Function>
Function* FindExecutableExport(std::u16string_view name) {
  static const auto executable = platform::DynamicLibrary::OpenExecutable();
  if (!executable) return nullptr;
  return executable->FindFunction<Function>(EString(JoinTexts({u"rtm_", name})).c_str());
}

std::vector<RTMPluginModule*> PluginsOf(const RTMContext& context) {
  const RTMEnvironment* environment = context.GetEnvironment();
  return environment ? environment->GetPlugins() : std::vector<RTMPluginModule*>();
}

}  // namespace

ExecutableFunction* FindExecutableFunction(std::u16string_view name) {
  return name == kFactoryName ? nullptr : FindExecutableExport<ExecutableFunction>(name);
}

void* FindPluginFunction(const RTMContext& context, std::u16string_view name) {
  const EString symbol(name);
  for (const RTMPluginModule* plugin : PluginsOf(context)) {
    if (void* function = plugin->library->FindSymbol(symbol.c_str())) return function;
  }
  return nullptr;
}

ValuePtr CreateModuleObject(RTMContext& context, std::u16string_view type_name) {
  static ExecutableFactory* const factory = FindExecutableExport<ExecutableFactory>(kFactoryName);
  if (factory) {
    if (ValuePtr object{factory(&context, std::u16string(type_name).c_str())}) return object;
  }
  for (const RTMPluginModule* plugin : PluginsOf(context)) {
    if (!plugin->entry_points) continue;
    if (ValuePtr object = plugin->entry_points->CreateObject(context, type_name)) return object;
  }
  return nullptr;
}

void InitializePlugins(RTMContext& context) {
  for (RTMPluginModule* plugin : PluginsOf(context)) {
    if (!plugin->entry_points || plugin->initialized) continue;
    plugin->initialized = true;
    plugin->entry_points->Initialize(context);
  }
}

void UninitializePlugins(RTMContext& context) {
  for (RTMPluginModule* plugin : PluginsOf(context)) {
    if (std::exchange(plugin->initialized, false)) plugin->entry_points->Uninitialize(context);
  }
}

}  // namespace pimora
