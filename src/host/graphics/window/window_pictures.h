// The icons and cursors that an environment lists, decoded for the desktop. The environment may be
// null, and a file that cannot be read counts as missing.
#pragma once

#include <optional>
#include <string_view>

#include "platform/desktop/cursor.h"

namespace pimora {

class RTMEnvironment;

std::optional<platform::Picture> LoadMainIcon(const RTMEnvironment* environment);
// Null when there is none.
platform::CursorHandle LoadNamedCursor(const RTMEnvironment* environment, std::u16string_view name);

}  // namespace pimora
