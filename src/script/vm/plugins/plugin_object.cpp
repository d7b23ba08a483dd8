/*
 * Carries out script operations on an object whose behaviour is a table of plug-in functions. The
 * constructor attaches a block of default entries and keeps its handle; the virtual functions read
 * the current entry from it, so a replaced entry counts from the next call. Arguments become
 * handles, terminated strings or streams first, and the entry then runs under the guard.
 * CallForResult turns the returned word into a ZAMError, and CallForObject turns a handle into an
 * object.
 */
#include "script/vm/plugins/plugin_object.h"

#include <string>

#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "script/vm/context.h"
#include "script/vm/plugins/guard.h"
#include "script/vm/plugins/handles.h"
#include "script/vm/plugins/streams.h"

namespace pimora {
namespace {

// The messages of the default entries. They are named constants because kRefuse takes them by
// reference as template arguments, which needs objects with static storage.
constexpr ZAMError kNoAssignment = u"定義されていない代入操作です。";
constexpr ZAMError kNoUnaryOperator = u"定義されていない単項演算子です。";
constexpr ZAMError kNoBinaryOperator = u"定義されていない二項演算子です。";
constexpr ZAMError kNoComparison = u"定義されていない比較演算子です。";
constexpr ZAMError kNoElements = u"定義されていない要素参照です。";
constexpr ZAMError kNoMethods = u"定義されていないメンバ関数の呼び出しです。";

// Shared by the two functions that look up an index. GetElement and SetElement have no room for a
// message and give null after a fault.
constexpr ZAMError kElementFault = u"メンバ変数参照中にプラグインでエラーが発生しました。";

// Each of these fits any entry with its kind of result.
template <const ZAMError& kError>
constexpr auto kRefuse = [](auto...) { return kError.Word(); };
// A generic lambda without captures converts to whichever function pointer it is assigned to, so
// one constant serves entries with different parameters.
constexpr auto kNoObject = [](auto...) -> RTM_OBJECT* { return nullptr; };
constexpr auto kSucceed = [](auto...) -> RTMResult { return RTM_SUCCESS; };
constexpr auto kDoNothing = [](auto...) {};

RTM_OBJECT DefaultEntries() {
  RTM_OBJECT table;
  // This has to come first, since it assigns the whole table. With the engine's Release left in
  // place, the block's destructor makes no call to the plug-in.
  FillObjectInterface(table);  // For Release and FindInterface.
  table.GetTypeName = [](RTM_OBJECT*) -> const char16_t* { return nullptr; };
  table.CastByTypeName = kNoObject;
  table.Duplicate = kNoObject;
  table.Move = kRefuse<kNoAssignment>;
  table.UnaryOperate = kRefuse<kNoUnaryOperator>;
  table.Operate = kRefuse<kNoBinaryOperator>;
  table.Compare = kRefuse<kNoComparison>;
  table.CheckElementIndex = kRefuse<kNoElements>;
  table.GetElementIndexByName = kRefuse<kNoElements>;
  table.GetElement = kNoObject;
  table.SetElement = [](RTM_OBJECT*, int32_t, RTM_OBJECT* value) -> RTM_OBJECT* {
    // The caller has already given the value away, so even an entry that stores nothing has to
    // delete it, or it would leak.
    TakeOver(value).reset();
    return nullptr;
  };
  table.FindMemberFunction = kRefuse<kNoMethods>;
  table.CallMemberFunction = kRefuse<kNoMethods>;
  table.PrepareSave = kDoNothing;
  table.DetachReferrers = kDoNothing;
  // From here on the defaults succeed instead of refusing: an object whose plug-in has nothing to
  // store does not make a save or a load fail.
  table.CommitAllReference = kSucceed;
  table.Save = kSucceed;
  table.Load = kSucceed;
  table.DumpObject = kSucceed;
  return table;
}

RTMServiceTable* ServicesOf(RTMValueContext& context) {
  return MachineOf(context).GetServiceTable();
}

// These two take the arguments already converted, so that only the plug-in runs under the guard.
// An entry may end its own object, so they touch nothing of it afterwards.
template <typename Entry, typename... Arguments>
ZAMError CallForResult(ZAMError on_fault, Entry entry, Arguments... arguments) {
  // The word of the fault message is the starting value, and only an entry that returns replaces
  // it.
  return ZAMError::FromWord(AskPlugin(on_fault.Word(), [&] { return entry(arguments...); }));
}

template <typename Entry, typename... Arguments>
RTMObject* CallForObject(Entry entry, Arguments... arguments) {
  // The handle is converted under the guard too, because reading the owner behind a bad handle can
  // itself fault.
  return AskPlugin<RTMObject*>(nullptr, [&] { return ObjectOf(entry(arguments...)); });
}

// An operator that succeeds has taken over its source.
ZAMError ConsumeOnSuccess(ValuePtr& source, ZAMError result) {
  // The entry was only lent the source's handle. On success the object is the plug-in's, and
  // letting go here keeps it from being deleted twice. On an error, which includes a fault, the
  // source stays with the caller.
  if (result.Succeeded()) static_cast<void>(source.release());
  return result;
}

}  // namespace

RTMPluginObject::RTMPluginObject() {
  // Attached at once, so that GetInterface finds this block. One that it made itself would forward
  // to the virtual functions below, and those forward to the table again.
  auto block = std::make_unique<RTMObjectInterfaceBlock>(*this, DefaultEntries());
  // The block is on the heap, so this address still holds after its ownership moves to the object.
  table_ = block->Handle();
  AttachInterface(std::move(block));
}

// Interned, because callers keep a name beyond the life of the object that it came from.
std::u16string_view RTMPluginObject::GetTypeName() const {
  // TextOf measures the string inside the guarded call, so a bad pointer is caught there. A null
  // name and a fault both end as an empty name.
  return RTMValueContext::GetNameString(
      AskPlugin(std::u16string_view(), [this] { return TextOf(table_->GetTypeName(table_)); }));
}

RTMObject* RTMPluginObject::CastByTypeName(std::u16string_view type_name) {
  // A view need not end in a zero, hence the copy. It is made outside the guard and lives until
  // the whole statement is done, so a fault cannot skip its destructor.
  return CallForObject(table_->CastByTypeName, table_, std::u16string(type_name).c_str());
}

// ---- Operators.

ValuePtr RTMPluginObject::Duplicate() { return ValuePtr(CallForObject(table_->Duplicate, table_)); }

ZAMError RTMPluginObject::Move(RTMValueContext& context, ValuePtr& source) {
  constexpr ZAMError kFault = u"代入操作中にプラグインでエラーが発生しました。";
  return ConsumeOnSuccess(source, CallForResult(kFault, table_->Move, table_, ServicesOf(context),
                                                HandleOf(source.get())));
}

ZAMError RTMPluginObject::UnaryOperate(RTMValueContext& context, UnaryOperator op) {
  constexpr ZAMError kFault = u"単項演算子実行中にプラグインでエラーが発生しました。";
  return CallForResult(kFault, table_->UnaryOperate, table_, ServicesOf(context),
                       static_cast<int32_t>(op));
}

ZAMError RTMPluginObject::Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) {
  constexpr ZAMError kFault = u"二項演算子実行中にプラグインでエラーが発生しました。";
  // The operator travels as its plain number, which the engine's own Operate entry turns back into
  // a BinaryOperator. The source follows the same rule as in Move.
  return ConsumeOnSuccess(source,
                          CallForResult(kFault, table_->Operate, table_, ServicesOf(context),
                                        static_cast<int32_t>(op), HandleOf(source.get())));
}

