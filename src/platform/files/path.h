// The one place where the engine's paths become the system's.
//
// An engine path is UTF-16 and may use either separator; a leading separator makes it absolute.
// Games are written as if case did not matter, so each component is tried exactly and then ignoring
// case. A component that matches nothing is kept as written, which lets new files be named.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pimora::platform {

inline bool IsPathSeparator(char16_t character) { return character == u'/' || character == u'\\'; }

// Nothing for an empty path, one with a NUL in it, and one that names a drive.
std::optional<std::string> ToNativePath(std::u16string_view path);

// The absolute form, with "/" separators and without "." and "..", of the file that the system
// would open: ".." after a link leaves the folder that the link leads to. The file need not exist.
// Empty when ToNativePath() refuses the path.
std::u16string GetFullPath(std::u16string_view path);

bool NamesEqualIgnoringCase(std::u16string_view left, std::u16string_view right);

// "*" and "?" ignoring case. As players expect, "*.*" also matches names without a dot.
bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern);

std::u16string GetCurrentDirectory();
bool SetCurrentDirectory(std::u16string_view path);

}  // namespace pimora::platform
