// Scripts can nest values without limit, and the machine stack is finite. Operations that recurse
// into containers count their depth here. Those that can fail give up at the limit; ending a value
// cannot fail, so below a certain depth it goes on as a loop.
#pragma once

#include "script/object/object.h"

namespace pimora {

// One level of a recursive copy, assignment, save, load or dump on this thread.
class NestingLevel {
 public:
  static constexpr int kLimit = 5000;
  static constexpr const char16_t* kTooDeep = u"オブジェクトの入れ子が深すぎます。";

  NestingLevel() { ++depth_; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;
  ~NestingLevel() { --depth_; }

  bool TooDeep() const { return depth_ > kLimit; }

 private:
  static inline thread_local int depth_ = 0;
};

// False for the values at which every recursion ends.
inline bool CanHoldValues(const RTMObject& value) { return value.Type() <= TypeCode::kHash; }

// Ends a value that may hold others: releases it if there is a context, else deletes it.
void DisposeValue(ValuePtr value, RTMValueContext* context = nullptr);

// Whether `value` lies somewhere inside `container`, and so would die with it.
bool Contains(const RTMObject& container, const RTMObject& value);

}  // namespace pimora
