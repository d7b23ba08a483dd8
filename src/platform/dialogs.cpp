/*
 * Passes questions to the installed provider, or does without one. A message box is logged, then
 * offered to the provider, and SafeAnswer() fills in when nothing comes back; a save dialog gives
 * nothing instead. The provider is borrowed and shared by all threads, so it must outlive any call
 * still using it.
 */
#include "platform/dialogs.h"

#include <atomic>

#include "platform/process/debug_output.h"
#include "platform/process/process.h"

namespace pimora::platform {
namespace {

std::atomic<DialogProvider*> installed_provider = nullptr;

// Callers keep this one result for both test and call, so a provider removed meanwhile cannot turn
// into null between them.
DialogProvider* UsableProvider() { return IsUnattended() ? nullptr : installed_provider.load(); }

void LogMessageBox(const MessageBoxRequest& request) {
  std::u16string text;
  if (!request.caption.empty()) text.append(request.caption).append(u": ");
  text.append(request.text);
  // Ends each entry with a line end without doubling one that is there.
  if (!text.ends_with(u'\n')) text += u'\n';
  WriteDebugOutput(text);
}

}  // namespace

DialogProvider* SetDialogProvider(DialogProvider* provider) {
  return installed_provider.exchange(provider);
}

bool IsUnattended() { return IsSwitchedOn("PIMORA_UNATTENDED"); }

bool MayShowDialogs() { return UsableProvider() != nullptr; }

MessageBoxAnswer SafeAnswer(MessageBoxButtons buttons) {
  switch (buttons) {
    case MessageBoxButtons::kOk:
      return MessageBoxAnswer::kOk;
    case MessageBoxButtons::kAbortRetryIgnore:
      return MessageBoxAnswer::kAbort;
    case MessageBoxButtons::kYesNo:
      return MessageBoxAnswer::kNo;
    // The remaining sets all have a Cancel button.
    default:
      return MessageBoxAnswer::kCancel;
  }
}

std::optional<MessageBoxAnswer> TryShowMessageBox(const MessageBoxRequest& request) {
  // Logged first, as the provider may block until someone answers.
  LogMessageBox(request);
  DialogProvider* provider = UsableProvider();
  return provider ? provider->ShowMessageBox(request) : std::nullopt;
}

MessageBoxAnswer ShowMessageBox(const MessageBoxRequest& request) {
  return TryShowMessageBox(request).value_or(SafeAnswer(request.buttons));
}

std::optional<std::u16string> AskSaveFileName(const SaveDialogRequest& request) {
  DialogProvider* provider = UsableProvider();
  return provider ? provider->AskSaveFileName(request) : std::nullopt;
}

}  // namespace pimora::platform
