// The file is a list of keys, each followed by its values. Names are UTF-8, and any byte that would
// be awkward is written as %XX:
//
//   [HKEY_CURRENT_USER\Software\Game]
//   Title=Example%00
//   Volume=d%00%00%00
#include "platform/files/registry_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/files/folders.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

constexpr char kSeparator = '\\';

// Orders names by their bytes with a-z folded to A-Z, so "Game" and "GAME" are one map entry.
// Bytes compare as unsigned, which puts those of non-ASCII characters after all of ASCII.
struct IgnoringCase {
  static int Fold(unsigned char byte) {
    return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
  }

  bool operator()(const std::string& left, const std::string& right) const {
    return std::ranges::lexicographical_compare(left, right, {}, Fold, Fold);
  }
};

using Values = std::map<std::string, std::string, IgnoringCase>;
using Keys = std::map<std::string, Values, IgnoringCase>;

// Keeps each entry on one line that Load() can split: a raw "=" in a name would end it early,
// brackets could make a value look like a key, and "%" starts an escape. A line feed, byte 10,
// becomes "%0A" (10 / 16 = 0, 10 % 16 = 10).
std::string Escape(std::string_view bytes) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  constexpr std::string_view kMarks = "%=[]";
  std::string text;
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte < ' ' || byte > '~' || kMarks.find(character) != std::string_view::npos) {
      text += {'%', kHexDigits[byte / 16], kHexDigits[byte % 16]};
    } else {
      text += character;
    }
  }
  return text;
}

std::string Unescape(std::string_view text) {
  std::string bytes;
  while (!text.empty()) {
    unsigned char byte = 0;
    // Both digits must parse, or the "%" is taken literally and the scan moves on by one: "%41"
    // gives "A", while "%4z" stays as it is.
    const bool escaped =
        text.size() >= 3 && text[0] == '%' &&
        std::from_chars(text.data() + 1, text.data() + 3, byte, 16).ptr == text.data() + 3;
    bytes += escaped ? static_cast<char>(byte) : text[0];
    text.remove_prefix(escaped ? 3 : 1);
  }
  return bytes;
}

// Without doubled or trailing separators.
std::string KeyName(std::u16string_view key) {
  std::string name;
  for (const char character : ToUtf8(key)) {
    // "A\\\\B\\" in source, that is A, two separators, B and one more, comes out as A, one
    // separator and B. One pop_back() is enough below because runs have already shrunk to one.
    if (character != kSeparator || !name.ends_with(kSeparator)) name += character;
  }
  if (name.ends_with(kSeparator)) name.pop_back();
  return name;
}

// A missing file is an empty registry. An unreadable one is not, lest a change wipe it out.
std::optional<Keys> Load() {
  const std::string path = ToUtf8(RegistryFilePath());
  std::ifstream file(path, std::ios::binary);
  if (!file) return errno == ENOENT ? std::optional(Keys()) : std::nullopt;

  Keys keys;
  // Points into `keys`, whose entries stay in place as others are added. While it is null, before
  // the first key line, value lines are skipped.
  Values* values = nullptr;
  for (std::string line; std::getline(file, line);) {
    const std::string_view text = line;
    if (text.starts_with('[') && text.ends_with(']')) {
      // A key listed twice gathers its values in one entry, and a value listed twice keeps the
      // later bytes.
      values = &keys[Unescape(text.substr(1, text.size() - 2))];
    } else if (const size_t equals = text.find('='); values && equals != std::string_view::npos) {
      (*values)[Unescape(text.substr(0, equals))] = Unescape(text.substr(equals + 1));
    }
  }
  // Reaching the end of the file also stops the loop, but only a read error sets bad(). Half a
  // registry must not pass for a whole one, since Update() would store it.
  if (file.bad()) return std::nullopt;
  return keys;
}

