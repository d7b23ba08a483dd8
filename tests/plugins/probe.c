// The test plug-in: the types Probe and Faulty, and plain functions.
#define _POSIX_C_SOURCE 200809L
#include "probe.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "pimora/library.h"

// Stops at the first difference or at the end of left. The units found there are equal only if
// both texts ended together: for "ab" and "abc" the end is compared with c, which gives 0. Neither
// pointer may be null.
int Equals(const char16_t* left, const char16_t* right) {
  while (*left && *left == *right) ++left, ++right;
  return *left == *right;
}

// The object must have the Integer table, since the result of the lookup is used without a test.
int32_t IntegerOf(RTM_OBJECT* object) {
  return CALL0(FIND(object, RTM_INTEGER_INTERFACE), GetInteger);
}

const char16_t* TextOf(RTM_OBJECT* object) {
  return CALL0(FIND(object, RTM_STRING_INTERFACE), GetBuffer);
}

// ---- Plain functions.

int32_t Mix(int32_t whole, double real, char* text, int64_t* doubled) {
  *doubled *= 2;
  // Appends to the text already there and returns the length of the added part alone: 3 and 1.5
  // add " 3 1.50", which gives 7.
  return sprintf(text + strlen(text), " %d %.2f", whole, real);
}

int32_t Crash(void) { __builtin_trap(); }

// ---- Faults that no guard catches, for the crash handler.

static char holds_heap_marker;

static void* FaultNow(void* holds_heap) {
  // Nobody releases this lock, as the thread faults on the next line; the crash handler then has
  // to work while the heap is locked.
  if (holds_heap) zamHeapLock(NULL);
  *(volatile int*)NULL = 0;
  return NULL;
}

// Faults on a thread of the plug-in's own, first taking the heap's lock when asked, and returns
// meanwhile.
int32_t FaultOnOwnThread(int32_t holds_heap) {
  pthread_t thread;
  // Zero says only that the thread was started, not that it has faulted yet. The marker's address
  // serves as a non-null flag and its content is never read.
  return pthread_create(&thread, NULL, FaultNow, holds_heap ? &holds_heap_marker : NULL);
}

// Keeps its caller in native code.
int32_t StayInNative(int32_t milliseconds) {
  // The nanoseconds must stay below one second, hence the split: 1500 becomes 1 s and 500000000
  // ns.
  const struct timespec duration = {milliseconds / 1000, milliseconds % 1000 * 1000000L};
  return nanosleep(&duration, NULL);
}

// ---- Checks of the running script.

// Calls the method Answer of values[0] with a Reference, through which the answer comes.
static RTMResult CheckCallback(RTMServiceTable* engine, RTM_OBJECT** values) {
  int32_t address = 0;
  CHECK(CALL(values[0], FindMemberFunction, engine, &address, u"Answer") == 0);
  RTM_OBJECT* answer = CALL(engine, CreateInteger, 21);
  RTM_OBJECT* arguments[] = {CALL(engine, CreateReference, values[0]),
                             CALL(engine, CreateReference, answer)};
  // The nested call runs script code in the middle of this method, so the position and the running
  // state have to be back as they were afterwards.
  const uint32_t counter = CALL0(engine, GetProgramCounter);
  CHECK(CALL(engine, CallFunction, (uint32_t)address, arguments, 2) == 0);
  // The Integer went in as 21, so the script must have changed this very object and not a copy.
  CHECK(IntegerOf(answer) == 42);
  CHECK(CALL0(engine, GetProgramCounter) == counter && CALL0(engine, GetState) == RTM_RUNNING);
  CALL0(arguments[0], Release);
  CALL0(arguments[1], Release);
  CALL0(answer, Release);
  return RTM_SUCCESS;
}

static RTMResult CheckExports(RTMServiceTable* engine, RTM_OBJECT** values) {
  (void)values;
  CHECK(CALL0(engine, GetGlobalHeap) == zamGetGlobalHeap());
  void* arena = zamStackHeapCreate(0, 0);
  CHECK(zamStackHeapAllocate(arena, 16));
  zamStackHeapDestroy(arena);
  CHECK(oxnGetLibraryVersion() > 0 && oxnGetImageGlobalHeap());
  return RTM_SUCCESS;
}

