/*
 * Gives plug-ins a C table of functions that act on one script context. Each entry that needs the
 * context recovers it from the handle, converts the plug-in's arguments, and turns the outcome
 * into a plain number, an error word or an object handle. A context builds its block on the first
 * request and keeps it, so later calls get the same pointer. The two device entries go through one
 * set of functions shared by all contexts.
 */
#include "script/vm/plugins/service_table.h"

#include "base/memory/heap.h"
#include "script/vm/context.h"
#include "script/vm/plugins/borrowed_arguments.h"
#include "script/vm/plugins/plugin_object.h"
#include "script/vm/plugins/streams.h"

namespace pimora {
namespace {

// The block must stay exactly 30 pointers, 240 bytes where a pointer has 8. A change to its layout
// stops the build here.
static_assert(sizeof(ServiceBlock) == 30 * sizeof(void*));

// Set up at compile time with the do-nothing defaults, so it can be used or replaced before any
// dynamic initialiser has run.
constinit DeviceServices device_services;

int32_t SetState(RTMServiceTable* self, int32_t state) {
  RTMContext& context = *ContextOf(self);
  const auto wanted = static_cast<RunState>(state);
  // The enum is unsigned, so one comparison rejects both ends: 2 pauses, while 3 or -1
  // (4294967295) changes nothing and gives back the current state.
  const bool is_known = wanted <= RunState::kPaused;
  return static_cast<int32_t>(is_known ? context.SetState(wanted) : context.GetState());
}

RTMResult CallFunction(RTMServiceTable* self, uint32_t address, RTM_OBJECT* const* handles,
                       int32_t count) {
  BorrowedArguments arguments(handles, count);
  return ContextOf(self)->CallFunction(address, arguments.List()).Word();
}

RTMResult PushObject(RTMServiceTable* self, RTM_OBJECT* value) {
  // On failure nothing is taken over. On success the value belongs to the context, and the plug-in
  // must not release it.
  if (!value) return RTM_FAILURE;
  ContextOf(self)->PushObject(TakeOver(value));
  return RTM_SUCCESS;
}

// ---- Files.

RTMStreamInterface* OpenFile(RTMServiceTable* self, const char* name, uint32_t mode) {
  // A file that did not open arrives as null and goes back to the plug-in as null. Otherwise the
  // stream owns the file until the plug-in calls Release.
  return EngineStream::NewOwning(ContextOf(self)->OpenFile(EWideString(TextOf(name)), mode));
}

RTMResult SaveContext(RTMServiceTable* self, RTMStreamInterface* stream) {
  RTMPluginStreamFile file(stream, kCreateForUpdate);  // A container is only written to a new file.
  return ContextOf(self)->SaveContext(file).Word();
}

RTMResult LoadContext(RTMServiceTable* self, RTMStreamInterface* stream) {
  RTMPluginStreamFile file(stream);
  return ContextOf(self)->LoadContext(file).Word();
}

RTMResult SaveObject(RTMServiceTable* self, RTMStreamInterface* stream, RTM_OBJECT* object) {
  RTMPluginStreamFile file(stream);
  return ContextOf(self)->SaveObject(file, ObjectOf(object)).Word();
}

RTMResult LoadObject(RTMServiceTable* self, RTMStreamInterface* stream, RTM_OBJECT** handle) {
  RTMPluginStreamFile file(stream);
  ValuePtr object;
  const ZAMError error = ContextOf(self)->LoadObject(file, object);
  // Written only on success, so after a failure the plug-in's variable still holds what it held
  // before.
  if (error.Succeeded()) *handle = HandOver(std::move(object));
  return error.Word();
}

// ---- Values.

RTM_OBJECT* CreateObject(RTMServiceTable* self, int32_t type, const char16_t* type_name,
                         uint32_t* constructor) {
  constexpr uint32_t kNoConstructor = 0xFFFFFFFF;
  // Set before the first return, so a refused type also leaves a defined value here.
  if (constructor) *constructor = kNoConstructor;
  // Rejects what does not fit in one byte: 256 would narrow to 0 and -1 to 255, and neither equals
  // the original.
  if (type != static_cast<uint8_t>(type)) return nullptr;
  std::optional<uint32_t> address;
  ValuePtr object =
      ContextOf(self)->CreateObject(static_cast<TypeCode>(type), TextOf(type_name), &address);
  if (constructor) *constructor = address.value_or(kNoConstructor);
  return HandOver(std::move(object));
}

RTM_OBJECT* CreateReference(RTMServiceTable* self, RTM_OBJECT* referent) {
  return HandOver(ContextOf(self)->NewReference(ObjectOf(referent)));
}

RTM_OBJECT* CreateInteger(RTMServiceTable* self, int32_t value) {
  return HandOver(ContextOf(self)->NewInteger(value));
}

RTM_OBJECT* CreateReal(RTMServiceTable* self, double value) {
  return HandOver(ContextOf(self)->NewReal(value));
}

RTM_OBJECT* CreateString(RTMServiceTable* self, const char16_t* text) {
  return HandOver(ContextOf(self)->NewString(TextOf(text)));
}

// Lambdas without captures convert to plain function pointers, so the whole table is a constant.
// Entries that use HandOver give the plug-in ownership of the object. GetStack, GetGlobals and
// GetData use HandleOf instead and only lend what the context keeps.
constexpr RTMServiceTable kServices = {
    .GetState = [](auto* self) { return static_cast<int32_t>(ContextOf(self)->GetState()); },
    .SetState = SetState,
    .GetProgramCounter = [](auto* self) { return ContextOf(self)->GetProgramCounter(); },
    .SetProgramCounter = [](auto* self, uint32_t to) { ContextOf(self)->SetProgramCounter(to); },
    .Lock = [](auto* self, uint32_t wait) { return ContextOf(self)->Lock(wait).Word(); },
    .Unlock = [](auto* self) { return ContextOf(self)->Unlock().Word(); },
    .Suspend = [](auto* self, uint32_t wait) { return ContextOf(self)->Suspend(wait).Word(); },
    .Resume = [](auto* self) { return ContextOf(self)->Resume().Word(); },
    .CallFunction = CallFunction,
    .PushObject = PushObject,
    .PopObject = [](auto* self) { return HandOver(ContextOf(self)->PopObject()); },
    .OpenFile = OpenFile,
    .SaveContext = SaveContext,
    .LoadContext = LoadContext,
    .SaveObject = SaveObject,
    .LoadObject = LoadObject,
    .CreateObject = CreateObject,
    .GetStack = [](auto* self) { return HandleOf(&ContextOf(self)->GetStack()); },
    .GetGlobals = [](auto* self) { return HandleOf(ContextOf(self)->GetGlobalTable()); },
    .GetData = [](auto* self) { return HandleOf(ContextOf(self)->GetDataTable()); },
    .CreateReference = CreateReference,
    .CreateInteger = CreateInteger,
    .CreateReal = CreateReal,
    .CreateString = CreateString,
    .CreatePluginObject = [](auto*) { return HandOver(std::make_unique<RTMPluginObject>()); },
    .OpenSoundDevice = [](auto*) { device_services.open_sound_device(); },
    .CreateDrawDevice = [](auto*) { device_services.create_draw_device(); },
    .GetGlobalHeap = [](auto*) -> void* { return zamGetGlobalHeap(); },
};

}  // namespace

// Copies the constant table into the block, next to the pointer to its context. The address of
// this copy is the handle that plug-ins pass back as self.
ServiceBlock::ServiceBlock(RTMContext& context)
    : HandleBlock{.owner = &context, .table = kServices} {}

void SetDeviceServices(DeviceServices services) { device_services = services; }

RTMServiceTable* RTMContext::GetServiceTable() {
  if (!services_) services_ = std::make_unique<ServiceBlock>(*this);
  return &services_->table;
}

}  // namespace pimora
