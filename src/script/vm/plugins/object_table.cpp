// RTM_OBJECT for the engine's own objects: each entry forwards to a virtual function. None is
// guarded, so a plug-in answers for its arguments.
#include "base/io/stream_buffer.h"
#include "script/object/messages.h"
#include "script/object/runtime/save_scope.h"
#include "script/vm/context.h"
#include "script/vm/plugins/borrowed_arguments.h"
#include "script/vm/plugins/streams.h"
#include "script/vm/plugins/typed_tables.h"

namespace pimora {
namespace {

// Takes ownership back from the handle and deletes the object. A handle whose owner is already
// cleared yields an empty pointer, and nothing happens.
void Release(RTM_OBJECT* self) { TakeOver(self).reset(); }

void* FindInterfaceByName(RTM_OBJECT* self, const char16_t* name) {
  return FindInterface(*ObjectOf(self), TextOf(name));
}

const char16_t* GetTypeName(RTM_OBJECT* self) {
  const std::u16string_view name = ObjectOf(self)->GetTypeName();
  // An empty view may hold a null pointer, so the plug-in gets an empty string instead. Otherwise
  // the length is dropped here, which relies on a zero after the name.
  return name.empty() ? u"" : name.data();
}

RTM_OBJECT* CastByTypeName(RTM_OBJECT* self, const char16_t* type_name) {
  // The result is only borrowed: HandleOf moves no ownership, so the plug-in must not release it.
  return HandleOf(ObjectOf(self)->CastByTypeName(TextOf(type_name)));
}

// Unlike the borrowed results of the cast and the element entries, the copy belongs to the
// plug-in, which ends it through Release.
RTM_OBJECT* Duplicate(RTM_OBJECT* self) { return HandOver(ObjectOf(self)->Duplicate()); }

// ---- Operators.

// Offers `source` to an operation. If that leaves it, it stays the plug-in's.
template <typename Operation>
RTMResult OfferSource(RTM_OBJECT* source, Operation operation) {
  // The operation gets the pointer by reference and empties it if it takes the object. Whatever is
  // still in it afterwards is released, not deleted, on success and failure alike; otherwise the
  // destructor would end an object that the plug-in still holds.
  ValuePtr offered = TakeOver(source);
  if (!offered) return kNoSourceObject.Word();
  const ZAMError error = operation(offered);
  static_cast<void>(offered.release());
  return error.Word();
}

RTMResult Move(RTM_OBJECT* self, RTMServiceTable* engine, RTM_OBJECT* source) {
  return OfferSource(
      source, [&](ValuePtr& value) { return ObjectOf(self)->Move(*ContextOf(engine), value); });
}

RTMResult UnaryOperate(RTM_OBJECT* self, RTMServiceTable* engine, int32_t operation) {
  return ObjectOf(self)->UnaryOperate(*ContextOf(engine), UnaryOperator{operation}).Word();
}

RTMResult Operate(RTM_OBJECT* self, RTMServiceTable* engine, int32_t operation,
                  RTM_OBJECT* source) {
  return OfferSource(source, [&](ValuePtr& value) {
    return ObjectOf(self)->Operate(*ContextOf(engine), BinaryOperator{operation}, value);
  });
}

RTMResult Compare(RTM_OBJECT* self, RTMServiceTable* engine, int32_t* truth, int32_t comparison,
                  RTM_OBJECT* other) {
  // Compare takes a reference, so a null has to be turned away before it is dereferenced. The
  // other object is only looked at and stays with the plug-in.
  if (!other) return kArgumentMissing.Word();
  RTMObject& object = *ObjectOf(self);
  return object.Compare(*ContextOf(engine), *truth, Comparison{comparison}, *ObjectOf(other))
      .Word();
}

// ---- Elements and methods.

RTMResult CheckElementIndex(RTM_OBJECT* self, int32_t* element_index, int32_t index) {
  return ObjectOf(self)->CheckElementIndex(*element_index, index).Word();
}

RTMResult GetElementIndexByName(RTM_OBJECT* self, int32_t* element_index, const char16_t* name) {
  return ObjectOf(self)->GetElementIndexByName(*element_index, TextOf(name)).Word();
}

RTM_OBJECT* GetElement(RTM_OBJECT* self, int32_t element_index) {
  return HandleOf(ObjectOf(self)->GetElement(element_index));
}

RTM_OBJECT* SetElement(RTM_OBJECT* self, int32_t element_index, RTM_OBJECT* value) {
  // The value changes hands before the call and is gone for the plug-in whatever comes back, even
  // null. The returned element is borrowed.
  return HandleOf(ObjectOf(self)->SetElement(element_index, TakeOver(value)));
}

RTMResult FindMemberFunction(RTM_OBJECT* self, RTMServiceTable* engine, int32_t* index,
                             const char16_t* name) {
  return ObjectOf(self)->FindMemberFunction(*ContextOf(engine), *index, TextOf(name)).Word();
}

RTMResult CallMemberFunction(RTM_OBJECT* self, RTMServiceTable* engine, int32_t index,
                             RTM_OBJECT* const* handles, int32_t count) {
  // Wraps the handles without taking the objects over: the values still in the list at the end are
  // released, not deleted. What the method pops from the list is no longer covered by that.
  BorrowedArguments arguments(handles, count);
  RTMContext& context = *ContextOf(engine);
  // The result is kept in a variable so that the repeat request is dropped after success and
  // failure alike, before the plug-in sees the answer.
  const ZAMError result = ObjectOf(self)->CallMemberFunction(context, index, arguments.List());
  // The loop cannot make a plug-in's call again, nor the call of the plug-in's own method that is
  // under way: a wait that a pause ended gives the plug-in its answer.
  context.ForgetRepeatRequest();
  return result.Word();
}

// ---- Persistence.

void PrepareSave(RTM_OBJECT* self) { SaveScope().Prepare(*ObjectOf(self)); }

void DetachReferrers(RTM_OBJECT* self, RTMServiceTable* engine) {
  ObjectOf(self)->DetachReferrers(*ContextOf(engine));
}

RTMResult CommitAllReference(RTM_OBJECT* self, RTMServiceTable* engine) {
  return ObjectOf(self)->CommitAllReference(*ContextOf(engine)).Word();
}

// What a PrepareSave of the plug-in's has noted may be gone by now, so these two prepare again.
RTMResult Save(RTM_OBJECT* self, RTMStreamInterface* stream, RTMServiceTable* engine) {
  // Declared first, so the scope ends last and what Prepare noted is there for the whole of Save.
  SaveScope scope;
  scope.Prepare(*ObjectOf(self));
  RTMPluginStreamFile file(stream);
  return ObjectOf(self)->Save(file, *ContextOf(engine)).Word();
}

RTMResult DumpObject(RTM_OBJECT* self, RTMStreamInterface* stream, int32_t level,
                     RTMServiceTable* engine) {
  SaveScope scope;
  scope.Prepare(*ObjectOf(self));
  // The dump is collected here and then written to the plug-in's stream in one piece. The text is
  // written even if the dump failed half way, so the plug-in gets what there was up to that point.
  EStreamBuffer text;
  const ZAMError error = ObjectOf(self)->DumpObject(text, level, *ContextOf(engine));
  const std::span<const uint8_t> bytes = text.GetReadBuffer(text.GetLength());
  const bool written = RTMPluginStreamFile(stream).WriteExactly(bytes.data(), bytes.size());
  // The dump's own error goes first. If the dump fails and the write does too, the plug-in sees
  // the dump's message; a failed write is reported only after a dump that succeeded.
  return (error.Failed() ? error : SuccessIf(written)).Word();
}

RTMResult Load(RTM_OBJECT* self, RTMStreamInterface* stream, RTMServiceTable* engine) {
  RTMPluginStreamFile file(stream);
  return ObjectOf(self)->Load(file, *ContextOf(engine)).Word();
}

}  // namespace

// Assigns the whole table, so callers may pass an uninitialised one: an entry not named here is
// cleared. The Release put in here is also what ~RTMObjectInterfaceBlock compares with to see
// whether a plug-in has replaced it, so it must be the same function for every table.
void FillObjectInterface(RTM_OBJECT& table) {
  table = {
      .Release = Release,
      .FindInterface = FindInterfaceByName,
      .GetTypeName = GetTypeName,
      .CastByTypeName = CastByTypeName,
      .Duplicate = Duplicate,
      .Move = Move,
      .UnaryOperate = UnaryOperate,
      .Operate = Operate,
      .Compare = Compare,
      .CheckElementIndex = CheckElementIndex,
      .GetElementIndexByName = GetElementIndexByName,
      .GetElement = GetElement,
      .SetElement = SetElement,
      .FindMemberFunction = FindMemberFunction,
      .CallMemberFunction = CallMemberFunction,
      .PrepareSave = PrepareSave,
      .DetachReferrers = DetachReferrers,
      .CommitAllReference = CommitAllReference,
      .Save = Save,
      .Load = Load,
      .DumpObject = DumpObject,
  };
}

}  // namespace pimora
