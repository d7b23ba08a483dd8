// A Reference saves where its referent is, not what it is:
//
//   i32 element offset, i32 element count, i32 function offset
//   i32 storage class
//   u32 path length, i32 path[]     element indexes from the storage root down
//   value                           the owned value, or none

#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/runtime/nesting.h"
#include "script/object/runtime/save_scope.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

RTMObject* StorageRoot(RTMValueContext& context, StorageClass storage) {
  switch (storage) {
    case StorageClass::kStack:
      return &context.GetStack();
    case StorageClass::kGlobal:
      return context.GetGlobalTable();
    case StorageClass::kData:
      return context.GetDataTable();
    case StorageClass::kSavedValue:
      return context.LoadedValue();
    default:
      return nullptr;
  }
}

std::u16string_view StorageLabel(StorageClass storage) {
  switch (storage) {
    case StorageClass::kStack:
      return u"[stack]";
    case StorageClass::kGlobal:
      return u"[global]";
    case StorageClass::kData:
      return u"[data]";
    case StorageClass::kSavedValue:
      return u"[value]";
    default:
      return u"[nothing]";
  }
}

RTMObject* FollowPathStep(RTMObject& from, int32_t index) {
  const auto* reference = As<RTMReference>(&from);
  if (reference && index == StoragePath::kOwnedValue) return reference->OwnedValue();
  // Not GetElement, which would let an index from a file grow an Array with a prototype.
  if (const auto* array = As<RTMArray>(FinalValue(&from))) {
    return array->Elements().At(static_cast<size_t>(index));
  }
  return from.GetSavedMember(index);
}

ZAMError WritePlace(ZAMFileObject& file, const ObjectWindow& window, const StoragePath& path) {
  BinaryWriter out(file);
  out.WriteI32(window.element_offset);
  out.WriteI32(window.element_count);
  out.WriteI32(window.function_offset);
  out.WriteI32(static_cast<int32_t>(path.storage));
  out.WriteU32(static_cast<uint32_t>(path.indexes.size()));
  for (const int32_t index : path.indexes) out.WriteI32(index);
  return out.Result(kObjectSaveFailed);
}

ZAMError ReadPlace(ZAMFileObject& file, ObjectWindow& window, StoragePath& path) {
  BinaryReader in(file);
  window.element_offset = in.ReadI32();
  window.element_count = in.ReadI32();
  window.function_offset = in.ReadI32();
  path.storage = static_cast<StorageClass>(in.ReadI32());
  for (uint32_t remaining = in.ReadU32(); remaining > 0 && !in.Failed(); --remaining) {
    path.indexes.push_back(in.ReadI32());
  }
  return in.Result(u"データの読み込みに失敗しました。");
}

}  // namespace

void RTMReference::PrepareSave() { PrepareMember(OwnedValue(), StoragePath::kOwnedValue); }

ZAMError RTMReference::ComputeStoragePath(RTMValueContext& context, StoragePath& path) {
  path = {};
  const RTMObject* object = referent_ ? referent_ : pending_container_;
  if (!object || owns_referent_) return zamErrSuccess;
  if (!referent_) path.indexes.push_back(PendingIndex());

  const SaveScope scope;
  context.PrepareSave();
  const RTMObject* saved_value = scope.SavedValue();
  // Values that own each other in a ring have no root, so the climb needs a limit.
  for (size_t remaining = scope.PlaceCount(); remaining > 0 && object != saved_value; --remaining) {
    const std::optional<SaveScope::Place> place = scope.FindPlace(*object);
    if (!place) break;
    path.indexes.push_back(place->index);
    object = place->owner;
  }
  std::ranges::reverse(path.indexes);

  if (object == saved_value) {
    path.storage = StorageClass::kSavedValue;
    return zamErrSuccess;
  }
  for (const auto storage : {StorageClass::kStack, StorageClass::kGlobal, StorageClass::kData}) {
    if (object == StorageRoot(context, storage)) {
      path.storage = storage;
      return zamErrSuccess;
    }
  }
  return u"記憶クラスにないオブジェクトを参照しています。";
}

