#include "script/vm/image/execution_image.h"

#include <iterator>
#include <utility>

namespace pimora {
namespace {

// 64-bit FNV-1a.
class Digest {
 public:
  void Add(uint64_t unit) { value_ = (value_ ^ unit) * kPrime; }
  // With its length in front, so that names that follow each other are told apart.
  void Add(std::u16string_view text) {
    Add(uint64_t{text.size()});
    for (const char16_t unit : text) Add(uint64_t{unit});
  }
  uint64_t Value() const { return value_; }

 private:
  static constexpr uint64_t kOffsetBasis = 14695981039346656037ULL;
  static constexpr uint64_t kPrime = 1099511628211ULL;
  uint64_t value_ = kOffsetBasis;
};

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

// Saves that are kept record this value, so it must stay as it is.
uint64_t RTMExecutionImage::ComputeDigest() const {
  Digest digest;
  for (const uint8_t byte : GetCode()) digest.Add(uint64_t{byte});
  const RTMStrTagArray& names = globals_.prototypes.Names();
  for (size_t position = 0; position < names.size(); ++position) {
    digest.Add(names.At(position).View());
  }
  return digest.Value();
}

// Types are taken as a script writes them, so the value depends on nothing of one run.
uint64_t RTMExecutionImage::ComputeClassDigest() const {
  Digest digest;
  for (const std::unique_ptr<RTMClassInfo>& class_info : classes_) {
    digest.Add(class_info->GetFullName());
    const RTMTypeList members = class_info->GetMembers();
    digest.Add(uint64_t{members.size()});
    for (size_t slot = 0; slot < members.size(); ++slot) {
      digest.Add(class_info->GetMemberName(slot));
      digest.Add(members[slot].FormatTypeName());
    }
  }
  return digest.Value();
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
