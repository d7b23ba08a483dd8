#include "script/vm/image/execution_image.h"

#include <iterator>
#include <utility>

namespace pimora {
namespace {

void ClearVariables(RTMImageVariables& variables) {
  variables.live.RemoveAll();
  variables.prototypes.RemoveAll();
  variables.resolved_references.clear();
  variables.unresolved_references.clear();
}

}  // namespace

RTMExecutionImage::RTMExecutionImage() = default;

RTMExecutionImage::~RTMExecutionImage() { Clear(); }

void RTMExecutionImage::Clear() {
  // Variables go first: they may be instances of the classes.
  ClearVariables(globals_);
  ClearVariables(data_);
  constants_.clear();

  functions_.clear();
  function_references_.clear();

  classes_.clear();
  class_indices_.clear();
  replaced_classes_.clear();
  class_references_.clear();

  initializers_.clear();
  second_addresses_.clear();

  code_.clear();
  committed_size_ = 0;
  last_opcode_position_ = 0;
  last_opcode_ = kOpcodeCount;
  header_ = {};
}

const RTMImageFunction* RTMExecutionImage::FindFunction(std::u16string_view name) const {
  const auto found = functions_.find(name);
  return found == functions_.end() ? nullptr : &found->second;
}

ZAMError RTMExecutionImage::AddFunction(std::u16string_view name, uint32_t start_address,
                                        uint32_t flags) {
  const RTMImageFunction function{.flags = flags, .start_address = start_address};
  if (!functions_.emplace(name, function).second) {
    return u"既に定義されている関数を追加しようとしました。";
  }
  return zamErrSuccess;
}

ZAMError RTMExecutionImage::SetFunctionEnd(std::u16string_view name, uint32_t end_address) {
  const auto found = functions_.find(name);
  if (found == functions_.end()) return u"未定義関数の終了アドレスを設定しようとしています。";
  found->second.code_size = end_address - found->second.start_address;
  return zamErrSuccess;
}

RTMObject* RTMExecutionImage::FindGlobal(std::u16string_view name) {
  RTMObject* global = globals_.live.FindVariable(name);
  return global ? global : data_.live.FindVariable(name);
}

// 64-bit FNV-1a, over the code and then over each name with its length in front of it.
uint64_t RTMExecutionImage::ComputeDigest() const {
  constexpr uint64_t kOffsetBasis = 14695981039346656037ULL;
  constexpr uint64_t kPrime = 1099511628211ULL;
  uint64_t digest = kOffsetBasis;
  const auto add = [&](uint64_t unit) { digest = (digest ^ unit) * kPrime; };
  for (const uint8_t byte : GetCode()) add(byte);
  const RTMStrTagArray& names = globals_.prototypes.Names();
  for (size_t position = 0; position < names.size(); ++position) {
    const std::u16string_view name = names.At(position).View();
    add(name.size());
    for (const char16_t unit : name) add(unit);
  }
  return digest;
}

int32_t RTMExecutionImage::FindClassIndex(std::u16string_view full_name) const {
  const auto found = class_indices_.find(full_name);
  return found == class_indices_.end() ? -1 : static_cast<int32_t>(found->second);
}

RTMClassInfo* RTMExecutionImage::FindClass(std::u16string_view full_name) const {
  return GetClass(static_cast<uint32_t>(FindClassIndex(full_name)));
}

uint32_t RTMExecutionImage::AddClass(std::unique_ptr<RTMClassInfo> class_info) {
  const auto [entry, is_new] =
      class_indices_.emplace(class_info->GetFullName(), static_cast<uint32_t>(classes_.size()));
  const uint32_t index = entry->second;
  if (is_new) {
    classes_.push_back(std::move(class_info));
  } else {
    replaced_classes_.push_back(std::exchange(classes_[index], std::move(class_info)));
  }
  return index;
}

uint32_t RTMExecutionImage::ImportClass(const RTMClassInfo& foreign) {
  // The copy is entered before its references are followed, which ends any cycle among them.
  const uint32_t index = AddClass(std::make_unique<RTMClassInfo>(foreign));
  classes_[index]->RebindClasses([this](RTMClassInfo* other) { return FindOrImportClass(other); });
  return index;
}

RTMClassInfo* RTMExecutionImage::FindOrImportClass(const RTMClassInfo* foreign) {
  if (!foreign) return nullptr;
  RTMClassInfo* own = FindClass(foreign->GetFullName());
  return own ? own : GetClass(ImportClass(*foreign));
}

size_t RTMExecutionImage::GetUnresolvedCount() const {
  return globals_.unresolved_references.size() + data_.unresolved_references.size() +
         function_references_.size();
}

std::u16string RTMExecutionImage::GetUnresolvedName(size_t index) const {
  for (const RTMReferenceMap* names :
       {&globals_.unresolved_references, &data_.unresolved_references, &function_references_}) {
    if (index < names->size()) return std::next(names->begin(), ptrdiff_t(index))->first;
    index -= names->size();
  }
  return {};
}

void RTMExecutionImage::ClearResolvedReferenceLists() {
  globals_.resolved_references.clear();
  data_.resolved_references.clear();
  class_references_.clear();
}

}  // namespace pimora
