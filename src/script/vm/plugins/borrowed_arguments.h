// A plug-in's array of handles as an argument list. The objects stay the plug-in's.
#pragma once

#include "script/object/value_list.h"
#include "script/vm/plugins/handles.h"

namespace pimora {

class BorrowedArguments {
 public:
  BorrowedArguments(RTM_OBJECT* const* handles, int32_t count) {
    for (int32_t index = 0; index < count; ++index) list_.Push(TakeOver(handles[index]));
  }
  ~BorrowedArguments() {
    while (!list_.empty()) static_cast<void>(list_.Pop().release());
  }

  ValueList& List() { return list_; }

 private:
  ValueList list_;
};

}  // namespace pimora
