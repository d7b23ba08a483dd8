// One run of the engine: finds the script, loads or compiles it, and calls its `main`.
//
// The script comes from the first of these that applies:
//   1. an environment document packed into the executable, which then takes no argument for itself;
//   2. the first argument: an environment document (".xml"), or else an image or a source;
//   3. the configuration file beside the executable, as the environment document.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/thread/sync_object.h"
#include "script/vm/context.h"
#include "script/vm/environment/environment.h"
#include "script/vm/image/execution_image.h"

namespace pimora {

class EPimoraApp : public ZAMObject {
  ZAM_CLASS(EPimoraApp, ZAMObject);

  ~EPimoraApp() override;

  // Messages from these last until the next call.
  ZAMError Initialize(std::vector<std::u16string> arguments);

  // Does nothing when another instance of the same game is running.
  ZAMError Run();

  // Writes the state of the script as text. Without a path it asks the user, who may decline.
  ZAMError SaveDumpFile(std::optional<std::u16string> path);

 private:
  // A file named on the command line.
  struct StartFile {
    EWideString name;  // As given, for messages.
    EWideString path;  // Absolute, since the current directory changes.
  };

  StartFile TakeStartFile();
  ZAMError LoadScript();
  ZAMError LoadEnvironment(ZAMFileObject& document);
  ZAMError CompileScriptFile(const StartFile& start);
  ZAMError CompileSourceFile(ZAMFileObject& file, const StartFile& start);
  bool IsAnotherInstanceRunning();
  void ConfigureDevices();
  ZAMError CallMain();

  // Keeps a message whose owner is about to go.
  ZAMError Fail(std::u16string_view message);

  ZAMMutexObject instance_mutex_;
  bool already_running_ = false;
  RTMEnvironment environment_;
  RTMExecutionImage image_;
  RTMContext context_;
  std::vector<std::u16string> arguments_;
  std::u16string error_text_;
};

}  // namespace pimora
