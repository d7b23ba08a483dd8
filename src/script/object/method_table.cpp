#include "script/object/method_table.h"

namespace pimora {

MethodTable::MethodTable(std::initializer_list<MethodEntry> methods, Errors errors)
    : entries_(methods), errors_(errors), beyond_end_(errors.bad_index) {
  for (const MethodEntry& method : methods) own_names_.Add(method.name);
}

MethodTable::MethodTable(std::initializer_list<MethodEntry> methods, Errors errors,
                         const MethodTable& base, MethodOrder order)
    : MethodTable(methods, errors) {
  base_ = &base;
  if (errors_.unknown_name.Succeeded()) errors_.unknown_name = base.errors_.unknown_name;
  if (errors_.bad_index.Succeeded()) errors_.bad_index = base.errors_.bad_index;

  // An index beyond the end is refused by whichever class has the last methods.
  if (order == MethodOrder::kBaseFirst) {
    first_own_index_ = base.Count();
    beyond_end_ = errors_.bad_index;
    entries_.insert(entries_.begin(), base.entries_.begin(), base.entries_.end());
  } else {
    first_base_index_ = Count();
    beyond_end_ = base.beyond_end_;
    entries_.insert(entries_.end(), base.entries_.begin(), base.entries_.end());
  }
}

ZAMError MethodTable::Find(int32_t& index, std::u16string_view name) const {
  index = own_names_.Find(name);
  if (index != RTMStrTagArray::kNotFound) {
    index += first_own_index_;
    return zamErrSuccess;
  }
  if (!base_ || base_->Find(index, name).Failed()) return errors_.unknown_name;
  index += first_base_index_;
  return zamErrSuccess;
}

ZAMError MethodTable::Call(RTMObject& self, RTMValueContext& context, int32_t index,
                           ValueList& arguments) const {
  const MethodEntry* method = At(index);
  if (!method) return index < 0 ? errors_.bad_index : beyond_end_;
  return method->Call(self, context, arguments);
}

}  // namespace pimora
