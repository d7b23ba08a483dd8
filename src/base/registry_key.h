// One open key of the per-user registry, with typed access to its values. A value is only bytes, so
// any getter reads any value whose size suits it; otherwise it gives the default. Texts are stored
// as UTF-8 with a final NUL. An object belongs to one caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/object.h"

namespace pimora {

enum class RegistryRoot {
  kClassesRoot,
  kCurrentUser,
  kLocalMachine,
  kUsers,
  kPerformanceData,
  kCurrentConfig,
  kDynamicData,
};

// From a name such as "HKEY_CURRENT_USER", ignoring case.
std::optional<RegistryRoot> FindRegistryRoot(std::u16string_view name);

enum class RegistryAccess { kRead, kWrite, kAll };

class ERegistryKey : public ZAMObject {
  ZAM_CLASS(ERegistryKey, ZAMObject);

  // Both first close the key that was open. `path` has "\" between its parts.
  ZAMError CreateKey(RegistryRoot root, std::u16string_view path,
                     RegistryAccess access = RegistryAccess::kAll);
  ZAMError OpenKey(RegistryRoot root, std::u16string_view path,
                   RegistryAccess access = RegistryAccess::kAll);
  void CloseKey() { is_open_ = false; }
  bool IsOpen() const { return is_open_; }

  // Fails for a root, and for a key that has sub-keys.
  static ZAMError DeleteKey(RegistryRoot root, std::u16string_view path);
  ZAMError DeleteValue(std::u16string_view name);

  ZAMError SetBinaryValue(std::u16string_view name, const void* data, size_t size);
  ZAMError SetDWordValue(std::u16string_view name, uint32_t value);
  ZAMError SetQWordValue(std::u16string_view name, uint64_t value);
  ZAMError SetRealValue(std::u16string_view name, double value);
  ZAMError SetStringValue(std::u16string_view name, std::u16string_view text);

  // The number of bytes read; 0 when the value is missing or does not fit.
  size_t GetBinaryValue(std::u16string_view name, void* buffer, size_t size) const;
  uint32_t GetDWordValue(std::u16string_view name, uint32_t default_value = 0) const;
  uint64_t GetQWordValue(std::u16string_view name, uint64_t default_value = 0) const;
  double GetRealValue(std::u16string_view name, double default_value = 0) const;
  std::u16string GetStringValue(std::u16string_view name,
                                std::u16string_view default_text = {}) const;

 private:
  bool CanWrite() const { return is_open_ && access_ != RegistryAccess::kRead; }
  std::optional<std::string> Read(std::u16string_view name) const;
  template <typename Number>
  Number ReadNumber(std::u16string_view name, Number default_value) const;

  std::u16string key_;
  RegistryAccess access_ = RegistryAccess::kAll;
  bool is_open_ = false;
};

}  // namespace pimora