ZAMError RTMPluginObject::Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                                  RTMObject& other) {
  constexpr ZAMError kFault = u"比較演算子実行中にプラグインでエラーが発生しました。";
  // The entry writes straight into the caller's variable, so after an error it holds whatever was
  // there or was written before the failure.
  return CallForResult(kFault, table_->Compare, table_, ServicesOf(context), &truth,
                       static_cast<int32_t>(comparison), HandleOf(&other));
}

// ---- Elements.

ZAMError RTMPluginObject::GetElementIndexByName(int32_t& element_index, std::u16string_view name) {
  return CallForResult(kElementFault, table_->GetElementIndexByName, table_, &element_index,
                       std::u16string(name).c_str());
}

ZAMError RTMPluginObject::CheckElementIndex(int32_t& element_index, int32_t index) {
  return CallForResult(kElementFault, table_->CheckElementIndex, table_, &element_index, index);
}

RTMObject* RTMPluginObject::GetElement(int32_t element_index) {
  // The element stays with its container; the pointer is borrowed, and null means no element or a
  // fault.
  return CallForObject(table_->GetElement, table_, element_index);
}

RTMObject* RTMPluginObject::SetElement(int32_t element_index, ValuePtr value) {
  // Ownership leaves with HandOver, before the entry runs, so nothing is taken back here whatever
  // the result.
  return CallForObject(table_->SetElement, table_, element_index, HandOver(std::move(value)));
}

