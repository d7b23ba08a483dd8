#include "platform/path.h"

#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <filesystem>

#include "platform/unicode.h"

namespace pimora::platform {
namespace {

namespace fs = std::filesystem;

char16_t FoldCase(char16_t character) {
  if (character < 0x80)
    return character >= u'a' && character <= u'z' ? character - 0x20 : character;
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  return unicode ? static_cast<char16_t>(towupper_l(character, unicode)) : character;
}

bool Exists(const fs::path& path) { return access(path.c_str(), F_OK) == 0; }

// Of several matches the first in byte order, so that the choice is the same on every run.
std::optional<fs::path> FindIgnoringCase(const fs::path& directory, const fs::path& name) {
  const std::u16string wanted = FromUtf8(name.native());
  std::optional<fs::path> match;
  std::error_code error;
  fs::directory_iterator entry(directory.empty() ? "." : directory, error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
    const fs::path candidate = entry->path().filename();
    if (!NamesEqualIgnoringCase(FromUtf8(candidate.native()), wanted)) continue;
    if (!match || candidate < *match) match = candidate;
  }
  return match;
}

bool MatchesExactly(std::u16string_view name, std::u16string_view pattern) {
  constexpr size_t kNone = std::u16string_view::npos;
  size_t in_name = 0;
  size_t in_pattern = 0;
  size_t after_star = kNone;
  size_t star_end = 0;
  while (in_name < name.size()) {
    const char16_t wanted = in_pattern < pattern.size() ? pattern[in_pattern] : u'\0';
    if (wanted == u'*') {
      after_star = ++in_pattern;
      star_end = in_name;
    } else if (wanted == u'?' || FoldCase(wanted) == FoldCase(name[in_name])) {
      ++in_pattern;
      ++in_name;
    } else if (after_star != kNone) {
      in_pattern = after_star;
      in_name = ++star_end;
    } else {
      return false;
    }
  }
  return pattern.find_first_not_of(u'*', in_pattern) == kNone;
}

}  // namespace

std::optional<std::string> ToNativePath(std::u16string_view path) {
  const bool names_drive = path.size() >= 2 && path[1] == u':';
  if (path.empty() || names_drive || path.find(u'\0') != path.npos) return std::nullopt;

  std::string native = ToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  if (Exists(native)) return native;

  fs::path resolved;
  for (const fs::path& component : fs::path(native)) {
    resolved /= Exists(resolved / component)
                    ? component
                    : FindIgnoringCase(resolved, component).value_or(component);
  }
  return resolved.native();
}

std::u16string GetFullPath(std::u16string_view path) {
  const std::optional<std::string> native = ToNativePath(path);
  if (!native) return {};
  std::error_code error;
  return FromUtf8(fs::absolute(*native, error).lexically_normal().native());
}

bool NamesEqualIgnoringCase(std::u16string_view left, std::u16string_view right) {
  return std::ranges::equal(left, right, {}, FoldCase, FoldCase);
}

bool MatchesWildcard(std::u16string_view name, std::u16string_view pattern) {
  if (MatchesExactly(name, pattern)) return true;
  return pattern.ends_with(u".*") && MatchesExactly(name, pattern.substr(0, pattern.size() - 2));
}

std::u16string GetCurrentDirectory() {
  std::error_code error;
  return FromUtf8(fs::current_path(error).native());
}

bool SetCurrentDirectory(std::u16string_view path) {
  const std::optional<std::string> native = ToNativePath(path);
  return native && chdir(native->c_str()) == 0;
}

}  // namespace pimora::platform
