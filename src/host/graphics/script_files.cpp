/*
 * Takes files from the script machine when the value context is an RTMContext, and straight from
 * the disk when it is not or is null.
 */
#include "host/graphics/script_files.h"

#include "base/io/raw_file.h"
#include "platform/files/files.h"
#include "script/vm/context.h"

namespace pimora {

std::unique_ptr<ZAMFileObject> OpenFileStream(std::u16string_view name, RTMValueContext* context,
                                              ZAMFileOpenFlags mode) {
  if (auto* machine = CastTo<RTMContext>(context)) return machine->OpenFile(name, mode);
  return OpenRawFile(name, mode);
}

bool WriteFileStream(std::u16string_view name, RTMValueContext* context,
                     std::span<const uint8_t> bytes) {
  if (auto* machine = CastTo<RTMContext>(context)) return machine->WriteWholeFile(name, bytes);
  return platform::WriteWholeFile(name, bytes);
}

ZAMFileObject* StreamOfFileValue(RTMObject* value) {
  // Null passes through each step, so LoadFromArgument() can take a null result as the sign to
  // read the argument as a file's name.
  RTMObject* const held = value ? value->CastByTypeName(u"File") : nullptr;
  ScriptFile* const file = held ? held->AsScriptFile() : nullptr;
  return file ? file->GetCurrentFile() : nullptr;
}

RTMEnvironment* EnvironmentOf(RTMValueContext* context) {
  const auto* machine = CastTo<RTMContext>(context);
  return machine ? machine->GetEnvironment() : nullptr;
}

}  // namespace pimora
