/*
 * Provides the functions that scripts call by name without an object: system settings, time,
 * memory, plugins and archives, sleeping, stopping and tracing. FindBuiltinFunction looks a name
 * up in the table, and Call on the entry checks the number of pending arguments before it runs the
 * handler. The handler reads its arguments and returns its result through a MethodCall. Arguments
 * count from 0 here, as no object comes before them. Some settings hold for the whole process,
 * while others belong to the context's environment and have no effect without one.
 */
#include "script/vm/calls/builtin_functions.h"

#include <algorithm>

#include "base/text/narrow_string.h"
#include "base/thread/thread.h"
#include "image/glyph_smoothing.h"
#include "image/library.h"
#include "platform/files/files.h"
#include "platform/memory/memory_status.h"
#include "platform/process/debug_output.h"
#include "script/object/method_call.h"
#include "script/object/types/structure.h"
#include "script/vm/context.h"
#include "script/vm/environment/environment.h"

namespace pimora {
namespace {

// The selectors of GetSystemPerformance and SetSystemPerformance.
enum PerformanceSetting : int32_t {
  // Scripts pass these as plain numbers, so a number must keep its meaning.
  kProcessorFeatures = 0,
  kGlyphSmoothing = 1,
  kAcceptOtherDirectories = 2,
  kProcessorCount = 3,
};

// A shorter sleep ends at an interrupt; a longer one only when the context is stopped. A pause,
// which a save or a dump asks for, ends either: the call is made again afterwards, for what was
// left of its time, so a sleeping thread holds up no save.
constexpr int32_t kLongSleep = 1000;

struct IntegerMember {
  std::u16string_view name;
  int32_t value;
};

ZAMError ReturnStructure(MethodCall& call, std::u16string_view type_name,
                         std::initializer_list<IntegerMember> members) {
  std::unique_ptr<RTMStructure> structure = call.Context().CreateStructure(type_name);
  // If the structure type cannot be created, the members are skipped and the script gets null.
  if (structure) {
    for (const auto& [name, value] : members) structure->SetMemberInteger(name, value);
  }
  return call.Return(std::move(structure));
}

// Enables the wanted features as far as the library reports them after the call with 0, and
// returns those. If it reports 0b0111 and 0b1010 is wanted, 0b0010 remains.
uint32_t RestrictProcessorFeatures(uint32_t wanted) {
  oxnEnableProcessorType(0);
  const uint32_t features = oxnGetEnabledProcessorType() & wanted;
  if (features != 0) {
    oxnEnableProcessorType(features);
  } else {
    // Passing 0 to the enabling call is what the first step does, so an empty set has to be
    // reached by disabling everything.
    oxnDisableProcessorType(~0U);
  }
  return features;
}

ZAMError GetSystemPerformance(RTMContext& context, MethodCall& call) {
  // The table allows a call without arguments, which then asks for the processor features.
  int32_t setting = kProcessorFeatures;
  RETURN_IF_ERROR(call.Read(0, setting));
  const RTMEnvironment* environment = context.GetEnvironment();
  switch (setting) {
    case kProcessorFeatures:
      return call.Return(oxnGetEnabledProcessorType());
    case kGlyphSmoothing:
      return call.Return(glyph_smoothing_enabled.load());
    case kAcceptOtherDirectories:
      return call.Return(environment && environment->AcceptsOtherDirectories() ? 1 : 0);
    case kProcessorCount:
      return call.Return(zamGetProcessorCount());
    default:
      return call.Return(0);
  }
}

ZAMError SetSystemPerformance(RTMContext& context, MethodCall& call) {
  int32_t setting = 0;
  int32_t value = 0;
  RETURN_IF_ERROR(call.Read(0, setting));
  RETURN_IF_ERROR(call.Read(1, value));
  if (setting == kProcessorFeatures) {
    // Only here may the answer differ from the value passed in, as it tells which features were
    // really enabled. The other selectors return the value unchanged, and kProcessorCount or an
    // unknown number sets nothing.
    return call.Return(RestrictProcessorFeatures(static_cast<uint32_t>(value)));
  }
  if (setting == kGlyphSmoothing) glyph_smoothing_enabled = value != 0;
  if (setting == kAcceptOtherDirectories && context.GetEnvironment()) {
    context.GetEnvironment()->SetAcceptsOtherDirectories(value != 0);
  }
  return call.Return(value);
}

ZAMError GetCurrentTime(RTMContext& context, MethodCall& call) {
  return call.Return(context.GetCurrentTime());
}

ZAMError GetLocalTime(RTMContext& /*context*/, MethodCall& call) {
  // The clock is read once, so that the fields belong to the same moment; separate readings around
  // midnight could mix two days.
  const platform::CalendarTime now = platform::ToCalendarTime(platform::FileTime::clock::now());
  return ReturnStructure(call, u"Time",
                         {{u"nYear", now.year},
                          {u"nMonth", now.month},
                          {u"nDay", now.day},
                          {u"nWeek", now.day_of_week},
                          {u"nHour", now.hour},
                          {u"nMinute", now.minute},
                          {u"nSecond", now.second}});
}

ZAMError GetMemoryStatus(RTMContext& /*context*/, MethodCall& call) {
  // Script integers get 32 bits here, so larger sizes are reported as 2147483647. A bare cast
  // would turn 8 GiB, which is 2 to the power of 33, into 0.
  const auto clamp = [](uint64_t bytes) {
    return static_cast<int32_t>(std::min<uint64_t>(bytes, INT32_MAX));
  };
  const platform::MemoryStatus status = platform::GetMemoryStatus();
  return ReturnStructure(call, u"MemoryStatus",
                         {{u"nTotalPhys", clamp(status.total_physical)},
                          {u"nAvailPhys", clamp(status.available_physical)},
                          {u"nTotalVirtual", clamp(status.total_virtual)},
                          {u"nAvailVirtual", clamp(status.available_virtual)}});
}

ZAMError AddModule(RTMContext& context, MethodCall& call) {
  std::u16string name;
  RETURN_IF_ERROR(call.Read(0, name));
  RTMEnvironment* environment = context.GetEnvironment();
  return call.Return(environment ? environment->LoadPlugin(name, &context).Code() : 0);
}

ZAMError OpenToAddArchiveFile(RTMContext& context, MethodCall& call) {
  std::u16string_view path;
  std::u16string_view key;
  RETURN_IF_ERROR(call.Read(0, path));
  RETURN_IF_ERROR(call.Read(1, key));
  RTMEnvironment* environment = context.GetEnvironment();
  const ZAMError error =
      environment ? environment->AddArchive(path, EString(key).view()) : zamErrGeneral;
  return call.Return(error.Code());
}

ZAMError Sleep(RTMContext& context, MethodCall& call) {
  int32_t milliseconds = 0;
  RETURN_IF_ERROR(call.Read(0, milliseconds));
  // This must precede the cast below, which would make -1 a wait of 4294967295 milliseconds, or
  // more than 49 days.
  if (milliseconds <= 0) return call.Return();
  // When the call is repeated after a pause, the limit is only the time that was left.
  const uint32_t limit = context.RepeatableWaitLimit(static_cast<uint32_t>(milliseconds));
  if (milliseconds >= kLongSleep) {
    context.SleepWhileRunning(limit);
  } else {
    // Running out of time is the normal end of a sleep and an interrupt is a permitted one, so the
    // result of the wait does not matter.
    context.WaitForObject(nullptr, limit, kWaitInterruptible).Ignore();
  }
  // The state is looked at after the wait, because that is when a pause shows. It is passed on as
  // an aborted wait, which has the call made again; any other end counts as success.
  context.RepeatCallIfPaused(context.GetState() == RunState::kPaused ? zamErrAborted
                                                                     : zamErrSuccess);
  return call.Return();
}

ZAMError Exit(RTMContext& context, MethodCall& call) {
  // Only the state is set, and the handler returns normally; it is the context that stops because
  // of it.
  context.SetState(RunState::kStopped);
  return call.Return();
}

ZAMError Trace(RTMContext& /*context*/, MethodCall& call) {
  std::u16string_view text;
  RETURN_IF_ERROR(call.Read(0, text));
  platform::WriteDebugOutput(text);
  return call.Return();
}

// Each row holds the name, the fewest and the most arguments, and the handler. A handler whose
// last argument is optional needs a starting value for it, as `setting` has in
// GetSystemPerformance.
constexpr RTMBuiltinFunction kBuiltinFunctions[] = {
    {u"GetSystemPerformance", 0, 1, &GetSystemPerformance},
    {u"SetSystemPerformance", 2, 2, &SetSystemPerformance},
    {u"GetCurrentTime", 0, 0, &GetCurrentTime},
    {u"GetLocalTime", 0, 0, &GetLocalTime},
    {u"GetMemoryStatus", 0, 0, &GetMemoryStatus},
    {u"AddModule", 1, 1, &AddModule},
    {u"OpenToAddArchiveFile", 1, 2, &OpenToAddArchiveFile},
    {u"Sleep", 1, 1, &Sleep},
    {u"Exit", 0, 0, &Exit},
    {u"Trace", 1, 1, &Trace},
};

}  // namespace

ZAMError RTMBuiltinFunction::Call(RTMContext& context) const {
  ValueList& arguments = context.PendingArguments();
  // A wrong number of arguments ends the call before the handler has had any effect.
  RETURN_IF_ERROR(RTMContext::CheckArgumentCount(arguments, minimum_count, maximum_count));
  MethodCall call(context, arguments);
  return handler(context, call);
}

// The whole name must match, including case. The result points into the constant table, so it
// stays valid and the caller does not own it; an unknown name gives null.
const RTMBuiltinFunction* FindBuiltinFunction(std::u16string_view name) {
  const auto* found = std::ranges::find(kBuiltinFunctions, name, &RTMBuiltinFunction::name);
  return found == std::end(kBuiltinFunctions) ? nullptr : found;
}

}  // namespace pimora