// Pauses the script twice over from another thread, and sets its global `released` meanwhile.
// A resume with nothing suspended comes first: it succeeds and leaves the count as it was.
static void* Interrupt(void* argument) {
  RTMServiceTable* engine = argument;
  // Two suspensions followed by one Resume must still leave the script paused. The chain stops at
  // the first step that fails, and paused is then 0.
  const int paused = CALL0(engine, Resume) == 0 && CALL0(engine, GetState) == RTM_RUNNING &&
                     CALL(engine, Suspend, 60000) == 0 && CALL(engine, Suspend, 60000) == 0 &&
                     CALL0(engine, Resume) == 0 && CALL0(engine, GetState) == RTM_PAUSED;
  RTM_OBJECT* globals = CALL0(engine, GetGlobals);
  int32_t index = 0;
  CALL(globals, GetElementIndexByName, &index, u"released");
  // Written while the script stands still, so it finds the value as soon as it goes on: 1 if each
  // step held, 2 if one did not.
  CALL(FIND(CALL(globals, GetElement, index), RTM_INTEGER_INTERFACE), SetInteger, paused ? 1 : 2);
  CALL0(engine, Resume);
  return NULL;
}

// Shared by the two methods below, so there can be one interruption at a time, and joining needs a
// start before it.
static pthread_t interrupter;

static RTMResult StartInterrupting(RTMServiceTable* engine, RTM_OBJECT** values) {
  (void)values;
  return pthread_create(&interrupter, NULL, Interrupt, engine);
}

static RTMResult JoinInterrupting(RTMServiceTable* engine, RTM_OBJECT** values) {
  (void)engine, (void)values;
  return pthread_join(interrupter, NULL);
}

// Both go on as if SaveGame had just returned.
static RTMResult SaveGame(RTMServiceTable* engine, RTM_OBJECT** values) {
  (void)values;
  RTMStreamInterface* stream = CALL(engine, OpenFile, "game.sav", RTM_OPEN_CREATE | RTM_OPEN_WRITE);
  // The result is kept until the stream is released, so a failed save gives the stream back too.
  const RTMResult result = CALL(engine, SaveContext, stream);
  CALL0(stream, Release);
  return result;
}

static RTMResult LoadGame(RTMServiceTable* engine, RTM_OBJECT** values) {
  (void)values;
  RTMStreamInterface* stream = CALL(engine, OpenFile, "game.sav", RTM_OPEN_READ);
  const RTMResult result = CALL(engine, LoadContext, stream);
  CALL0(stream, Release);
  return result;
}

// Sets the script's Integer global of that name.
static void SetGlobal(RTMServiceTable* engine, const char16_t* name, int32_t value) {
  RTM_OBJECT* globals = CALL0(engine, GetGlobals);
  int32_t index = 0;
  CALL(globals, GetElementIndexByName, &index, name);
  CALL(FIND(CALL(globals, GetElement, index), RTM_INTEGER_INTERFACE), SetInteger, value);
}

// Waits for values[0] through its method of that name, without arguments, and tells the script how
// many times it has been called (`waits_begun`) and what the wait answered (`wait_answer`).
static RTMResult WaitThroughMethod(RTMServiceTable* engine, RTM_OBJECT** values,
                                   const char16_t* name) {
  static int32_t waits_begun;
  // Set before the wait begins, so that other script code can see that this method has got as far
  // as waiting. The static counter is shared by Wait and Lock.
  SetGlobal(engine, u"waits_begun", ++waits_begun);
  int32_t method = 0;
  CHECK(CALL(values[0], FindMemberFunction, engine, &method, name) == 0);
  // The first argument is the object itself, so a count of 1 means no arguments, just as
  // CallMethod reads its own list.
  RTM_OBJECT* arguments[] = {values[0]};
  CHECK(CALL(values[0], CallMemberFunction, engine, method, arguments, 1) == 0);
  // The answer lies on the engine's stack; once popped it is ours to release.
  RTM_OBJECT* answer = CALL0(engine, PopObject);
  SetGlobal(engine, u"wait_answer", IntegerOf(answer));
  CALL0(answer, Release);
  return RTM_SUCCESS;
}

static RTMResult WaitThrough(RTMServiceTable* engine, RTM_OBJECT** values) {
  return WaitThroughMethod(engine, values, u"Wait");
}

static RTMResult LockThrough(RTMServiceTable* engine, RTM_OBJECT** values) {
  return WaitThroughMethod(engine, values, u"Lock");
}

