/*
 * Keeps a table of names beside an Array's elements, where a name and its value share one
 * position. Lookups by name search the table and then use the position they find. Adding,
 * clearing, copying and loading have to treat both lists alike, or names would end up on the wrong
 * values.
 */
#include "script/object/values/global.h"

#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"
#include "script/object/runtime/save_scope.h"

namespace pimora {
namespace {

ZAMError ScriptGetLength(RTMGlobal& self, MethodCall& call) {
  return call.Return(self.GetLength());
}

ZAMError ScriptGetTagName(RTMGlobal& self, MethodCall& call, int32_t position) {
  return call.Return(self.GetTagName(position));
}

}  // namespace

const MethodTable& RTMGlobal::Methods() {
  static const MethodTable table(
      {
          Method<&ScriptGetLength>(u"GetLength", 1),
          Method<&ScriptGetTagName>(u"GetTagName", 2),
      },
      {.unknown_name = kTableHasNoSuchFunction, .bad_index = kTableHasNoSuchFunction});
  return table;
}

// With three values stored by position and no names, three empty names are added first. The new
// name then gets position 3, and its value is set there.
int32_t RTMGlobal::AddVariable(std::u16string_view name, ValuePtr value) {
  // Values stored by position have no names, and the new name must land beside its value.
  while (names_.size() < Elements().size()) names_.Add(InternedName());
  const int32_t position = names_.Add(name);
  Elements().Set(static_cast<size_t>(position), std::move(value));
  return position;
}

RTMObject* RTMGlobal::FindVariable(std::u16string_view name) const {
  // A missing name goes on as kNotFound cast to size_t, so the null result rests on At() finding
  // no element there.
  return Elements().At(static_cast<size_t>(names_.Find(name)));
}

void RTMGlobal::RemoveAll() {
  Elements().Clear();
  names_.RemoveAll();
}

ValuePtr RTMGlobal::Duplicate() {
  auto copy = std::make_unique<RTMGlobal>();
  if (!copy->AppendDuplicates(*this)) return nullptr;
  copy->names_ = names_;
  return copy;
}

ZAMError RTMGlobal::GetElementIndexByName(int32_t& element_index, std::u16string_view name) {
  element_index = names_.Find(name);
  return element_index != RTMStrTagArray::kNotFound ? zamErrSuccess : u"指標が範囲外です。";
}

ZAMError RTMGlobal::CheckElementIndex(int32_t& element_index, int32_t index) {
  element_index = index;
  return zamErrSuccess;
}

ZAMError RTMGlobal::Save(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(names_.Write(file));
  return RTMArray::Save(file, context);
}

ZAMError RTMGlobal::Load(ZAMFileObject& file, RTMValueContext& context) {
  // The names wait in a local until the elements have loaded too, so a failed read leaves names_
  // as it was. The order, names first, is the one Save() writes.
  RTMStrTagArray names;
  RETURN_IF_ERROR(names.Read(file));
  RETURN_IF_ERROR(RTMArray::Load(file, context));
  names_ = std::move(names);
  return zamErrSuccess;
}

ZAMError RTMGlobal::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  const SaveScope scope;
  DumpElementCount(out, Elements().size());
  // The loop counts elements and not names, so values stored without a name are dumped as well,
  // with an empty one.
  for (size_t index = 0; index < Elements().size(); ++index) {
    DumpVariable(out, level, index, names_.At(index).View(), Elements()[index], context);
  }
  return zamErrSuccess;
}

}  // namespace pimora
