// Where host classes get the files that scripts name.
#pragma once

#include <memory>
#include <string_view>

#include "base/io/file_object.h"

namespace pimora {

class RTMEnvironment;
class RTMObject;
class RTMValueContext;

// Through the context's search list and save directory, or from the disk without a context. Null on
// failure.
std::unique_ptr<ZAMFileObject> OpenFileStream(std::u16string_view name, RTMValueContext* context,
                                              ZAMFileOpenFlags mode = kOpenForReading);

// What a script's File reads from. Null for a closed File and for any other value.
ZAMFileObject* StreamOfFileValue(RTMObject* value);

// Null without a context, and for a context without one.
RTMEnvironment* EnvironmentOf(RTMValueContext* context);

}  // namespace pimora
