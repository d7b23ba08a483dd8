// UTF-16 is the engine's text and UTF-8 the operating system's; these two calls are the border.
// Neither fails: an unpaired surrogate or a malformed byte becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace pimora::platform {

std::string ToUtf8(std::u16string_view text);
// Writes at most 3 * text.size() bytes, and gives their number. Allocates nothing.
size_t ToUtf8(std::u16string_view text, char* out);
std::u16string FromUtf8(std::string_view text);

}  // namespace pimora::platform
