#include "platform/files/path.h"

#include <dirent.h>
#include <locale.h>
#include <unistd.h>
#include <wctype.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "platform/text/unicode.h"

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

// The first `count` components as one path.
fs::path Join(std::span<const fs::path> components, size_t count) {
  fs::path joined;
  for (const fs::path& component : components.first(count)) joined /= component;
  return joined;
}

bool IsAscii(std::string_view name) {
  return std::ranges::all_of(name,
                             [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

bool AsciiNamesEqualIgnoringCase(std::string_view left, std::string_view right) {
  const auto fold = [](char byte) { return FoldCase(static_cast<char16_t>(byte)); };
  return std::ranges::equal(left, right, {}, fold, fold);
}

struct FolderCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};

// Of several matches the first in byte order, so that the choice is the same on every run. A folder
// may be listed once for every file that is written into it, so names that are both plain ASCII are
// compared without converting them.
std::optional<fs::path> FindIgnoringCase(const fs::path& directory, const fs::path& name) {
  const std::string& wanted = name.native();
  const bool wanted_is_ascii = IsAscii(wanted);
  const std::u16string wide_wanted = FromUtf8(wanted);
  const std::unique_ptr<DIR, FolderCloser> listing(
      opendir(directory.empty() ? "." : directory.c_str()));
  if (!listing) return std::nullopt;

  std::optional<std::string> match;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    const bool equal = wanted_is_ascii && IsAscii(candidate)
                           ? AsciiNamesEqualIgnoringCase(candidate, wanted)
                           : NamesEqualIgnoringCase(FromUtf8(candidate), wide_wanted);
    if (equal && (!match || candidate < *match)) match = candidate;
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

// Without "." and "..", where ".." leaves the folder that the system would leave: after a link,
// the parent of the folder that the link leads to, which is not the folder that holds the link.
fs::path Normalise(const fs::path& absolute) {
  fs::path normal;
  for (const fs::path& component : absolute) {
    if (component == "..") {
      std::error_code error;
      if (fs::is_symlink(normal, error)) {
        fs::path target = fs::canonical(normal, error);
        if (!error) normal = std::move(target);
      }
      normal = normal.parent_path();
    } else if (!component.empty() && component != ".") {
      normal /= component;
    }
  }
  // As a folder, as it was named.
  const fs::path last = absolute.filename();
  if (last.empty() || last == "." || last == "..") normal /= "";
  return normal;
}

}  // namespace

std::optional<std::string> ToNativePath(std::u16string_view path) {
  const bool names_drive = path.size() >= 2 && path[1] == u':';
  if (path.empty() || names_drive || path.find(u'\0') != path.npos) return std::nullopt;

  std::string native = ToUtf8(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  if (Exists(native)) return native;

  // Most often only the last component is new, so the search starts at the longest beginning that
  // exists as written, and the components before it are taken as they are.
  const fs::path whole(native);
  const std::vector<fs::path> components(whole.begin(), whole.end());
  size_t first_missing = components.size() - 1;
  while (first_missing > 0 && !Exists(Join(components, first_missing))) --first_missing;

  fs::path resolved = Join(components, first_missing);
  for (size_t index = first_missing; index < components.size(); ++index) {
    const fs::path& component = components[index];
    const bool known_missing = index == first_missing;
    resolved /= !known_missing && Exists(resolved / component)
                    ? component
                    : FindIgnoringCase(resolved, component).value_or(component);
  }
  return resolved.native();
}

std::u16string GetFullPath(std::u16string_view path) {
  const std::optional<std::string> native = ToNativePath(path);
  if (!native) return {};
  std::error_code error;
  return FromUtf8(Normalise(fs::absolute(*native, error)).native());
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
