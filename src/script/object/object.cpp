/*
 * Supplies what a script value does unless its class overrides it, and keeps the header that links
 * the value to its References. The default operators, element checks and persistence calls answer
 * with an error message, while the method calls go through GetMethodTable. Bound referrers hang
 * directly on the object; pending ones and the plug-in interface sit in Extras, created on first
 * need. The destructor, DetachReferrers and ClearHeader all empty those links through
 * UnlinkReferrers.
 */
#include "script/object/object.h"

#include "base/diagnostics/trace.h"
#include "script/object/method_table.h"
#include "script/object/runtime/save_scope.h"

namespace pimora {
namespace {

constexpr ZAMError kNoElements = u"定義されていない要素参照です。";
constexpr ZAMError kNoMethods = u"定義されていないメンバ関数の呼び出しです。";

}  // namespace

RTMObject::~RTMObject() {
  if (!referrers_ && !extras_) return;
  // This passes over a Reference that owns the object, so one may still be linked afterwards. Its
  // ValuePtr is then released, not dropped, since dropping it would delete this object a second
  // time.
  UnlinkReferrers();
  // An owner is left only when a plug-in deletes the object from under it.
  if (referrers_) static_cast<void>(referrers_->Unbind().release());
}

RTMObject* RTMObject::CastByTypeName(std::u16string_view type_name) {
  return type_name == GetTypeName() ? this : nullptr;
}

ZAMError RTMObject::QueryReference(RTMReferenceTarget& target, std::u16string_view type_name) {
  // A failed cast still returns success with a null object, so callers have to test the target as
  // well as the error.
  target = {.object = CastByTypeName(type_name)};
  return zamErrSuccess;
}

ZAMError RTMObject::ToBoolean(int32_t& /*truth*/) {
  return u"定義されていない boolean への変換です。";
}

ZAMError RTMObject::SizeOf(int64_t& /*size*/) { return u"定義されていない sizeof 演算子です。"; }

ZAMError RTMObject::GetElementIndexByName(int32_t& /*element_index*/,
                                          std::u16string_view /*name*/) {
  return kNoElements;
}

ZAMError RTMObject::CheckElementIndex(int32_t& /*element_index*/, int32_t /*index*/) {
  return kNoElements;
}

RTMObject* RTMObject::GetElement(int32_t /*element_index*/) { return nullptr; }

RTMObject* RTMObject::SetElement(int32_t /*element_index*/, ValuePtr /*value*/) { return nullptr; }

ZAMError RTMObject::FindMemberFunction(RTMValueContext& /*context*/, int32_t& index,
                                       std::u16string_view name) {
  const MethodTable* methods = GetMethodTable();
  // The index is only meaningful to the same table, which CallMemberFunction asks for again. A
  // class that overrides one of the two has to keep the other in agreement.
  return methods ? methods->Find(index, name) : kNoMethods;
}

ZAMError RTMObject::GetFunctionEntry(RTMValueContext& /*context*/, RTMFunctionEntry& entry,
                                     int32_t index) {
  entry = {.kind = FunctionKind::kIndexed, .object = this, .target = index};
  return zamErrSuccess;
}

ZAMError RTMObject::GetFunctionEntryByName(RTMValueContext& context, RTMFunctionEntry& entry,
                                           std::u16string_view name) {
  int32_t index = 0;
  RETURN_IF_ERROR(FindMemberFunction(context, index, name));
  // The qualified name bypasses overrides of GetFunctionEntry, so the entry is of kind kIndexed
  // here, with this object and the index just found.
  return RTMObject::GetFunctionEntry(context, entry, index);
}

ZAMError RTMObject::CallMemberFunction(RTMValueContext& context, int32_t index,
                                       ValueList& arguments) {
  if (const MethodTable* methods = GetMethodTable()) {
    return methods->Call(*this, context, index, arguments);
  }
  context.PushObject(context.NewInteger());  // For a caller that pops a result regardless.
  return kNoMethods;
}

ZAMError RTMObject::Save(ZAMFileObject& /*file*/, RTMValueContext& /*context*/) {
  return u"オブジェクトのシリアル化処理が定義されていません。";
}

ZAMError RTMObject::Load(ZAMFileObject& /*file*/, RTMValueContext& /*context*/) {
  return u"オブジェクトの再構成処理が定義されていません。";
}

ZAMError RTMObject::CommitAllReference(RTMValueContext& /*context*/) { return zamErrSuccess; }

ZAMError RTMObject::DumpObject(EStreamBuffer& /*out*/, int /*level*/,
                               RTMValueContext& /*context*/) {
  return zamErrSuccess;
}

void RTMObject::ReleaseContents(RTMValueContext& /*context*/) {}

void RTMObject::DetachReferrers(RTMValueContext& /*context*/) { UnlinkReferrers(); }

ObjectInterface* RTMObject::AttachedInterface() const {
  return extras_ ? extras_->tables.get() : nullptr;
}

void RTMObject::AttachInterface(std::unique_ptr<ObjectInterface> tables) {
  GetExtras().tables = std::move(tables);
}

void RTMObject::PrepareMember(RTMObject* member, int32_t index) {
  if (member) SaveScope().PrepareMember(*member, {.owner = this, .index = index});
}

RTMReference* RTMObject::FirstPendingReferrer() const {
  return extras_ ? extras_->pending_referrers : nullptr;
}

RTMObject::Extras& RTMObject::GetExtras() {
  // Covers both the test and the creation, so that two threads cannot each make an Extras and lose
  // what was stored in the first.
  const ReferenceLock lock;
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

void RTMObject::UnlinkReferrers() {
  // Most values that end were never designated. With one thread, nobody can designate them now.
  if (!referrers_ && !extras_ && !IsThreadSafeMode()) return;
  // Held over both loops, so that no other thread relinks a Reference between the reading of next_
  // and its use.
  const ReferenceLock lock;
  for (RTMReference* referrer = referrers_; referrer;) {
    // Read first, because Unlink changes the links that the walk follows.
    RTMReference* next = referrer->next_;
    // An owner stays linked, so HasReferrers can still be true after this. The pending loop has no
    // such exception and runs until its list is empty.
    if (!referrer->owns_referent_) referrer->Unlink();
    referrer = next;
  }
  while (RTMReference* pending = FirstPendingReferrer()) pending->Unlink();
}

// The referrers go first: the pending ones are reached through extras_, and the plug-in interface
// in there must outlast them.
void RTMObject::ClearHeader() {
  UnlinkReferrers();
  SetClassInfo(nullptr);
  substitute_.reset();
  extras_.reset();
}

bool IsValidScriptObject(const RTMObject* object) {
  // Compares code numbers, so kObject (0) to kString (6) pass, while kInteger64 (7) and kFunction
  // (8) are traced and refused.
  if (object && object->Type() <= TypeCode::kString) return true;
  zamDebugTrace("不正なヴェンドラルオブジェクトへのポインタです。\n");
  return false;
}

}  // namespace pimora
