#include "host/system/setup/uninstall_entry.h"

#include "script/object/types/structure.h"

namespace pimora {
namespace {

using View = std::u16string_view;

constexpr RegistryRoot kRoot = RegistryRoot::kLocalMachine;
constexpr View kListPath = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

constexpr struct {
  View member;
  View value;
} kInfoFields[] = {
    {u"strDisplayName", u"DisplayName"},          {u"strDisplayIcon", u"DisplayIcon"},
    {u"strUninstallCmdLine", u"UninstallString"}, {u"strUninstallPath", u"UninstallPath"},
    {u"strInstallLocation", u"InstallLocation"},  {u"strPublisher", u"Publisher"},
    {u"strVersionMajor", u"VersionMajor"},        {u"strVersionMinor", u"VersionMinor"},
};

std::optional<std::u16string> KeyPath(View key_name) {
  if (key_name.find_first_not_of(u'\\') == View::npos) return std::nullopt;
  return std::u16string(kListPath).append(key_name);
}

}  // namespace

ERegistryKey OpenUninstallKey(View key_name) {
  ERegistryKey key;
  if (const auto path = KeyPath(key_name)) key.OpenKey(kRoot, *path).Ignore();
  return key;
}

ZAMError RegisterUninstall(View key_name, const RTMStructure& info) {
  const auto path = KeyPath(key_name);
  if (!path) return zamErrGeneral;
  ERegistryKey key;
  RETURN_IF_ERROR(key.CreateKey(kRoot, *path));
  for (const auto& [member, value] : kInfoFields) {
    const std::u16string text = info.GetMemberString(member);
    if (!text.empty()) RETURN_IF_ERROR(key.SetStringValue(value, text));
  }
  return zamErrSuccess;
}

ZAMError GetUninstallInfo(View key_name, RTMStructure& info) {
  const ERegistryKey key = OpenUninstallKey(key_name);
  if (!key.IsOpen()) return zamErrGeneral;
  for (const auto& [member, value] : kInfoFields) {
    info.SetMemberString(member, key.GetStringValue(value));
  }
  return zamErrSuccess;
}

ZAMError UnRegisterUninstall(View key_name) {
  const auto path = KeyPath(key_name);
  return path ? ERegistryKey::DeleteKey(kRoot, *path) : zamErrGeneral;
}

}  // namespace pimora
