// The registry: named values under a tree of keys, kept in one text file among the user's settings.
//
// A key is named by its whole path, with "\" between the parts; a key's ancestors exist with it.
// Key and value names ignore ASCII case and are only ever data. Values are bytes. Every call reads
// the file afresh and every change replaces it atomically under a lock, so processes can share it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pimora::platform {

std::u16string RegistryFilePath();

bool RegistryKeyExists(std::u16string_view key);
// Also true when it was already there.
bool CreateRegistryKey(std::u16string_view key);
// Takes the values with it. Fails for a missing key and for one that has sub-keys.
bool DeleteRegistryKey(std::u16string_view key);

// These fail when the key is missing.
std::optional<std::string> ReadRegistryValue(std::u16string_view key, std::u16string_view name);
bool WriteRegistryValue(std::u16string_view key, std::u16string_view name, std::string_view bytes);
bool DeleteRegistryValue(std::u16string_view key, std::u16string_view name);

}  // namespace pimora::platform
