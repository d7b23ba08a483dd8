#include "script/vm/calls/modules.h"

#include "base/text/narrow_string.h"
#include "script/vm/context.h"
#include "script/vm/environment/environment.h"
#include "script/vm/messages.h"
#include "script/vm/plugins/handles.h"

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
  const std::u16string name(type_name);
  if (factory) {
    if (ValuePtr object{factory(&context, name.c_str())}) return object;
  }
  for (const RTMPluginModule* plugin : PluginsOf(context)) {
    if (!plugin->table || !plugin->table->CreateObject) continue;
    RTM_OBJECT* handle = plugin->table->CreateObject(context.GetServiceTable(), name.c_str());
    if (handle) return TakeOver(handle);
  }
  return nullptr;
}

const RTMPluginTable* GetPluginTable(const platform::DynamicLibrary& library) {
  auto* entry_point =
      library.FindFunction<decltype(RTM_PLUGIN_ENTRYPOINT)>("RTM_PLUGIN_ENTRYPOINT");
  return entry_point ? entry_point() : nullptr;
}

void InitializePlugin(RTMPluginModule& plugin, RTMContext& context) {
  if (!plugin.table || plugin.initialized.exchange(true)) return;
  if (plugin.table->Initialize) plugin.table->Initialize(context.GetServiceTable());
}

void InitializePlugins(RTMContext& context) {
  for (RTMPluginModule* plugin : PluginsOf(context)) InitializePlugin(*plugin, context);
}

void UninitializePlugins(RTMContext& context) {
  for (RTMPluginModule* plugin : PluginsOf(context)) {
    if (!plugin->initialized.exchange(false)) continue;
    if (plugin->table->Uninitialize) plugin->table->Uninitialize(context.GetServiceTable());
  }
}

}  // namespace pimora
