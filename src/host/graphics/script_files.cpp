#include "host/graphics/script_files.h"

#include "base/io/raw_file.h"
#include "script/vm/context.h"

namespace pimora {

std::unique_ptr<ZAMFileObject> OpenFileStream(std::u16string_view name, RTMValueContext* context,
                                              ZAMFileOpenFlags mode) {
  if (auto* machine = CastTo<RTMContext>(context)) return machine->OpenFile(name, mode);
  return OpenRawFile(name, mode);
}

ZAMFileObject* StreamOfFileValue(RTMObject* value) {
  RTMObject* const held = value ? value->CastByTypeName(u"File") : nullptr;
  ScriptFile* const file = held ? held->AsScriptFile() : nullptr;
  return file ? file->GetCurrentFile() : nullptr;
}

RTMEnvironment* EnvironmentOf(RTMValueContext* context) {
  const auto* machine = CastTo<RTMContext>(context);
  return machine ? machine->GetEnvironment() : nullptr;
}

}  // namespace pimora
