#include "script/object/method_call.h"

namespace pimora {

ZAMError MethodCall::Read(size_t index, std::u16string& text) const {
  std::u16string_view view = text;
  RETURN_IF_ERROR(Read(index, view));
  text = view;
  return zamErrSuccess;
}

}  // namespace pimora
