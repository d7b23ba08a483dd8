/*
 * Turns a target and its arguments into an argument list, then starts it or stores it in a desktop
 * entry. Launch() and WriteShortcut() both go through CommandFor(), so they choose between program
 * and opener by the same test. A shortcut keeps the choice made from what was on disk when it was
 * written.
 */
#include "platform/process/launcher.h"

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/path.h"
#include "platform/process/process.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

using View = std::u16string_view;

constexpr char16_t kDocumentOpener[] = u"xdg-open";

// A scheme of one letter is a drive.
bool IsUrl(View target) {
  constexpr View kLetters = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The first character that cannot belong to a scheme has to be the colon: "mailto:x" stops at 6
  // and passes, "c:/x" stops at 1 and does not.
  const size_t colon = target.find_first_not_of(std::u16string(kLetters) + u"0123456789+-.");
  return colon != View::npos && colon > 1 && target[colon] == u':' &&
         kLetters.find(target.front()) != View::npos;
}

// The opener gets only absolute paths and URLs, so it cannot mistake one for an option.
std::vector<std::u16string> CommandFor(View target, View arguments) {
  const std::optional<FileStatus> status = GetFileStatus(target);
  // The file status comes first, so an existing file named "ab:c" is treated as a file.
  if (!status && IsUrl(target)) return {kDocumentOpener, std::u16string(target)};
  if (status && (status->is_directory || !status->is_executable)) {
    return {kDocumentOpener, GetFullPath(target)};
  }
  // A missing bare name such as "tool" stays as it is for the PATH search; "bin/tool" is made
  // absolute.
  const bool sought_in_path = !status && target.find_first_of(u"\\/") == View::npos;
  std::vector<std::u16string> command = SplitCommandLine(arguments);
  command.insert(command.begin(), sought_in_path ? std::u16string(target) : GetFullPath(target));
  return command;
}

// A desktop entry has two levels of quoting: that of an argument, inside that of any value.
std::u16string QuoteArgument(View argument) {
  std::u16string quoted = u"\"";
  for (const char16_t character : argument) {
    // The text a$b becomes "a\$b" here and "a\\$b" in the file, after AppendLine() has doubled the
    // backslash. Percent signs are doubled because Exec reads a single one as the start of a field
    // code.
    if (View(u"\"`$\\").find(character) != View::npos) quoted += u'\\';
    if (character == u'%') quoted += u'%';
    quoted += character;
  }
  return quoted + u'"';
}

void AppendLine(std::u16string& entry, View key, View value) {
  // The two tables match by index: a line feed, at 1, becomes a backslash and an n, so a value
  // cannot spill into a line of its own. Other control characters are dropped.
  constexpr View kSpecial = u"\\\n\r\t";
  constexpr View kEscaped = u"\\nrt";
  entry.append(key).append(u"=");
  for (const char16_t character : value) {
    if (const size_t index = kSpecial.find(character); index != View::npos) {
      entry += {u'\\', kEscaped[index]};
    } else if (character >= u' ') {
      entry += character;
    }
  }
  entry += u'\n';
}

}  // namespace

bool Launch(View target, View arguments) {
  return Process::Start({.arguments = CommandFor(target, arguments)}) != nullptr;
}

bool WriteShortcut(View path, const Shortcut& shortcut) {
  const std::vector<std::u16string> command = CommandFor(shortcut.target, shortcut.arguments);
  if (command.front().empty()) return false;
  std::u16string command_line;
  for (const std::u16string& argument : command) {
    command_line += (command_line.empty() ? u"" : u" ") + QuoteArgument(argument);
  }

  std::u16string entry = u"[Desktop Entry]\nType=Application\n";
  AppendLine(entry, u"Name", shortcut.name);
  AppendLine(entry, u"Exec", command_line);
  // Without a separator, npos + 1 wraps to 0 and the folder is empty, so no Path is written. The
  // folder of a URL still has its scheme and is skipped too.
  const View folder = shortcut.target.substr(0, shortcut.target.find_last_of(u"\\/") + 1);
  if (!folder.empty() && !IsUrl(folder)) AppendLine(entry, u"Path", GetFullPath(folder));

  const std::string bytes = ToUtf8(entry);
  File file = File::Open(path, {.write = true, .replace = true});
  if (!file.IsOpen() || file.Write(bytes.data(), bytes.size()) != bytes.size()) return false;
  file.MakeExecutable();  // Desktops trust no other.
  return file.Close();
}

}  // namespace pimora::platform
