// Where host classes get the files that scripts name.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "base/io/file_object.h"
#include "script/object/method_call.h"

namespace pimora {

class RTMEnvironment;

// Through the context's search list and save directory, or from the disk without a context. Null on
// failure.
std::unique_ptr<ZAMFileObject> OpenFileStream(std::u16string_view name, RTMValueContext* context,
                                              ZAMFileOpenFlags mode = kOpenForReading);

// The same for a whole file, which replaces the one of that name only once all of it is written.
bool WriteFileStream(std::u16string_view name, RTMValueContext* context,
                     std::span<const uint8_t> bytes);

// What a script's File reads from. Null for a closed File and for any other value.
ZAMFileObject* StreamOfFileValue(RTMObject* value);

// The whole of a method whose first argument is a file's name or an open File, and whose result is
// the code of the loader that fits.
template <class ByName, class FromStream>
ZAMError LoadFromArgument(MethodCall& call, ByName by_name, FromStream from_stream) {
  if (ZAMFileObject* stream = StreamOfFileValue(call.Value(1))) {
    return call.Return(from_stream(*stream).Code());
  }
  std::u16string name;
  RETURN_IF_ERROR(call.Read(1, name));
  return call.Return(by_name(name).Code());
}

// Null without a context, and for a context without one.
RTMEnvironment* EnvironmentOf(RTMValueContext* context);

}  // namespace pimora
