// Merging a unit into an image, and giving the recorded operands their final values.
//
// Every recorded offset may come from a file, so each is checked before its word is touched.
#include <initializer_list>
#include <optional>

#include "script/vm/image/execution_image.h"

namespace pimora {
namespace {

constexpr char16_t kBadVariableOffset[] = u"不正な変数ポインタがあります";
constexpr char16_t kBadClassReference[] = u"不正なクラス情報参照があります";
constexpr char16_t kBadFunctionOffset[] = u"不正な関数参照アドレスがあります。";
constexpr char16_t kBadConstantOffset[] = u"不正な固定文字列参照があります。";
constexpr char16_t kDefinedTwice[] = u"' が異なるモジュールで二重に定義されています。";

// The address of an abstract function, which lies outside any code.
constexpr intptr_t kNoBody = -1;

// Code addresses are also held as signed numbers: a negative one ends a nested run.
constexpr uint64_t kMaxCodeSize = 0x7FFFFFFF;

}  // namespace

class ImageLinker {
 public:
  explicit ImageLinker(RTMExecutionImage& target) : target_(target) {}

  ZAMError Link(const RTMExecutionImage& unit, uint32_t flags);
  ZAMError Resolve();

 private:
  ZAMError MapClasses(const RTMExecutionImage& unit);
  ZAMError CheckSameClass(const RTMClassInfo& own, const RTMClassInfo& foreign);
  ZAMError MergeVariables(RTMGlobal& table, const RTMGlobal& unit_table);
  ZAMError AppendCode(std::span<const uint8_t> code);
  void MergeAddresses(RTMOffsetList& addresses, const RTMOffsetList& unit_addresses) const;
  ZAMError MergeFunctions(const RTMExecutionImage& unit);
  ZAMError RelocateVariableReferences(RTMImageVariables& variables, const RTMImageVariables& unit,
                                      uint32_t index_base);
  ZAMError RemapVariable(uint32_t position, const RTMGlobal& table, const RTMGlobal& unit_table);
  ZAMError RelocateClassReferences(const RTMOffsetList& unit_references);
  ZAMError MergeUnresolvedReferences(RTMReferenceMap& names, const RTMReferenceMap& unit_names,
                                     ZAMError bad_offset) const;
  ZAMError MergeConstantStrings(const RTMExecutionImage& unit);
  ZAMError AppendRelocated(RTMOffsetList& offsets, const RTMOffsetList& unit_offsets,
                           ZAMError bad_offset) const;

  ZAMError ResolveClass(RTMClassInfo& class_info);
  ZAMError ResolveVariables(RTMImageVariables& variables);
  ZAMError ResolveFunctions();
  ZAMError ResolveConstantStrings();

  bool HoldsWord(uint64_t offset) const {
    return offset + sizeof(uint32_t) <= target_.committed_size_;
  }
  // Where an operand of the unit lies in the merged code.
  std::optional<uint32_t> Relocate(uint32_t unit_offset) const;
  bool PatchAll(const RTMOffsetList& offsets, uint32_t word);

  ZAMError Message(std::initializer_list<std::u16string_view> parts);
  ZAMError MissingFunction(std::u16string_view name) {
    return Message({u"関数 '", name, u"' が見つかりません。"});
  }