// ---- Methods.

ZAMError RTMPluginObject::FindMemberFunction(RTMValueContext& context, int32_t& index,
                                             std::u16string_view name) {
  constexpr ZAMError kFault = u"メンバ関数照会中にプラグインでエラーが発生しました。";
  return CallForResult(kFault, table_->FindMemberFunction, table_, ServicesOf(context), &index,
                       std::u16string(name).c_str());
}

ZAMError RTMPluginObject::CallMemberFunction(RTMValueContext& context, int32_t index,
                                             ValueList& arguments) {
  constexpr ZAMError kFault = u"メンバ関数呼び出し中にプラグインでエラーが発生しました。";
  std::vector<RTM_OBJECT*> handles;
  // The objects stay in the argument list and the plug-in only borrows them. Three arguments give
  // three handles and the count 3; with none the count is 0 and the pointer may be null, so an
  // entry must go by the count.
  for (RTMObject* argument : arguments) handles.push_back(HandleOf(argument));
  return CallForResult(kFault, table_->CallMemberFunction, table_, ServicesOf(context), index,
                       handles.data(), static_cast<int32_t>(handles.size()));
}

// ---- Persistence.

void RTMPluginObject::PrepareSave() {
  // There is no result to carry a message, so a fault here passes silently. The same holds for
  // DetachReferrers.
  CallPlugin([this] { table_->PrepareSave(table_); });
}

ZAMError RTMPluginObject::Save(ZAMFileObject& file, RTMValueContext& context) {
  constexpr ZAMError kFault = u"Save 関数呼び出し中にプラグインでエラーが発生しました。";
  // The stream lives in this call only, so its handle is of no use to the plug-in once the entry
  // has returned.
  EngineStream stream(file);
  return CallForResult(kFault, table_->Save, table_, stream.Handle(), ServicesOf(context));
}

ZAMError RTMPluginObject::Load(ZAMFileObject& file, RTMValueContext& context) {
  constexpr ZAMError kFault = u"Load 関数呼び出し中にプラグインでエラーが発生しました。";
  EngineStream stream(file);
  return CallForResult(kFault, table_->Load, table_, stream.Handle(), ServicesOf(context));
}

ZAMError RTMPluginObject::CommitAllReference(RTMValueContext& context) {
  constexpr ZAMError kFault =
      u"CommitAllReference 関数呼び出し中にプラグインでエラーが発生しました。";
  return CallForResult(kFault, table_->CommitAllReference, table_, ServicesOf(context));
}

ZAMError RTMPluginObject::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  constexpr ZAMError kFault = u"DumpObject 関数呼び出し中にプラグインでエラーが発生しました。";
  // The plug-in writes into memory first, and the text is copied to the output afterwards,
  // whatever the result. A dump that fails or faults after ten bytes still shows those ten, and
  // the error is returned as well.
  EMemoryFile text;
  EngineStream stream(text);
  const ZAMError error = CallForResult(kFault, table_->DumpObject, table_, stream.Handle(), level,
                                       ServicesOf(context));
  out.Write(text.GetBytes().data(), text.GetBytes().size());
  return error;
}

// The References to the object itself let go when it is deleted.
void RTMPluginObject::DetachReferrers(RTMValueContext& context) {
  // Fetched before the guarded call, so that nothing but the plug-in's entry runs under the guard.
  RTMServiceTable* services = ServicesOf(context);
  CallPlugin([&] { table_->DetachReferrers(table_, services); });
}

}  // namespace pimora
