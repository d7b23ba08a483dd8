// A small plug-in: the script type Counter and the plain function Describe.
//
//   cc -shared -fPIC -I include examples/plugin/counter.c -o counter.so
#include <stdio.h>

#include "pimora/library.h"
#include "pimora/values.h"

// ---- A plain function needs nothing but its name. `text` has room for 4096 bytes.

int32_t Describe(int32_t count, double share, char* text) {
  // The text is cut to fit 4096 bytes with its terminator, while the result is the length that the
  // full text needs. A count of 3 and a share of 0.25 give "3 counted, 25.0%" and 16.
  return snprintf(text, 4096, "%d counted, %.1f%%", count, share * 100);
}

// ---- Counter.

enum { kAdd, kGetCount, kMethodCount };
// The enum above indexes this table, so both must keep the same order. FindMemberFunction returns
// such an index and CallMemberFunction receives it.
static const char16_t* const kMethodNames[kMethodCount] = {u"Add", u"GetCount"};
static const char16_t kTypeName[] = u"Counter";

// The plug-in's own data for one object, kept in its spare[0]. NewCounter allocates it and the
// last call of Release frees it.
typedef struct {
  int64_t count;
  // The Release that the engine had set, called to start the deletion.
  void (*delete_object)(RTM_OBJECT* self);
} Counter;

// For Duplicate, which is not given one.
static RTMServiceTable* main_engine;

// Declared early because Duplicate calls it.
static RTM_OBJECT* NewCounter(RTMServiceTable* engine);

// Good only for an object made by NewCounter, since nothing here checks what spare[0] holds.
static Counter* CounterOf(RTM_OBJECT* self) { return self->spare[0]; }

// The loop stops at the first difference or at the end of `left`. "Add" against "Added" stops with
// zero against 'e', so a prefix is not a match. Neither string may be null.
static int Equals(const char16_t* left, const char16_t* right) {
  while (*left && *left == *right) ++left, ++right;
  return *left == *right;
}

static const char16_t* GetTypeName(RTM_OBJECT* self) {
  (void)self;
  return kTypeName;
}

static RTM_OBJECT* CastByTypeName(RTM_OBJECT* self, const char16_t* type_name) {
  return Equals(type_name, kTypeName) ? self : NULL;
}

// From an Integer or a Counter. A variable arrives as a Reference to its value.
static RTMResult ReadCount(RTM_OBJECT* value, int64_t* count) {
  RTM_REFERENCE_INTERFACE* reference = value->FindInterface(value, u"RTM_REFERENCE_INTERFACE");
  // Only one level of Reference is followed, and an empty one gives NULL, which is refused below.
  if (reference) value = reference->GetReferent(reference);
  if (!value) return RTM_MESSAGE(u"The Reference is empty.");

  RTM_INTEGER_INTERFACE* integer = value->FindInterface(value, u"RTM_INTEGER_INTERFACE");
  // An object whose GetTypeName is this file's own function was made by NewCounter, so reading its
  // spare[0] is sound. Comparing type names would not prove that. On failure *count is left as it
  // was.
  if (!integer && value->GetTypeName != GetTypeName) return RTM_MESSAGE(u"That is not a count.");
  *count = integer ? integer->GetInteger64(integer) : CounterOf(value)->count;
  return RTM_SUCCESS;
}

// The copy gets its own record, so the two count separately afterwards. NULL means that there was
// no memory.
static RTM_OBJECT* Duplicate(RTM_OBJECT* self) {
  RTM_OBJECT* copy = NewCounter(main_engine);
  if (copy) CounterOf(copy)->count = CounterOf(self)->count;
  return copy;
}

static RTMResult Move(RTM_OBJECT* self, RTMServiceTable* engine, RTM_OBJECT* source) {
  (void)engine;
  const RTMResult result = ReadCount(source, &CounterOf(self)->count);
  // The source is used up only on success. After a failure it is not released, and this counter
  // keeps its value.
  if (result == RTM_SUCCESS) source->Release(source);
  return result;
}

static RTMResult FindMemberFunction(RTM_OBJECT* self, RTMServiceTable* engine, int32_t* index,
                                    const char16_t* name) {
  (void)self, (void)engine;
  // The caller's index is the loop variable, so a match leaves the method's number there and a
  // miss leaves kMethodCount.
  for (*index = 0; *index < kMethodCount; ++*index) {
    if (Equals(name, kMethodNames[*index])) return RTM_SUCCESS;
  }
  return RTM_FAILURE;
}

