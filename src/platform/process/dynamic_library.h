// Shared objects loaded at run time: plug-ins, and the engine's own heavy back ends, which stay out
// of the process until something needs them.
#pragma once

#include <memory>
#include <string_view>

namespace pimora::platform {

class DynamicLibrary {
 public:
  // `path` is a file, or a bare name for the system to search for. Null on failure.
  static std::unique_ptr<DynamicLibrary> Open(std::u16string_view path);
  // What the running program itself exports.
  static std::unique_ptr<DynamicLibrary> OpenExecutable();

  // One of the engine's own modules: pimora_<name>.so beside the executable, or in the folder above
  // it for test programs. Loaded once and never unloaded; null when it cannot be.
  static const DynamicLibrary* LoadEngineModule(std::string_view name);

  // The entry of a module without which the engine cannot go on. When the module or the entry
  // cannot be found, writes which and that `lost` (what the module provides) cannot be used to the
  // debug output, and ends the process with a failure.
  template <typename Function>
  static Function* RequireEngineEntry(std::string_view name, const char* entry,
                                      std::u16string_view lost) {
    return reinterpret_cast<Function*>(RequireEngineSymbol(name, entry, lost));
  }

  ~DynamicLibrary();
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Null unless this very module exports the name.
  void* FindSymbol(const char* name) const;

  template <typename Function>
  Function* FindFunction(const char* name) const {
    return reinterpret_cast<Function*>(FindSymbol(name));
  }

 private:
  explicit DynamicLibrary(void* handle) : handle_(handle) {}
  static std::unique_ptr<DynamicLibrary> Load(const char* file);
  static void* RequireEngineSymbol(std::string_view name, const char* entry,
                                   std::u16string_view lost);

  void* const handle_;
};

}  // namespace pimora::platform
