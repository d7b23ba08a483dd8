#include "base/registry_key.h"

#include <iterator>

#include "base/text/characters.h"
#include "platform/files/registry_file.h"
#include "platform/text/unicode.h"

namespace pimora {
namespace {

// In the order of RegistryRoot.
constexpr std::u16string_view kRootNames[] = {
    u"HKEY_CLASSES_ROOT",     u"HKEY_CURRENT_USER",   u"HKEY_LOCAL_MACHINE", u"HKEY_USERS",
    u"HKEY_PERFORMANCE_DATA", u"HKEY_CURRENT_CONFIG", u"HKEY_DYN_DATA",
};

std::u16string FullName(RegistryRoot root, std::u16string_view path) {
  return std::u16string(kRootNames[static_cast<size_t>(root)]).append(u"\\").append(path);
}

bool NamesRoot(std::u16string_view path) {
  return path.find_first_not_of(u'\\') == std::u16string_view::npos;
}

}  // namespace

std::optional<RegistryRoot> FindRegistryRoot(std::u16string_view name) {
  for (size_t index = 0; index < std::size(kRootNames); ++index) {
    if (EqualsNoCase(name, kRootNames[index])) return static_cast<RegistryRoot>(index);
  }
  return std::nullopt;
}

ZAMError ERegistryKey::CreateKey(RegistryRoot root, std::u16string_view path,
                                 RegistryAccess access) {
  if (OpenKey(root, path, access).Failed()) is_open_ = platform::CreateRegistryKey(key_);
  return SuccessIf(is_open_);
}

ZAMError ERegistryKey::OpenKey(RegistryRoot root, std::u16string_view path, RegistryAccess access) {
  key_ = FullName(root, path);
  access_ = access;
  is_open_ = platform::RegistryKeyExists(key_);
  return SuccessIf(is_open_);
}

ZAMError ERegistryKey::DeleteKey(RegistryRoot root, std::u16string_view path) {
  return SuccessIf(!NamesRoot(path) && platform::DeleteRegistryKey(FullName(root, path)));
}

ZAMError ERegistryKey::DeleteValue(std::u16string_view name) {
  return SuccessIf(CanWrite() && platform::DeleteRegistryValue(key_, name));
}

ZAMError ERegistryKey::SetBinaryValue(std::u16string_view name, const void* data, size_t size) {
  const std::string_view bytes(static_cast<const char*>(data), size);
  return SuccessIf(CanWrite() && platform::WriteRegistryValue(key_, name, bytes));
}

ZAMError ERegistryKey::SetDWordValue(std::u16string_view name, uint32_t value) {
  return SetBinaryValue(name, &value, sizeof value);
}

ZAMError ERegistryKey::SetQWordValue(std::u16string_view name, uint64_t value) {
  return SetBinaryValue(name, &value, sizeof value);
}

ZAMError ERegistryKey::SetRealValue(std::u16string_view name, double value) {
  return SetBinaryValue(name, &value, sizeof value);
}

ZAMError ERegistryKey::SetStringValue(std::u16string_view name, std::u16string_view text) {
  const std::string bytes = platform::ToUtf8(text);
  return SetBinaryValue(name, bytes.c_str(), bytes.size() + 1);
}

std::optional<std::string> ERegistryKey::Read(std::u16string_view name) const {
  if (!is_open_ || access_ == RegistryAccess::kWrite) return std::nullopt;
  return platform::ReadRegistryValue(key_, name);
}

size_t ERegistryKey::GetBinaryValue(std::u16string_view name, void* buffer, size_t size) const {
  const std::optional<std::string> bytes = Read(name);
  return bytes && bytes->size() <= size ? bytes->copy(static_cast<char*>(buffer), size) : 0;
}

template <typename Number>
Number ERegistryKey::ReadNumber(std::u16string_view name, Number default_value) const {
  Number value{};
  return GetBinaryValue(name, &value, sizeof value) == sizeof value ? value : default_value;
}

uint32_t ERegistryKey::GetDWordValue(std::u16string_view name, uint32_t default_value) const {
  return ReadNumber(name, default_value);
}

uint64_t ERegistryKey::GetQWordValue(std::u16string_view name, uint64_t default_value) const {
  return ReadNumber(name, default_value);
}

double ERegistryKey::GetRealValue(std::u16string_view name, double default_value) const {
  return ReadNumber(name, default_value);
}

std::u16string ERegistryKey::GetStringValue(std::u16string_view name,
                                            std::u16string_view default_text) const {
  const std::optional<std::string> bytes = Read(name);
  if (!bytes) return std::u16string(default_text);
  return platform::FromUtf8(bytes->substr(0, bytes->find('\0')));
}

}  // namespace pimora