// Both methods answer with the count.
static RTMResult CallMemberFunction(RTM_OBJECT* self, RTMServiceTable* engine, int32_t index,
                                    RTM_OBJECT* const* arguments, int32_t count) {
  Counter* counter = CounterOf(self);
  if (index == kAdd) {
    int64_t step = 1;
    // Add without an argument counts one. arguments[1] is read only when it exists, and a bad
    // argument returns before the count changes.
    const RTMResult result = count > 1 ? ReadCount(arguments[1], &step) : RTM_SUCCESS;
    if (result != RTM_SUCCESS) return result;
    // Signed overflow is undefined in C, so the sum is made unsigned and wraps: one more than the
    // largest count gives the smallest.
    counter->count = (int64_t)((uint64_t)counter->count + (uint64_t)step);
  }
  RTM_OBJECT* answer = engine->CreateInteger(engine, 0);
  RTM_INTEGER_INTERFACE* integer = answer->FindInterface(answer, u"RTM_INTEGER_INTERFACE");
  // The Integer is created as 0 and then set through its 64-bit interface, so a large count
  // arrives whole.
  integer->SetInteger64(integer, counter->count);
  return engine->PushObject(engine, answer);
}

// The count is written as eight bytes in the machine's own byte order, with no size or version, so
// Load has to read exactly the same. A short write is a failure.
static RTMResult Save(RTM_OBJECT* self, RTMStreamInterface* stream, RTMServiceTable* engine) {
  (void)engine;
  const uint32_t size = sizeof(int64_t);
  return stream->Write(stream, &CounterOf(self)->count, size) == size ? RTM_SUCCESS : RTM_FAILURE;
}

static RTMResult Load(RTM_OBJECT* self, RTMStreamInterface* stream, RTMServiceTable* engine) {
  (void)engine;
  const uint32_t size = sizeof(int64_t);
  return stream->Read(stream, &CounterOf(self)->count, size) == size ? RTM_SUCCESS : RTM_FAILURE;
}

// Whoever deletes the object, the engine ends by calling this with RTM_IsDeleted true.
static void Release(RTM_OBJECT* self) {
  // The first call finds the object not yet deleted and hands it to the engine's function. The
  // record must survive until then, since it holds that function, and is freed only in the final
  // call.
  if (RTM_IsDeleted(self)) {
    zamHeapFree(NULL, CounterOf(self), 0);
  } else {
    CounterOf(self)->delete_object(self);
  }
}

static RTM_OBJECT* NewCounter(RTMServiceTable* engine) {
  // Zero fill starts the count at 0. The record is allocated before the object, so when memory
  // runs out there is nothing to undo.
  Counter* counter = zamHeapAllocate(NULL, sizeof(Counter), ZAM_HEAP_ZERO_FILL);
  if (!counter) return NULL;
  RTM_OBJECT* self = engine->CreatePluginObject(engine);
  // Saved before Release is replaced below. Afterwards it would hold our own function, which would
  // then call itself without end.
  counter->delete_object = self->Release;

  self->spare[0] = counter;
  self->Release = Release;
  self->GetTypeName = GetTypeName;
  self->CastByTypeName = CastByTypeName;
  self->Duplicate = Duplicate;
  self->Move = Move;
  self->FindMemberFunction = FindMemberFunction;
  self->CallMemberFunction = CallMemberFunction;
  self->Save = Save;
  self->Load = Load;
  return self;
}

// Has to run before the first Duplicate, which takes its engine from here.
static void Initialize(RTMServiceTable* engine) { main_engine = engine; }

// NULL tells the caller that the type is not one of ours.
static RTM_OBJECT* CreateObject(RTMServiceTable* engine, const char16_t* type_name) {
  return Equals(type_name, kTypeName) ? NewCounter(engine) : NULL;
}

const RTMPluginTable* RTM_PLUGIN_ENTRYPOINT(void) {
  // The table is static because its address is used after this function returns. Members not named
  // here are zero.
  static const RTMPluginTable table = {.Initialize = Initialize, .CreateObject = CreateObject};
  return &table;
}
