/*
 * Runs one application object from start to exit code. A failure in Initialize or Run is shown in
 * a message box, and only a failed run goes on to a state dump.
 */
#include "app/application.h"
#include "app/runtime.h"
#include "platform/dialogs.h"
#include "platform/process/executable.h"
#include "platform/sanitizer_settings.h"

namespace pimora {
namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;

void ShowError(std::u16string heading, ZAMError error) {
  platform::ShowMessageBox({.text = heading.append(zamGetErrorMessage(error)),
                            .caption = u"ヴェンドラルスクリプト",
                            .icon = platform::MessageBoxIcon::kError});
}

int RunApplication(std::vector<std::u16string> arguments) {
  // Declared before the application so that it is destroyed after it.
  const EngineRuntime runtime;
  EPimoraApp application;
  if (const ZAMError error = application.Initialize(std::move(arguments)); error.Failed()) {
    ShowError(u"初期化中にエラーが発生しました。\n\n", error);
    return kExitFailure;
  }
  if (const ZAMError error = application.Run(); error.Failed()) {
    ShowError(u"スクリプト実行中にエラーが発生しました。\n\n", error);
    // The application must still be alive here. A failed dump changes nothing, as the exit code
    // already reports failure.
    application.SaveDumpFile(std::nullopt).Ignore();
    return kExitFailure;
  }
  return kExitSuccess;
}

}  // namespace
}  // namespace pimora

int main(int argument_count, char** arguments) {
  return pimora::RunApplication(pimora::platform::StartProcess(argument_count, arguments));
}
