/*
 * Keeps the single installation dialog and the mutex behind the boot name, and answers the
 * operators that a script may try on a Setup. Those are refused with a message, and a duplicate is
 * a fresh Setup that shares nothing.
 */
#include "host/system/setup/setup.h"

namespace pimora {

std::optional<platform::InstallChoices> RTMSetup::CreateInstallationDialog(
    const platform::InstallDialog::Options& options) {
  if (dialog_) return std::nullopt;
  dialog_ = std::make_unique<platform::InstallDialog>(options);
  return dialog_->WaitForChoices();
}

bool RTMSetup::BootCheck(std::u16string_view name, bool keep) {
  const bool taken = boot_mutex_.Create(true, std::u16string(u"PIMORA_").append(name)).Failed();
  // A name kept by an earlier call is let go here too.
  if (!keep) ReleaseBootCheck();
  return taken;
}

ValuePtr RTMSetup::Duplicate() { return std::make_unique<RTMSetup>(); }

ZAMError RTMSetup::Move(RTMValueContext&, ValuePtr&) {
  return u"定義されていない Setup 型への代入です";
}

ZAMError RTMSetup::UnaryOperate(RTMValueContext&, UnaryOperator) {
  return u"Setup 型の定義されていない単項演算子です";
}

ZAMError RTMSetup::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return u"Setup 型の定義されていない演算子です";
}

ZAMError RTMSetup::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"Setup 型の定義されていない比較演算子です";
}

}  // namespace pimora
