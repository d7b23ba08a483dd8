/*
 * Turns a configuration document into the environment that a script starts in. Initialize defines
 * the base variables, clears the old lists and then applies the children of the `script` element
 * in document order. Paths pass through ExpandPath, so a variable counts only for the elements
 * after the one that defines it. The plug-in list can change later from other threads and is
 * guarded by the mutex, while variables, icons and cursors are read without it and must be settled
 * before the script starts.
 */
#include "script/vm/environment/environment.h"

#include "base/registry_key.h"
#include "base/xml/xml_stream.h"
#include "net/internet/internet_session.h"
#include "platform/files/folders.h"
#include "platform/files/path.h"
#include "platform/process/system_version.h"
#include "platform/text/cp932.h"
#include "script/vm/calls/modules.h"
#include "script/vm/environment/search_entry.h"

namespace pimora {
namespace {

using View = std::u16string_view;

constexpr std::pair<View, int32_t> kCooperationLevels[] = {
    {u"window", 0}, {u"normal", 1}, {u"fullscreen", 3}, {u"exclusive", 7}};

// Removes one separator at most. A lone separator becomes empty, so "$(CURRENT)\x" still starts at
// the root.
View WithoutFinalSeparator(View path) {
  if (!path.empty() && IsPathSeparator(path.back())) path.remove_suffix(1);
  return path;
}

// Compares the digits with the number's magnitude: "-5" against -5 compares 5 with 5. Text after
// the digits is ignored, and text without digits matches nothing, not even 0.
bool StatesNumber(View text, int32_t number) {
  EStreamWideString stream(text);
  const bool negative = stream.AcceptChar(u"+-") == u'-';
  const int start = stream.GetPosition();
  stream.SkipWhile(IsDecimalDigit<char16_t>);
  EStreamWideString digits(stream.GetTextSince(start));
  return !digits.IsEmpty() && digits.GetInteger64(10) == (negative ? -number : number);
}

// "6" or "6.1". A text of any other shape sets no condition.
bool IsRunningVersion(View version) {
  EWideString unused_message;
  UsageParts parts;
  if (version.empty() ||
      EStreamWideString(version).IsMatchUsage(u"(%s)[.(%s)]\\", unused_message, &parts).Failed()) {
    return true;
  }
  // "6" may yield a single part. The resize makes sure that there is a second, whose empty text
  // leaves the minor number open.
  parts.resize(2);
  return StatesNumber(parts[0], platform::kSystemVersion.major_number) &&
         (parts[1].IsEmpty() || StatesNumber(parts[1], platform::kSystemVersion.minor_number));
}

// A missing `platform` takes this system's own id as its default, and so passes.
bool AppliesToThisSystem(const EDescription& element) {
  const int32_t platform_id = platform::kSystemVersion.platform_id;
  return IsRunningVersion(element.GetAttrString(u"version")) &&
         element.GetAttrInteger(u"platform", platform_id) == platform_id;
}

// `key_path` starts with the name of a root.
std::u16string ReadRegistryText(View key_path, View value_name, View default_text) {
  const size_t separator = key_path.find(u'\\');
  const std::optional<RegistryRoot> root = FindRegistryRoot(key_path.substr(0, separator));
  ERegistryKey key;
  // The separator is tested before it is used: npos + 1 wraps to 0, and the whole text would be
  // taken for the key.
  if (separator == View::npos || !root ||
      key.OpenKey(*root, key_path.substr(separator + 1)).Failed()) {
    return std::u16string(default_text);
  }
  return key.GetStringValue(value_name, default_text);
}

}  // namespace

void DisplaySettings::ReadMode(const EDescription& element) {
  depth = element.GetAttrInteger(u"depth", depth);
  frequency = element.GetAttrInteger(u"frequency", frequency);
  // Only the exact text "true" allows it. Any other text forbids it, and a missing attribute keeps
  // the present value.
  allows_mode_change =
      element.GetAttrString(u"change_mode", allows_mode_change ? u"true" : u"false") == u"true";
}

RTMEnvironment::RTMEnvironment() = default;

RTMEnvironment::~RTMEnvironment() = default;

ZAMError RTMEnvironment::Initialize(ZAMFileObject* document, RTMContext* context) {
  variables_.clear();
  // Must come before the document is loaded, whose paths may name these variables. Reset leaves
  // them alone.
  SetBaseDirectory(platform::GetCurrentDirectory(), context);
  Reset();
  return document ? LoadConfiguration(*document) : zamErrSuccess;
}

void RTMEnvironment::Reset() {
  std::scoped_lock lock(mutex_);
  icon_files_.clear();
  cursor_files_.clear();
  search_list_.clear();
  plugins_.clear();
  internet_session_.reset();
  // The boot name and the permission to change modes survive; the other fields return to their
  // declared defaults, such as 640 by 480.
  display_ = {.boot_name = display_.boot_name, .allows_mode_change = display_.allows_mode_change};
}

void RTMEnvironment::SetBaseDirectory(View path, RTMContext* context) {
  using platform::StandardFolder;
  context_ = context;
  variables_[u"CURRENT"] = WithoutFinalSeparator(path);
  variables_[u"SYSTEM"] = platform::StandardFolderPath(StandardFolder::kEngineData);
  variables_[u"SYSDRV"].clear();  // There are no drives, so "$(SYSDRV)\x" starts at the root.
  const std::u16string data = platform::StandardFolderPath(StandardFolder::kApplicationData);
  // Left undefined when there is no such folder, since an empty value would turn "$(APPDATA)\x"
  // into a path from the root.
  if (!data.empty()) variables_[u"APPDATA"] = data;
}

ZAMError RTMEnvironment::LoadConfiguration(ZAMFileObject& document) {
  EXMLStreamWideString text;
  RETURN_IF_ERROR(text.LoadTextFile(document));
  ParseDescription(text).Ignore();  // What came before a syntax error still counts.

  const EDescription* script = GetElement(u"script");
  if (!script) return zamErrGeneral;
  script_path_ = script->GetAttrString(u"src").view();
  for (int index = 0; index < script->GetElementCount(); ++index) {
    ApplyElement(*script->GetElementAt(index));
  }
  return zamErrSuccess;
}

void RTMEnvironment::ApplyElement(const EDescription& element) {
  const View tag = element.GetTagName();
  const auto attribute = [&](View name) { return element.GetAttrString(name); };
  if (tag == u"save_dir") {
    // Several of these elements may stand side by side for different systems; the last one that
    // applies wins.
    if (!AppliesToThisSystem(element)) return;
    SetSaveDirectory(ExpandPath(attribute(u"path")), attribute(u"accept_other_dir") == u"true");
  } else if (tag == u"icon") {
    AddIcon(attribute(u"id"), ExpandPath(attribute(u"src")));
  } else if (tag == u"cursor") {
    AddCursor(attribute(u"id"), ExpandPath(attribute(u"src")));
  } else if (tag == u"file") {
    // Passed on unexpanded, as for archives and modules, because the method called expands it
    // itself. Icons and cursors are expanded here.
    AddSearchDirectory(attribute(u"path"));
  } else if (tag == u"archive") {
    AddArchive(attribute(u"path"), platform::EncodeCp932(attribute(u"key"))).Ignore();
  } else if (tag == u"display") {
    ApplyDisplay(element);
  } else if (tag == u"envvar") {
    ApplyVariable(element);
  } else if (tag == u"module") {
    LoadPlugin(attribute(u"file")).Ignore();
  }
}

void RTMEnvironment::ApplyDisplay(const EDescription& element) {
  const DisplaySettings defaults;
  display_.caption = element.GetAttrString(u"caption", u"ヴェンドラル").view();
  display_.boot_name = element.GetAttrString(u"boot_name", display_.caption).view();
  display_.width = element.GetAttrInteger(u"width", defaults.width);
  display_.height = element.GetAttrInteger(u"height", defaults.height);
  // ReadMode takes the present values as defaults, so these are put back first, lest an earlier
  // `display` element show through.
  display_.depth = defaults.depth;
  display_.frequency = defaults.frequency;
  display_.ReadMode(element);

  const EWideString level = element.GetAttrString(u"CooperationLevel", u"normal");
  // An unknown name leaves the level as it was.
  for (const auto& [name, value] : kCooperationLevels) {
    if (level == name) display_.cooperation_level = value;
  }
}

void RTMEnvironment::ApplyVariable(const EDescription& element) {
  // Without a readable registry key the variable is simply the text of `def`. An existing variable
  // of that name, even CURRENT, is replaced.
  variables_[std::u16string(element.GetAttrString(u"name"))] = ReadRegistryText(
      element.GetAttrString(u"reg"), element.GetAttrString(u"key"), element.GetAttrString(u"def"));
}

// Goes through the text once and does not look into inserted values again. With A defined as "x"
// and C undefined, "$(A)\b$(C)" first yields "x", then copies "\b$(C)" as it stands.
std::u16string RTMEnvironment::ExpandPath(View text) const {
  constexpr View kOpening = u"$(";
  std::u16string expanded;
  for (size_t start; (start = text.find(kOpening)) != View::npos;) {
    const size_t name_start = start + kOpening.size();
    // Without a closing parenthesis the name runs to the end of the text, and both ends are
    // clamped there.
    const size_t name_end = std::min(text.find(u')', name_start), text.size());
    const size_t end = std::min(name_end + 1, text.size());
    const auto variable = variables_.find(text.substr(name_start, name_end - name_start));
    if (variable == variables_.end()) {
      expanded += text.substr(0, end);
    } else {
      expanded.append(text.substr(0, start)).append(variable->second);
    }
    text.remove_prefix(end);
  }
  return expanded.append(text);
}

void RTMEnvironment::AddIcon(View name, View file) {
  if (file.empty()) return;
  // The first icon that loads becomes the application's, so the main one goes to the front.
  icon_files_.emplace(name == u"IDI_MAIN" ? icon_files_.begin() : icon_files_.end(), file);
}

// The first file given for a name stays; emplace ignores later ones.
void RTMEnvironment::AddCursor(View name, View file) { cursor_files_.emplace(name, file); }

std::optional<std::u16string> RTMEnvironment::FindCursor(View name) const {
  const auto found = cursor_files_.find(name);
  return found == cursor_files_.end() ? std::nullopt : std::optional(found->second);
}

ZAMError RTMEnvironment::LoadPlugin(View file, RTMContext* context) {
  std::u16string name = ExpandPath(file);
  // Held from the search to the insertion, so that two threads cannot both add the same plug-in.
  std::unique_lock lock(mutex_);
  for (const auto& plugin : plugins_) {
    if (EqualsNoCase(plugin->name, name)) return zamErrSuccess;
  }
  std::unique_ptr<platform::DynamicLibrary> library = platform::DynamicLibrary::Open(name);
  if (!library) return zamErrGeneral;
  const RTMPluginTable* table = GetPluginTable(*library);
  // The list owns each module through a pointer, so this reference stays good after the unlock
  // even if another thread makes the list grow.
  RTMPluginModule& plugin =
      *plugins_.emplace_back(new RTMPluginModule{std::move(name), std::move(library), table});
  lock.unlock();  // The plug-in may open files, or wait for a thread that does.

  if (!context) context = context_;
  if (context) InitializePlugin(plugin, *context);
  return zamErrSuccess;
}

std::vector<RTMPluginModule*> RTMEnvironment::GetPlugins() const {
  // The copy lets callers go through the plug-ins without the lock. Its pointers are good until
  // Reset.
  std::scoped_lock lock(mutex_);
  std::vector<RTMPluginModule*> plugins;
  for (const auto& plugin : plugins_) plugins.push_back(plugin.get());
  return plugins;
}

}  // namespace pimora
