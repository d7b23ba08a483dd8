// What a context asks of a plug-in that has a function table.
#pragma once

#include <string_view>

#include "script/object/object.h"

namespace pimora {

class RTMContext;

class PluginEntryPoints {
 public:
  virtual ~PluginEntryPoints() = default;

  virtual void Initialize(RTMContext& context) = 0;
  virtual void Uninitialize(RTMContext& context) = 0;
  // Null for a type that the plug-in does not define.
  virtual ValuePtr CreateObject(RTMContext& context, std::u16string_view type_name) = 0;
};

}  // namespace pimora
