// A context's life: binding an image, getting it ready to run, and ending.
#include "script/vm/context.h"

#include <map>

#include "base/io/raw_file.h"
#include "platform/files/files.h"
#include "platform/threads/clock.h"
#include "script/vm/calls/modules.h"
#include "script/vm/environment/environment.h"
#include "script/vm/image/execution_image.h"
#include "script/vm/interpreter/fast/fast_loop.h"
#include "script/vm/messages.h"
#include "script/vm/plugins/service_table.h"
#include "script/vm/script_thread.h"

namespace pimora {

RTMContext::RTMContext() : threads_(std::make_shared<ScriptThreadList>()) {
  threads_->SetHome(this);
}

RTMContext::~RTMContext() {
  result_.reset();
  Terminate(false);
  threads_->ForgetParent(*this);
}

// ---- Binding.

void RTMContext::Bind(RTMExecutionImage* image) {
  Terminate(false);
  result_.reset();
  destructor_context_.reset();
  constant_names_.clear();
  fast_loop_.reset();
  image_ = image;
  code_ = image ? image->GetCode() : std::span<const uint8_t>();
  last_tick_ = platform::TickCount();
}

void RTMContext::BindAsChildOf(const RTMContext& parent) {
  environment_ = parent.environment_;
  threads_ = parent.threads_;
  Bind(parent.image_);
}

ZAMError RTMContext::LoadImage(RTMExecutionImage& image, bool run) {
  Bind(&image);
  if (!run) return zamErrSuccess;

  InitializePlugins(*this);
  PrepareDestructors(image);
  RETURN_IF_ERROR(InitializeClasses(image));
  RETURN_IF_ERROR(BuildLiveTable(image.GetData().live, image.GetData().prototypes, true));
  RETURN_IF_ERROR(BuildLiveTable(image.GetGlobals().live, image.GetGlobals().prototypes, false));
  return RunInitializers();
}

void RTMContext::PrepareDestructors(RTMExecutionImage& image) {
  for (uint32_t index = 0; index < image.GetClassCount(); ++index) {
    image.GetClass(index)->BuildDestructorList();
  }
}

ZAMError RTMContext::InitializeClasses(RTMExecutionImage& image) {
  for (uint32_t index = 0; index < image.GetClassCount(); ++index) {
    RETURN_IF_ERROR(BindNativeFunctions(*image.GetClass(index)));
  }
  return zamErrSuccess;
}

// Only an object knows its method indexes, so a sample of each host class is made and asked.
ZAMError RTMContext::BindNativeFunctions(RTMClassInfo& class_info) {
  std::map<std::u16string, ValuePtr> samples;
  const auto make_sample = [&](const std::u16string& name) -> ZAMError {
    ValuePtr& sample = samples[name];
    if (!sample) sample = CreateObject(TypeCode::kObject, name);
    return sample ? zamErrSuccess : ComposeError(name + u" クラス情報を初期化できませんでした。");
  };

  const std::u16string& class_name = class_info.GetFullName();
  if (class_info.IsNative()) RETURN_IF_ERROR(make_sample(class_name));

  for (size_t index = 0; index < class_info.GetFunctionCount(); ++index) {
    RTMFunctionInfo* function = class_info.GetFunction(index);
    if (!function) return ComposeError(class_name + u" 関数を初期化できませんでした。");
    if (!function->HasFlag(kFunctionNative)) continue;

    const std::u16string& host_name = class_info.IsNative() ? class_name : function->owner;
    RETURN_IF_ERROR(make_sample(host_name));
    int32_t method = 0;
    if (samples[host_name]->FindMemberFunction(*this, method, function->GetName()).Failed()) {
      return ComposeError(function->GetName() + u" 関数が見つかりませんでした。");
    }
    function->entry = {.kind = FunctionKind::kIndexed, .target = method};
  }
  return zamErrSuccess;
}

ZAMError RTMContext::BuildLiveTable(RTMGlobal& live, RTMGlobal& prototypes,
                                    bool holds_constant_tables) {
  live.RemoveAll();
  for (int32_t index = 0; index < prototypes.GetLength(); ++index) {
    RTMObject* prototype = prototypes.Elements()[static_cast<size_t>(index)];
    ValuePtr value;
    if (holds_constant_tables && CastTo<RTMGlobal>(prototype)) {
      value = prototype->Duplicate();
    } else {
      RETURN_IF_ERROR(CreateFromPrototype(value, prototype));
    }
    if (auto* reference = As<RTMReference>(value.get())) reference->SetVariable(true);
    live.AddVariable(prototypes.GetTagName(index), std::move(value));
  }
  return zamErrSuccess;
}

ZAMError RTMContext::RunInitializers() {
  for (const uint32_t address : image_->GetInitializers()) {
    RETURN_IF_ERROR(CallFunction(address, {}));
    if (GetState() != RunState::kStopped) break;
  }
  return zamErrSuccess;
}

// ---- Ending.

void RTMContext::Terminate(bool full) {
  if (full) JoinThreads();

  GetStack().RemoveAll();
  ReleaseContainersUsed();
  PendingArguments().Clear();
  escaping_exception_.reset();
  abort_message_.clear();
  program_counter_ = 0;
  wait_deadline_.reset();
  SetState(RunState::kStopped);
  if (!full) return;

  // Any of these may be a plug-in's object, which has to go before its plug-in does.
  result_.reset();
  if (image_) {
    GetGlobalTable()->DetachReferrers(*this);
    GetDataTable()->DetachReferrers(*this);
    GetGlobalTable()->RemoveAll();
    GetDataTable()->RemoveAll();
  }
  destructor_context_.reset();
  ResetInterrupt();
  UninitializePlugins(*this);
}

// ---- What the image and the environment provide.

RTMGlobal* RTMContext::GetGlobalTable() { return image_ ? &image_->GetGlobals().live : nullptr; }

RTMGlobal* RTMContext::GetDataTable() { return image_ ? &image_->GetData().live : nullptr; }

std::optional<uint32_t> RTMContext::FindFunction(std::u16string_view name) {
  const RTMImageFunction* function = image_ ? image_->FindFunction(name) : nullptr;
  return function ? std::optional(function->start_address) : std::nullopt;
}

RTMValueContext& RTMContext::GetDestructorContext() {
  if (runs_destructors_) return *this;
  if (!destructor_context_) {
    destructor_context_ = std::make_unique<RTMContext>();
    destructor_context_->BindAsChildOf(*this);
    destructor_context_->runs_destructors_ = true;
  }
  return *destructor_context_;
}

std::unique_ptr<ZAMFileObject> RTMContext::OpenFile(std::u16string_view name,
                                                    ZAMFileOpenFlags mode) {
  return environment_ ? environment_->OpenFile(name, mode) : OpenRawFile(name, mode);
}

bool RTMContext::WriteWholeFile(std::u16string_view name, std::span<const uint8_t> bytes) {
  if (!environment_) return platform::WriteWholeFile(name, bytes);
  const std::optional<std::u16string> path = environment_->ResolveSavePath(name);
  if (!path) return false;
  RTMEnvironment::CreateDirectories(*path);
  return platform::WriteWholeFile(*path, bytes);
}

uint64_t RTMContext::GetCurrentTime() {
  const uint32_t now = platform::TickCount();
  elapsed_milliseconds_ += now - std::exchange(last_tick_, now);
  return elapsed_milliseconds_;
}

}  // namespace pimora