ZAMError RTMReference::Save(ZAMFileObject& file, RTMValueContext& context) {
  StoragePath path;
  if (const ZAMError error = ComputeStoragePath(context, path); error.Failed()) {
    // A thread that was reading a part of a value when another rebound what led to it holds that
    // value, now in no storage class, until it has used the part: the part is saved as what this
    // Reference owns, so that the reader goes on with what it was reading.
    ValuePtr part =
        referent_ && ReadingHold::KeepsPartOf(*referent_) ? referent_->Duplicate() : nullptr;
    if (!part) return error;
    RETURN_IF_ERROR(WritePlace(file, window_, {}));
    return context.SaveObject(file, part.get());
  }
  RETURN_IF_ERROR(WritePlace(file, window_, path));
  return context.SaveObject(file, OwnedValue());
}

ZAMError RTMReference::Load(ZAMFileObject& file, RTMValueContext& context) {
  ObjectWindow window;
  auto path = std::make_unique<StoragePath>();
  RETURN_IF_ERROR(ReadPlace(file, window, *path));
  ValuePtr owned;
  RETURN_IF_ERROR(context.LoadObject(file, owned));

  const bool needs_commit = !owned && path->storage != StorageClass::kNone;
  SetOwnedTarget(std::move(owned), &context, window);
  if (needs_commit) saved_path_ = std::move(path);
  return zamErrSuccess;
}

ZAMError RTMReference::CommitAllReference(RTMValueContext& context) {
  if (const std::unique_ptr<StoragePath> path = std::move(saved_path_)) {
    return ResolvePath(context, *path);
  }
  if (!owns_referent_) return zamErrSuccess;
  const NestingLevel nesting;
  return nesting.TooDeep() ? NestingLevel::kTooDeep : referent_->CommitAllReference(context);
}

void RTMReference::EmptyUnlessOfType(const RTMObject* prototype) {
  const auto* declared = As<RTMReference>(prototype);
  const RTMObject* declared_type = declared ? FinalValue(declared->Referent()) : nullptr;
  RTMObject* referent = FinalValue(this);
  if (!declared_type || owns_referent_ || !referent) return;

  RTMReferenceTarget target;
  const ZAMError query = referent->QueryReference(target, declared_type->GetTypeName());
  if (query.Failed() || !target.object) SetTarget(nullptr);
}

ZAMError RTMReference::ResolvePath(RTMValueContext& context, const StoragePath& path) {
  RTMObject* object = StorageRoot(context, path.storage);
  if (!object) return u"不正な記憶クラスです。";

  const ObjectWindow window = window_;
  for (size_t step = 0; step < path.indexes.size(); ++step) {
    const int32_t index = path.indexes[step];
    if (RTMObject* next = FollowPathStep(*object, index)) {
      object = next;
    } else if (step + 1 == path.indexes.size()) {
      // Only a damaged file makes the container a Reference, and that could lead back here.
      if (!As<RTMReference>(object)) SetPendingTarget(*object, index, &context);
      window_ = window;
      return zamErrSuccess;
    } else {
      return u"参照先オブジェクトが見つかりません。";
    }
  }
  LinkAsSaved(*object);
  return zamErrSuccess;
}

ZAMError RTMReference::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  if (!referent_) {
    DumpText(out, u"<null>");
    return zamErrSuccess;
  }
  DumpText(out, u"Type = ");
  // The owned value stands in the Reference's place, so it is dumped at the same level.
  if (owns_referent_) return DumpElement(out, referent_, level - 1, context);

  DumpText(out, referent_->GetTypeName());
  StoragePath path;
  if (ComputeStoragePath(context, path).Failed()) return zamErrSuccess;
  DumpText(out, StorageLabel(path.storage));
  for (const int32_t index : path.indexes) DumpText(out, u"[" + EWideString(index) + u"]");
  return zamErrSuccess;
}

}  // namespace pimora