bool Store(const Keys& keys, const std::string& path) {
  std::string text;
  for (const auto& [key, values] : keys) {
    text += '[' + Escape(key) + "]\n";
    for (const auto& [name, bytes] : values) text += Escape(name) + '=' + Escape(bytes) + '\n';
  }
  // The name is fixed, so two writers at once would spoil each other's draft; the lock in Update()
  // keeps them apart.
  const std::string draft = path + ".new";
  const int file = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (file < 0) return false;
  // The draft must be on disk before it takes the old file's name, or a crash could leave an
  // incomplete registry. A short write counts as a failure.
  const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
                       fsync(file) == 0;
  // close() comes first so that the descriptor is released even when writing failed.
  if (close(file) == 0 && written && std::rename(draft.c_str(), path.c_str()) == 0) return true;
  unlink(draft.c_str());
  return false;
}

// Stores what `change` makes of the keys, unless it gives false. The folder serves as the lock.
template <typename Change>
bool Update(Change change) {
  const std::filesystem::path path = ToUtf8(RegistryFilePath());
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  // The folder is locked rather than the file because each rename puts a new file in place, and a
  // lock on the old one would no longer keep anyone out. Without a settings folder the path is
  // empty and this open fails.
  const int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;

  // Loading happens under the lock, so a change that another process has just stored is not lost.
  // Plain readers take no lock: the rename shows them either the old file or the new one.
  std::optional<Keys> keys = flock(folder, LOCK_EX) == 0 ? Load() : std::nullopt;
  const bool stored = keys && change(*keys) && Store(*keys, path);
  flock(folder, LOCK_UN);
  close(folder);
  return stored;
}

// The pointer leads into `keys` and is good only as long as that map and the entry live.
Values* FindKey(Keys& keys, std::u16string_view key) {
  const auto found = keys.find(KeyName(key));
  return found == keys.end() ? nullptr : &found->second;
}

}  // namespace

std::u16string RegistryFilePath() {
  const std::u16string folder = StandardFolderPath(StandardFolder::kEngineSettings);
  return folder.empty() ? folder : folder + u"/registry";
}

bool RegistryKeyExists(std::u16string_view key) {
  std::optional<Keys> keys = Load();
  return keys && FindKey(*keys, key);
}

bool CreateRegistryKey(std::u16string_view key) {
  return Update([name = KeyName(key)](Keys& keys) {
    // For A\B this adds "A" at end 1 and "A\B" at end 3. Starting at 1 avoids an empty key for a
    // leading separator, and try_emplace leaves the values of existing keys alone.
    for (size_t end = 1; end <= name.size(); ++end) {
      if (end == name.size() || name[end] == kSeparator) keys.try_emplace(name.substr(0, end));
    }
    return !name.empty();
  });
}

bool DeleteRegistryKey(std::u16string_view key) {
  return Update([name = KeyName(key)](Keys& keys) {
    // Sub-keys sort between the name with a separator and the name with the character after that.
    const bool has_sub_keys =
        keys.lower_bound(name + kSeparator) != keys.lower_bound(name + char{kSeparator + 1});
    // With A\B present the two bounds for "A" differ, as the first stops at A\B and the second
    // goes past it; without sub-keys they meet.
    return !has_sub_keys && keys.erase(name) != 0;
  });
}

std::optional<std::string> ReadRegistryValue(std::u16string_view key, std::u16string_view name) {
  std::optional<Keys> keys = Load();
  const Values* values = keys ? FindKey(*keys, key) : nullptr;
  if (!values) return std::nullopt;
  const auto found = values->find(ToUtf8(name));
  // The bytes are copied out, as `keys` ends with this call.
  return found == values->end() ? std::nullopt : std::optional(found->second);
}

bool WriteRegistryValue(std::u16string_view key, std::u16string_view name, std::string_view bytes) {
  return Update([&](Keys& keys) {
    Values* values = FindKey(keys, key);
    // Value names skip KeyName(), so separators in them are kept. Overwriting keeps the spelling
    // of the name already stored.
    if (values) (*values)[ToUtf8(name)] = bytes;
    return values != nullptr;
  });
}

bool DeleteRegistryValue(std::u16string_view key, std::u16string_view name) {
  return Update([&](Keys& keys) {
    Values* values = FindKey(keys, key);
    return values && values->erase(ToUtf8(name)) != 0;
  });
}

}  // namespace pimora::platform