  RTMExecutionImage& target_;
  uint32_t flags_ = 0;
  uint32_t code_base_ = 0;
  std::vector<uint32_t> class_map_;  // From the unit's class index to the target's.
};

ZAMError RTMExecutionImage::LinkImage(const RTMExecutionImage& unit, uint32_t flags) {
  return ImageLinker(*this).Link(unit, flags);
}

ZAMError RTMExecutionImage::ResolveReferences() { return ImageLinker(*this).Resolve(); }

// ---- Merging ----

ZAMError ImageLinker::Link(const RTMExecutionImage& unit, uint32_t flags) {
  flags_ = flags;
  code_base_ = target_.GetCodeLength();
  RTMImageVariables& globals = target_.globals_;
  RTMImageVariables& data = target_.data_;
  const auto global_base = static_cast<uint32_t>(globals.prototypes.GetLength());
  const auto data_base = static_cast<uint32_t>(data.prototypes.GetLength());

  RETURN_IF_ERROR(MapClasses(unit));
  RETURN_IF_ERROR(MergeVariables(globals.prototypes, unit.globals_.prototypes));
  RETURN_IF_ERROR(MergeVariables(data.prototypes, unit.data_.prototypes));

  RETURN_IF_ERROR(AppendCode(unit.GetCode()));
  MergeAddresses(target_.initializers_, unit.initializers_);
  MergeAddresses(target_.second_addresses_, unit.second_addresses_);
  RETURN_IF_ERROR(MergeFunctions(unit));

  RETURN_IF_ERROR(RelocateVariableReferences(globals, unit.globals_, global_base));
  RETURN_IF_ERROR(RelocateVariableReferences(data, unit.data_, data_base));
  RETURN_IF_ERROR(RelocateClassReferences(unit.class_references_));

  RETURN_IF_ERROR(MergeUnresolvedReferences(
      globals.unresolved_references, unit.globals_.unresolved_references, kBadVariableOffset));
  RETURN_IF_ERROR(MergeUnresolvedReferences(data.unresolved_references,
                                            unit.data_.unresolved_references, kBadVariableOffset));
  RETURN_IF_ERROR(MergeUnresolvedReferences(target_.function_references_, unit.function_references_,
                                            kBadFunctionOffset));
  return MergeConstantStrings(unit);
}

ZAMError ImageLinker::MapClasses(const RTMExecutionImage& unit) {
  if (flags_ & kLinkSharedClasses) {
    for (uint32_t index = 0; index < target_.GetClassCount(); ++index) {
      if (const RTMClassInfo* foreign = unit.GetClass(index)) {
        RETURN_IF_ERROR(CheckSameClass(*target_.GetClass(index), *foreign));
      }
      class_map_.push_back(index);
    }
    return zamErrSuccess;
  }

  for (const auto& foreign : unit.classes_) {
    const int32_t index = target_.FindClassIndex(foreign->GetFullName());
    if (index < 0) {
      class_map_.push_back(target_.ImportClass(*foreign));
    } else {
      class_map_.push_back(static_cast<uint32_t>(index));
      RETURN_IF_ERROR(CheckSameClass(*target_.GetClass(class_map_.back()), *foreign));
    }
  }
  return zamErrSuccess;
}

ZAMError ImageLinker::CheckSameClass(const RTMClassInfo& own, const RTMClassInfo& foreign) {
  if (own.IsEqual(foreign)) return zamErrSuccess;
  return Message({u"クラス情報 '", foreign.GetFullName(), u"' が一致しません。"});
}

ZAMError ImageLinker::MergeVariables(RTMGlobal& table, const RTMGlobal& unit_table) {
  for (int32_t unit_index = 0; unit_index < unit_table.GetLength(); ++unit_index) {
    const std::u16string_view name = unit_table.GetTagName(unit_index);
    RTMObject* prototype = unit_table.Elements()[size_t(unit_index)];
    if (name.empty() || !prototype) return u"不正な大域変数を発見しました。";

    const int32_t index = table.Names().Find(name);
    if (index >= 0 && !(flags_ & kLinkReplaceVariables)) {
      return Message({u"変数 '", name, kDefinedTwice});
    }

    ValuePtr copy = DuplicateObject(prototype);
    RebindPrototypeClasses(
        copy.get(), [this](RTMClassInfo* other) { return target_.FindOrImportClass(other); });
    if (index < 0) {
      table.AddVariable(name, std::move(copy));
    } else {
      table.SetElement(index, std::move(copy));
    }
  }
  return zamErrSuccess;
}

ZAMError ImageLinker::AppendCode(std::span<const uint8_t> code) {
  if (uint64_t{code_base_} + code.size() > kMaxCodeSize) return u"内部エラーが発生しました。";
  target_.EmitBytes(code.data(), code.size());
  target_.CommitCode();
  return zamErrSuccess;
}

void ImageLinker::MergeAddresses(RTMOffsetList& addresses,
                                 const RTMOffsetList& unit_addresses) const {
  if (flags_ & kLinkReplaceVariables) addresses.clear();
  for (const uint32_t address : unit_addresses) addresses.push_back(address + code_base_);
}

ZAMError ImageLinker::MergeFunctions(const RTMExecutionImage& unit) {
  for (const auto& [name, function] : unit.functions_) {
    const RTMImageFunction* existing = target_.FindFunction(name);
    if (existing && !(flags_ & kLinkReplaceFunctions)) {
      // Every module that sees an inline function's class has a copy of it; the first one serves.
      if (existing->flags & kFunctionInline) continue;
      return Message({u"関数 '", name, kDefinedTwice});
    }
    if (function.start_address >= unit.committed_size_) {
      return Message({name, u" : 不正な関数アドレスが指定されています。"});
    }
    RTMImageFunction& merged = target_.functions_[name];
    merged = function;
    merged.start_address += code_base_;
  }
  return zamErrSuccess;
}

ZAMError ImageLinker::RelocateVariableReferences(RTMImageVariables& variables,
                                                 const RTMImageVariables& unit,
                                                 uint32_t index_base) {
  for (const uint32_t offset : unit.resolved_references) {
    const std::optional<uint32_t> position = Relocate(offset);
    if (!position) return kBadVariableOffset;
    if (flags_ & kLinkReplaceVariables) {
      RETURN_IF_ERROR(RemapVariable(*position, variables.prototypes, unit.prototypes));
    } else {
      target_.PatchWord(*position, target_.GetWord(*position) + index_base);
    }
    variables.resolved_references.push_back(*position);
  }
  return zamErrSuccess;
}

ZAMError ImageLinker::RemapVariable(uint32_t position, const RTMGlobal& table,
                                    const RTMGlobal& unit_table) {
  const std::u16string_view name = unit_table.Names().At(target_.GetWord(position)).View();
  if (name.empty()) return u"不正な変数参照があります";
  const int32_t index = table.Names().Find(name);
  if (index < 0) return Message({u"変数 \"", name, u"\" が見つかりません。"});
  target_.PatchWord(position, static_cast<uint32_t>(index));
  return zamErrSuccess;
}

ZAMError ImageLinker::RelocateClassReferences(const RTMOffsetList& unit_references) {
  for (const uint32_t offset : unit_references) {
    const std::optional<uint32_t> position = Relocate(offset);
    if (!position) return kBadClassReference;
    const uint32_t unit_index = target_.GetWord(*position);
    if (unit_index >= class_map_.size()) return kBadClassReference;
    target_.PatchWord(*position, class_map_[unit_index]);
    target_.class_references_.push_back(*position);
  }
  return zamErrSuccess;
}

ZAMError ImageLinker::MergeUnresolvedReferences(RTMReferenceMap& names,
                                                const RTMReferenceMap& unit_names,
                                                ZAMError bad_offset) const {
  for (const auto& [name, offsets] : unit_names) {
    RETURN_IF_ERROR(AppendRelocated(names[name], offsets, bad_offset));
  }
  return zamErrSuccess;
}

ZAMError ImageLinker::MergeConstantStrings(const RTMExecutionImage& unit) {
  for (const auto& constant : unit.constants_) {
    const uint32_t index = target_.InternConstantString(constant->value.View());
    RETURN_IF_ERROR(AppendRelocated(target_.constants_[index]->references, constant->references,
                                    kBadConstantOffset));
  }
  return zamErrSuccess;
}

ZAMError ImageLinker::AppendRelocated(RTMOffsetList& offsets, const RTMOffsetList& unit_offsets,
                                      ZAMError bad_offset) const {
  for (const uint32_t offset : unit_offsets) {
    const std::optional<uint32_t> position = Relocate(offset);
    if (!position) return bad_offset;
    offsets.push_back(*position);
  }
  return zamErrSuccess;
}

// ---- Resolving ----

ZAMError ImageLinker::Resolve() {
  for (const auto& class_info : target_.classes_) {
    if (!class_info->IsNative()) RETURN_IF_ERROR(ResolveClass(*class_info));
  }
  RETURN_IF_ERROR(ResolveVariables(target_.globals_));
  RETURN_IF_ERROR(ResolveVariables(target_.data_));
  RETURN_IF_ERROR(ResolveFunctions());
  return ResolveConstantStrings();
}

ZAMError ImageLinker::ResolveClass(RTMClassInfo& class_info) {
  for (size_t index = 0; index < class_info.GetFunctionCount(); ++index) {
    RTMFunctionInfo& function = *class_info.GetFunction(index);
    if (function.HasFlag(kFunctionNative)) continue;
    // A host class's operators and constructors are instructions, and so have no body either.
    const RTMClassInfo* const owner = target_.FindClass(function.owner);
    if (owner && owner->IsNative()) continue;

    if (function.HasFlag(kFunctionAbstract)) {
      function.entry.target = kNoBody;
    } else if (const RTMImageFunction* body = target_.FindFunction(function.GetFullName())) {
      function.entry.target = body->start_address;
    } else {
      return MissingFunction(function.GetFullName());
    }
    function.entry.kind = FunctionKind::kScript;
  }

  if (class_info.ContainsClass(class_info)) {
    return Message({class_info.GetFullName(),
                    u" クラスは無限入れ子になっています。"
                    u"クラス自体のメンバ変数は参照型にしなければなりません。"});
  }
  return zamErrSuccess;
}

ZAMError ImageLinker::ResolveVariables(RTMImageVariables& variables) {
  RTMReferenceMap& names = variables.unresolved_references;
  for (auto entry = names.end(); entry != names.begin();) {
    const auto& [name, offsets] = *--entry;
    const int32_t index = variables.prototypes.Names().Find(name);
    if (index < 0) continue;
    if (!PatchAll(offsets, static_cast<uint32_t>(index))) return kBadVariableOffset;
    RTMOffsetList& resolved = variables.resolved_references;
    resolved.insert(resolved.end(), offsets.begin(), offsets.end());
    entry = names.erase(entry);
  }
  return zamErrSuccess;
}

// From the last name to the first, which decides the one reported when several are missing.
ZAMError ImageLinker::ResolveFunctions() {
  RTMReferenceMap& names = target_.function_references_;
  while (!names.empty()) {
    const auto entry = std::prev(names.end());
    const RTMImageFunction* function = target_.FindFunction(entry->first);
    if (!function) return MissingFunction(entry->first);
    if (!PatchAll(entry->second, function->start_address)) return kBadFunctionOffset;
    names.erase(entry);
  }
  return zamErrSuccess;
}

// The references are kept: the next unit may bring texts that move these.
ZAMError ImageLinker::ResolveConstantStrings() {
  for (uint32_t index = 0; index < target_.constants_.size(); ++index) {
    if (!PatchAll(target_.constants_[index]->references, index)) return kBadConstantOffset;
  }
  return zamErrSuccess;
}

// ---- Helpers ----

std::optional<uint32_t> ImageLinker::Relocate(uint32_t unit_offset) const {
  if (!HoldsWord(uint64_t{code_base_} + unit_offset)) return std::nullopt;
  return code_base_ + unit_offset;
}

bool ImageLinker::PatchAll(const RTMOffsetList& offsets, uint32_t word) {
  for (const uint32_t offset : offsets) {
    if (!HoldsWord(offset)) return false;
    target_.PatchWord(offset, word);
  }
  return true;
}

ZAMError ImageLinker::Message(std::initializer_list<std::u16string_view> parts) {
  std::u16string& text = target_.error_text_;
  text.clear();
  for (const std::u16string_view part : parts) text += part;
  return text.c_str();
}

}  // namespace pimora
