#include "platform/process/dynamic_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "platform/files/folders.h"
#include "platform/files/path.h"
#include "platform/process/debug_output.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

constexpr int kExitFailure = 1;

// Beside the executable, or in the folder above it in a build tree. Only a build tree is searched
// upwards; elsewhere the folder above may be anybody's.
std::filesystem::path EngineModulePath(std::string_view name) {
  const std::string file_name = "pimora_" + std::string(name) + ".so";
  const std::filesystem::path folder = ToUtf8(ExecutableDirectory());
  std::error_code error;
  if (!exists(folder / file_name, error) && exists(folder / "../CMakeCache.txt", error)) {
    return folder.parent_path() / file_name;
  }
  return folder / file_name;
}

}  // namespace

std::unique_ptr<DynamicLibrary> DynamicLibrary::Load(const char* file) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  return std::unique_ptr<DynamicLibrary>(handle ? new DynamicLibrary(handle) : nullptr);
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::Open(std::u16string_view path) {
  const std::string file = ToNativePath(path).value_or("");
  if (file.empty()) return nullptr;
  // The loader itself never looks for a bare name in the current directory.
  std::error_code error;
  const bool present = std::filesystem::is_regular_file(file, error);
  return Load(present ? std::filesystem::absolute(file, error).c_str() : file.c_str());
}

std::unique_ptr<DynamicLibrary> DynamicLibrary::OpenExecutable() { return Load(nullptr); }

const DynamicLibrary* DynamicLibrary::LoadEngineModule(std::string_view name) {
  static std::mutex mutex;
  // Never destroyed: a module's threads may still be running when the process exits.
  static auto& modules = *new std::map<std::string, std::unique_ptr<DynamicLibrary>>;

  const std::scoped_lock lock(mutex);
  const auto [entry, first_use] = modules.try_emplace(std::string(name));
  if (first_use) {
    entry->second = Load(EngineModulePath(name).c_str());
    if (!entry->second) WriteDebugOutputUtf8(std::string(dlerror()) + '\n');
  }
  return entry->second.get();
}

void* DynamicLibrary::RequireEngineSymbol(std::string_view name, const char* entry,
                                          std::u16string_view lost) {
  const DynamicLibrary* module = LoadEngineModule(name);
  if (void* symbol = module ? module->FindSymbol(entry) : nullptr) return symbol;
  // A module that is there may still lack a library that it needs, which the loader has named.
  std::error_code error;
  const bool present = exists(EngineModulePath(name), error);
  WriteDebugOutput(
      u"pimora_" + FromUtf8(name) + u".so を読み込めないため、" + std::u16string(lost) +
      u"を使えません。" +
      (present ? u"それが必要とするライブラリーがインストールされているか確かめてください。\n"
               : u"実行ファイルと同じフォルダーに置いてください。\n"));
  std::fflush(nullptr);
  std::_Exit(kExitFailure);
}

DynamicLibrary::~DynamicLibrary() { dlclose(handle_); }

// dlsym also searches the module's dependencies, through which a script could reach the C library.
void* DynamicLibrary::FindSymbol(const char* name) const {
  void* symbol = dlsym(handle_, name);
  void* module = nullptr;
  void* defining_module = nullptr;
  Dl_info unused;
  const bool located = symbol && dlinfo(handle_, RTLD_DI_LINKMAP, &module) == 0 &&
                       dladdr1(symbol, &unused, &defining_module, RTLD_DL_LINKMAP) != 0;
  return located && defining_module == module ? symbol : nullptr;
}

}  // namespace pimora::platform
