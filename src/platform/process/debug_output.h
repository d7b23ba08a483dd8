// The channel for whoever is debugging: standard error, in UTF-8, unbuffered and with nothing
// added.
#pragma once

#include <string_view>

namespace pimora::platform {

void WriteDebugOutput(std::u16string_view text);
void WriteDebugOutputUtf8(std::string_view text);

}  // namespace pimora::platform
