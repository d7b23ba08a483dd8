// The script's Setup: everything that an installer or an uninstaller needs.
//
// The object only holds the parts together. Installer copies, Installation remembers and removes,
// and setup_methods.cpp binds them, the registry, the dialogs and the machine's facts to the
// script. None of it is copied or saved. A Setup belongs to one script thread at a time.
#pragma once

#include <memory>

#include "base/thread/process.h"
#include "host/system/setup/installer.h"
#include "platform/desktop/dialogs/install_dialog.h"
#include "script/object/object.h"

namespace pimora {

class RTMSetup final : public RTMObject {
  ZAM_CLASS(RTMSetup, RTMObject);

  static constexpr std::u16string_view kTypeName = u"Setup";

  Installation& GetInstallation() { return installation_; }
  Installer& GetInstaller() { return installer_; }
  // The last program that the script started.
  ZAMProcess& GetProcess() { return process_; }

  // Waits for the user. Nothing when there is a dialog already, when none can be shown, and when it
  // was cancelled. In each case there is one afterwards, until it is closed.
  std::optional<platform::InstallChoices> CreateInstallationDialog(
      const platform::InstallDialog::Options& options);
  void CloseInstallationDialog() { dialog_.reset(); }
  platform::InstallDialog* GetDialog() const { return dialog_.get(); }

  // Whether somebody else holds the name, as a running game holds its boot name. With `keep`, this
  // object holds it from now on.
  bool BootCheck(std::u16string_view name, bool keep);
  void ReleaseBootCheck() { boot_mutex_.Close(); }

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject&, RTMValueContext&) override { return zamErrSuccess; }
  ZAMError Load(ZAMFileObject&, RTMValueContext&) override { return zamErrSuccess; }

 private:
  ZAMProcess process_;
  ZAMMutexObject boot_mutex_;
  std::unique_ptr<platform::InstallDialog> dialog_;
  Installation installation_;
  Installer installer_{installation_};
};

}  // namespace pimora
