// Makes values, drives them the way the machine would, and describes them as short texts.
#pragma once

#include <string>
#include <vector>

#include "script/object/method_table.h"
#include "script/object/values/hash.h"
#include "support/printers.h"

namespace pimora::test {

class TableContext : public RTMValueContext {
 public:
  RTMGlobal* GetGlobalTable() override { return &globals; }
  RTMGlobal* GetDataTable() override { return &data; }

  RTMGlobal globals;
  RTMGlobal data;
};

// A host object that logs "~" and its name when it is released, as a script destructor could.
class Witness : public RTMGlobal {
 public:
  Witness(std::string name, std::string& log) : name_(std::move(name)), log_(log) {}
  void ReleaseContents(RTMValueContext& context) override {
    log_ += "~" + name_;
    RTMGlobal::ReleaseContents(context);
  }

 private:
  std::string name_;
  std::string& log_;
};

inline auto Int(int64_t value, uint64_t mask = kInt64Mask) {
  return std::make_unique<RTMInteger>(value, mask);
}
inline auto Real(double value) { return std::make_unique<RTMReal>(value); }
inline auto Text(std::u16string_view text) { return std::make_unique<RTMString>(text); }
inline auto Ref(RTMObject* referent = nullptr, ObjectWindow window = {}) {
  return std::make_unique<RTMReference>(referent, window);
}

template <typename... Values>
auto List(Values... values) {
  auto array = std::make_unique<RTMArray>();
  (array->Elements().Push(std::move(values)), ...);
  return array;
}

// 5, 2.5, 'text', [1 _ 3], {a=1 b=_}, &5 for a Reference and ^5 for one that owns its value.
std::string Show(const RTMObject* value);
std::string Show(ZAMError error);

class ValueTest : public ::testing::Test {
 protected:
  // Calls a method through a Reference, and shows the result or the error.
  template <typename... Values>
  std::string Call(RTMObject& receiver, std::u16string_view name, Values... values) {
    const auto arguments = List(Ref(&receiver), std::move(values)...);
    return CallOnFirst(arguments->Elements(), name);
  }

  // Both check that the source is consumed exactly when the operation succeeds.
  ZAMError Assign(RTMObject& destination, ValuePtr source);
  ZAMError Operate(RTMObject& destination, BinaryOperator op, ValuePtr source);

  // A Reference to `container[tag]`, pending if there is no such value yet.
  std::unique_ptr<RTMReference> Element(RTMObject& container, std::u16string_view tag);

  std::string Dump(RTMObject& value);

  std::string log_;
  TableContext context_;

 private:
  std::string CallOnFirst(ValueList& arguments, std::u16string_view name);
};

}  // namespace pimora::test