// ---- Probe.

static const struct {
  const char16_t* name;
  Check* run;
} kMethods[] = {
    {u"Scalars", CheckScalars},
    {u"Containers", CheckContainers},
    {u"Operators", CheckOperators},
    {u"Defaults", CheckDefaults},
    {u"Streams", CheckStreams},
    {u"File", CheckFile},
    {u"Callback", CheckCallback},
    {u"Exports", CheckExports},
    {u"StartInterrupting", StartInterrupting},
    {u"JoinInterrupting", JoinInterrupting},
    {u"SaveGame", SaveGame},
    {u"LoadGame", LoadGame},
    {u"WaitThrough", WaitThrough},
    {u"LockThrough", LockThrough},
    {u"Sprite", CheckSprite},
    {u"Window", CheckWindow},
    {u"Resource", CheckResource},
    {u"InputFilter", CheckInputFilter},
};

// The index handed out is the position in kMethods, which CallMethod later uses without checking
// it. If no name matches, *index is left at the number of entries, which is not a valid position.
static RTMResult FindMethod(RTM_OBJECT* self, RTMServiceTable* engine, int32_t* index,
                            const char16_t* name) {
  (void)self, (void)engine;
  for (*index = 0; *index < (int32_t)(sizeof kMethods / sizeof *kMethods); ++*index) {
    if (Equals(name, kMethods[*index].name)) return RTM_SUCCESS;
  }
  return RTM_FAILURE;
}

static RTMResult CallMethod(RTM_OBJECT* self, RTMServiceTable* engine, int32_t index,
                            RTM_OBJECT* const* arguments, int32_t count) {
  (void)self;
  RTM_OBJECT* values[4] = {0};
  // One place for the object itself and four for values. Arguments that are not given stay null in
  // values.
  CHECK(count <= 5);
  for (int32_t position = 1; position < count; ++position) {
    RTM_REFERENCE_INTERFACE* reference = FIND(arguments[position], RTM_REFERENCE_INTERFACE);
    // One level of Reference is followed; other objects go through as they are.
    values[position - 1] = reference ? CALL0(reference, GetReferent) : arguments[position];
  }
  const RTMResult result = kMethods[index].run(engine, values);
  // A method that succeeds returns the String "ok" to the script. On failure nothing is pushed and
  // the result goes to the engine.
  return result ? result : CALL(engine, PushObject, CALL(engine, CreateString, u"ok"));
}

// The name is kept in the object, so one function serves both types.
static const char16_t* GetTypeName(RTM_OBJECT* self) { return self->spare[0]; }

// ---- Faulty: an entry that is null faults when it is called.

static void Break(RTM_OBJECT* self) {
  // Copied before the clearing, because two of the old entries are put back. A Faulty can
  // therefore tell its type and find its methods, but calling one meets a null entry.
  const RTM_OBJECT working = *self;
  memset(self, 0, sizeof *self);
  self->spare[0] = u"Faulty";
  self->GetTypeName = working.GetTypeName;
  self->FindMemberFunction = working.FindMemberFunction;
}

static RTM_OBJECT* CreateObject(RTMServiceTable* engine, const char16_t* type_name) {
  const int faulty = Equals(type_name, u"Faulty");
  if (!faulty && !Equals(type_name, u"Probe")) return NULL;
  RTM_OBJECT* self = CALL0(engine, CreatePluginObject);
  self->spare[0] = u"Probe";
  self->GetTypeName = GetTypeName;
  self->FindMemberFunction = FindMethod;
  self->CallMemberFunction = CallMethod;
  // Has to come last: it clears what was set above and keeps two entries of it.
  if (faulty) Break(self);
  return self;
}

static int starts;

static void Initialize(RTMServiceTable* engine) {
  (void)engine;
  ++starts;
}

static void Uninitialize(RTMServiceTable* engine) {
  // Shows on stderr how often Initialize ran and how the engine answers a Suspend at this late
  // point.
  fprintf(stderr, "stopped after %d start, suspending gives %d\n", starts,
          (int)CALL(engine, Suspend, 0));
}

const RTMPluginTable* RTM_PLUGIN_ENTRYPOINT(void) {
  // Static, so that the pointer stays valid after the return.
  static const RTMPluginTable table = {NULL, Initialize, Uninitialize, CreateObject};
  return &table;
}
