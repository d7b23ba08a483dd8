#include "app/application.h"

#include <atomic>

#include "app/application_compiler.h"
#include "app/resources.h"
#include "base/diagnostics/crash_log.h"
#include "base/io/raw_file.h"
#include "base/io/stream_buffer.h"
#include "host/graphics/devices.h"
#include "host/graphics/window/window.h"
#include "platform/dialogs.h"
#include "platform/files/folders.h"
#include "platform/files/path.h"
#include "platform/process/fault.h"
#include "platform/threads/thread.h"
#include "script/object/runtime/vendral_script.h"
#include "script/object/source_stream.h"

namespace pimora {
namespace {

constexpr uint32_t kCrashSuspendMilliseconds = 1000;
constexpr size_t kDumpPieceSize = 64 * 1024;

// The thread that runs the script's main loop, which a crash elsewhere asks to pause too.
std::atomic<uint32_t> main_loop_thread = 0;

EWideString ConfigurationPath() {
  const EWideString executable = platform::ExecutablePath();
  return executable.GetFileDirectory() + executable.GetFileTitle() + u".xml";
}

// Empty when the file is missing or unreadable, so that every default applies.
EDescription ReadConfiguration() {
  EDescription document;
  EStreamBuffer bytes;
  const auto file = OpenRawFile(ConfigurationPath(), kOpenForReading);
  if (file && bytes.ReadFromFile(*file).Succeeded()) document.ReadDescription(bytes).Ignore();
  return document;
}

// The dump reaches the file in pieces as it is made, so that a large one is never held whole, and
// a crash log that is still growing shows that its report is not stuck.
ZAMError WriteDump(RTMContext& context, ZAMFileObject& file) {
  EStreamBuffer dump;
  dump.SpillInto(&file, kDumpPieceSize);
  context.DumpContext(dump);
  if (dump.SpillFailed()) return zamErrGeneral;
  return dump.WriteToFile(file);
}

// The faulting thread may hold a lock that other threads wait for, or a thread may be in native
// code for as long as it likes, so the threads, the main one among them, get one second between
// them to pause. Those that have not are dumped as they run: a log that may be inconsistent is
// worth more than none.
void DumpContextToCrashLog(ZAMFileObject& log) {
  RTMContext* context = GetCurrentContext();
  if (!context) return;
  auto dump = [&] { WriteDump(*context, log).Ignore(); };
  context->RunWithThreadsHeldBriefly(
      kCrashSuspendMilliseconds, platform::CurrentThreadId() != main_loop_thread,
      [](void* closure) { (*static_cast<decltype(dump)*>(closure))(); }, &dump);
}

// Before any message box, which a full screen would hide.
void CloseMainWindow(RTMContext& context) {
  RTMWindow* const window = RTMWindow::FindMainWindow(context);
  if (!window) return;
  window->LockWindow().Ignore();
  window->DetachAllSprites();
  window->CloseDisplay();
}

}  // namespace

EPimoraApp::~EPimoraApp() {
  context_.Terminate(true);
  image_.Clear();
}

ZAMError EPimoraApp::Initialize(std::vector<std::u16string> arguments) {
  arguments_ = std::move(arguments);
  context_.SetEnvironment(&environment_);
  RETURN_IF_ERROR(LoadScript());
  if (!already_running_) ConfigureDevices();
  return zamErrSuccess;
}

ZAMError EPimoraApp::Run() {
  if (already_running_) return zamErrSuccess;
  SetCurrentContext(&context_);
  main_loop_thread = platform::CurrentThreadId();
  zamSetExceptionLogHook(DumpContextToCrashLog);

  ZAMError result = CallMain();
  if (result.Failed()) {
    AbandonPendingReplacements();  // What the script was writing over stays as it was.
    result = Fail(result.Text());
  }
  CloseMainWindow(context_);

  zamSetExceptionLogHook(nullptr);
  SetCurrentContext(nullptr);
  return result;
}

ZAMError EPimoraApp::SaveDumpFile(std::optional<std::u16string> path) {
  if (!path) {
    // The save folder, since the engine's own may not take new files.
    const std::u16string save_directory = environment_.GetSaveDirectory();
    path = platform::AskSaveFileName({.title = u"ダンプファイル保存",
                                      .filter_name = u"ダンプファイル (*.txt)",
                                      .filter_pattern = u"*.txt",
                                      .default_extension = u"txt",
                                      .initial_folder = save_directory});
  }
  if (!path) return zamErrSuccess;
  const auto file = OpenRawFile(*path, kOpenForWriting);
  if (!file) return u"ファイルを開けませんでした。";

  context_.SuspendThreads();
  const ZAMError result = WriteDump(context_, *file);
  context_.ResumeThreads();
  RETURN_IF_ERROR(result);
  return SuccessIf(file->Close());
}

EPimoraApp::StartFile EPimoraApp::TakeStartFile() {
  if (arguments_.empty()) return {ConfigurationPath(), ConfigurationPath()};
  StartFile start = {arguments_.front(), platform::GetFullPath(arguments_.front())};
  arguments_.erase(arguments_.begin());
  return start;
}

ZAMError EPimoraApp::LoadScript() {
  const std::unique_ptr<ZAMFileObject> packed_document = LoadResourceFile("IDR_PIMORA");
  const StartFile start = packed_document ? StartFile() : TakeStartFile();

  const std::u16string directory = platform::ExecutableDirectory();
  platform::SetCurrentDirectory(directory);
  environment_.SetBaseDirectory(directory, &context_);

  if (packed_document) return LoadEnvironment(*packed_document);
  if (!EqualsNoCase(start.name.GetFileExtensionPart(), u"xml")) return CompileScriptFile(start);

  const auto document = OpenRawFile(start.path, kOpenForReading);
  if (!document) return u"設定ファイルが見つかりません。";
  environment_.SetBaseDirectory(start.path.GetFileDirectory(), &context_);
  return LoadEnvironment(*document);
}

ZAMError EPimoraApp::LoadEnvironment(ZAMFileObject& document) {
  if (environment_.LoadConfiguration(document).Failed()) {
    return u"設定ファイルの読み込みに失敗しました。";
  }

  std::unique_ptr<ZAMFileObject> script = LoadResourceFile("IDR_SCRIPT");
  if (!script) script = environment_.OpenFile(environment_.GetScriptPath(), kOpenForReading);
  if (!script) return u"スクリプトファイルが見つかりません。";
  if (image_.ReadImage(*script).Failed()) return u"スクリプトファイルの読み込みに失敗しました。";

  already_running_ = IsAnotherInstanceRunning();
  return zamErrSuccess;
}

ZAMError EPimoraApp::CompileScriptFile(const StartFile& start) {
  const auto file = OpenRawFile(start.path, kOpenForReading);
  if (!file) return Fail(start.name + u" を開けませんでした。");

  RETURN_IF_ERROR(environment_.Initialize(nullptr, &context_));
  environment_.SetSaveDirectory(start.path.GetFileDirectory(), false);
  environment_.AddSearchDirectory(start.path.GetFileDirectory());

  if (image_.ReadImage(*file).Succeeded()) return zamErrSuccess;
  file->Seek(0);
  RETURN_IF_ERROR(CompileSourceFile(*file, start));
  RETURN_IF_ERROR(image_.ResolveReferences());
  if (image_.GetUnresolvedCount() == 0) return zamErrSuccess;
  return Fail(image_.GetUnresolvedName(0) + u" は未解決です。");
}

ZAMError EPimoraApp::CompileSourceFile(ZAMFileObject& file, const StartFile& start) {
  RTMSourceStream source;
  RETURN_IF_ERROR(source.LoadTextFile(file));

  EPimoraCompiler compiler(start.path.GetFileDirectory());
  RETURN_IF_ERROR(compiler.Initialize(image_, start.name));
  ZAMError error = compiler.CompileSource(source, start.name);
  if (error.Succeeded()) error = compiler.FinishCompile();
  if (error.Failed()) return Fail(error.Text());

  if (compiler.GetErrorCount() == 0) return zamErrSuccess;
  return Fail(u"コンパイル中に " + EWideString(compiler.GetErrorCount()) +
              u" 個のエラーが発生しました。");
}

// A machine on which the lock cannot be made still runs the game.
bool EPimoraApp::IsAnotherInstanceRunning() {
  return instance_mutex_.Create(true, u"PIMORA_" + environment_.Display().boot_name) ==
         zamErrPending;
}

void EPimoraApp::ConfigureDevices() {
  EDescription document = ReadConfiguration();
  const EDescription& config = *document.FindOrCreateElement(u"config");
  if (const EDescription* display = config.GetElement(u"display")) {
    environment_.Display().ReadMode(*display);
  }
  SetDeviceSettings(DeviceSettings::Read(config));
}

ZAMError EPimoraApp::CallMain() {
  RETURN_IF_ERROR(context_.LoadImage(image_, true));
  const RTMImageFunction* main_function = image_.FindFunction(u"main");
  if (!main_function) return zamErrSuccess;

  auto texts = std::make_unique<RTMArray>();
  for (const std::u16string& argument : arguments_) {
    texts->Elements().Push(std::make_unique<RTMString>(argument));
  }
  ValueList arguments;
  arguments.Push(std::move(texts));
  return context_.CallFunction(main_function->start_address, arguments);
}

ZAMError EPimoraApp::Fail(std::u16string_view message) {
  error_text_ = std::u16string(message);
  return error_text_.c_str();
}

}  // namespace pimora
