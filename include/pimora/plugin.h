// The C interface between pimora and its plug-ins. docs/plugins.md is the guide.
//
// Everything crosses as a *handle*: the address of a table of functions, each of which takes that
// same address first. Only the engine makes handles (streams excepted), and a copy of a table is
// not one. The order of the entries is the binary interface, so never change it.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

// 0 for success; otherwise a small code, or the address of a UTF-16 message that stays valid.
typedef intptr_t RTMResult;
enum { RTM_SUCCESS = 0, RTM_FAILURE = 1, RTM_TIMEOUT = 4 };
#define RTM_MESSAGE(text) ((RTMResult)(text))

typedef struct RTM_OBJECT RTM_OBJECT;
typedef struct RTMServiceTable RTMServiceTable;
typedef struct RTMStreamInterface RTMStreamInterface;

// ---- Streams.

enum { RTM_OPEN_CREATE = 1, RTM_OPEN_READ = 2, RTM_OPEN_WRITE = 4 };
enum { RTM_SEEK_BEGIN, RTM_SEEK_CURRENT, RTM_SEEK_END };

// Of a stream that a plug-in supplies, the engine calls only Read to SetEndOfFile.
struct RTMStreamInterface {
  // Not for a stream that was lent to an entry of an object.
  void (*Release)(RTMStreamInterface* self);
  uint32_t (*Read)(RTMStreamInterface* self, void* buffer, uint32_t size);
  uint32_t (*Write)(RTMStreamInterface* self, const void* buffer, uint32_t size);
  uint32_t (*GetLength)(RTMStreamInterface* self);
  uint32_t (*Seek)(RTMStreamInterface* self, int32_t offset, int32_t origin);
  uint32_t (*GetPosition)(RTMStreamInterface* self);
  RTMResult (*SetEndOfFile)(RTMStreamInterface* self);
  // The full path of a disk file, in CP932; null for any other.
  const char* (*GetFileName)(RTMStreamInterface* self);
};

// ---- Objects.

enum { RTM_UNARY_PLUS, RTM_UNARY_NEGATE, RTM_UNARY_COMPLEMENT, RTM_UNARY_LOGICAL_NOT };
enum {
  RTM_ADD,
  RTM_SUBTRACT,
  RTM_MULTIPLY,
  RTM_DIVIDE,
  RTM_MODULO,
  RTM_AND,
  RTM_OR,
  RTM_XOR,
  RTM_LOGICAL_AND,
  RTM_LOGICAL_OR,
  RTM_SHIFT_RIGHT,
  RTM_SHIFT_LEFT
};
enum { RTM_NOT_EQUAL, RTM_EQUAL, RTM_LESS, RTM_LESS_EQUAL, RTM_GREATER, RTM_GREATER_EQUAL };
enum { RTM_FALSE = 0, RTM_TRUE = -1 };

// Any script value. The handle is valid for as long as the value lives. On an object from
// CreatePluginObject, overwrite the entries that it implements; the engine calls those.
struct RTM_OBJECT {
  void* reserved;

  // Deletes the value at once, so only its owner may call this. A replacement is also called when
  // the engine deletes the value; see RTM_IsDeleted.
  void (*Release)(RTM_OBJECT* self);
  // A table of values.h, file.h or graphics.h by its name, or null.
  void* (*FindInterface)(RTM_OBJECT* self, const char16_t* name);
  const char16_t* (*GetTypeName)(RTM_OBJECT* self);
  RTM_OBJECT* (*CastByTypeName)(RTM_OBJECT* self, const char16_t* type_name);
  // The caller owns the copy.
  RTM_OBJECT* (*Duplicate)(RTM_OBJECT* self);

  // All work in place. Move and Operate take over `source`, often a Reference, if they succeed.
  RTMResult (*Move)(RTM_OBJECT* self, RTMServiceTable* engine, RTM_OBJECT* source);
  RTMResult (*UnaryOperate)(RTM_OBJECT* self, RTMServiceTable* engine, int32_t operation);
  RTMResult (*Operate)(RTM_OBJECT* self, RTMServiceTable* engine, int32_t operation,
                       RTM_OBJECT* source);
  RTMResult (*Compare)(RTM_OBJECT* self, RTMServiceTable* engine, int32_t* truth,
                       int32_t comparison, RTM_OBJECT* other);

  // The first two turn what the script wrote into an index for the other two.
  RTMResult (*CheckElementIndex)(RTM_OBJECT* self, int32_t* element_index, int32_t index);
  RTMResult (*GetElementIndexByName)(RTM_OBJECT* self, int32_t* element_index,
                                     const char16_t* name);
  RTM_OBJECT* (*GetElement)(RTM_OBJECT* self, int32_t element_index);
  // Always takes over `value`. Gives the stored element, or null.
  RTM_OBJECT* (*SetElement)(RTM_OBJECT* self, int32_t element_index, RTM_OBJECT* value);

  RTMResult (*FindMemberFunction)(RTM_OBJECT* self, RTMServiceTable* engine, int32_t* index,
                                  const char16_t* name);
  // The first argument is the receiver, and success pushes one result. Arguments are borrowed, but
  // a method that stores one (Array.Push) takes it over unless it is a Reference.
  RTMResult (*CallMemberFunction)(RTM_OBJECT* self, RTMServiceTable* engine, int32_t index,
                                  RTM_OBJECT* const* arguments, int32_t count);

  void (*PrepareSave)(RTM_OBJECT* self);
  void (*DetachReferrers)(RTM_OBJECT* self, RTMServiceTable* engine);
  // Called once everything of a saved game has been loaded.
  RTMResult (*CommitAllReference)(RTM_OBJECT* self, RTMServiceTable* engine);
  RTMResult (*Save)(RTM_OBJECT* self, RTMStreamInterface* stream, RTMServiceTable* engine);
  RTMResult (*Load)(RTM_OBJECT* self, RTMStreamInterface* stream, RTMServiceTable* engine);
  // Writes readable CP932 text, without a final line end.
  RTMResult (*DumpObject)(RTM_OBJECT* self, RTMStreamInterface* stream, int32_t level,
                          RTMServiceTable* engine);

  // Null at first. The engine never looks at these.
  void* spare[11];
};

// True in the one last call of Release, which says that the engine has deleted the value.
static inline int RTM_IsDeleted(const RTM_OBJECT* self) { return !((void* const*)self)[-2]; }

// ---- The engine, as one running script sees it. Each script thread has a table of its own.

enum { RTM_STOPPED, RTM_RUNNING, RTM_PAUSED };
enum {
  RTM_TYPE_OBJECT,
  RTM_TYPE_REFERENCE,
  RTM_TYPE_ARRAY,
  RTM_TYPE_HASH,
  RTM_TYPE_INTEGER,
  RTM_TYPE_REAL,
  RTM_TYPE_STRING
};

// Lock, Unlock, Suspend and Resume are for any thread. The rest belong on the script's thread, or
// between Suspend and Resume.
struct RTMServiceTable {
  int32_t (*GetState)(RTMServiceTable* self);
  // Gives the previous state.
  int32_t (*SetState)(RTMServiceTable* self, int32_t state);
  uint32_t (*GetProgramCounter)(RTMServiceTable* self);
  void (*SetProgramCounter)(RTMServiceTable* self, uint32_t address);

  RTMResult (*Lock)(RTMServiceTable* self, uint32_t milliseconds);
  RTMResult (*Unlock)(RTMServiceTable* self);
  // Counted. RTM_FAILURE for a stopped script, RTM_TIMEOUT for one that does not pause in time.
  RTMResult (*Suspend)(RTMServiceTable* self, uint32_t milliseconds);
  RTMResult (*Resume)(RTMServiceTable* self);

  // Runs a script function to its end on copies of the arguments. Answers come back through
  // arguments that are References.
  RTMResult (*CallFunction)(RTMServiceTable* self, uint32_t address, RTM_OBJECT* const* arguments,
                            int32_t count);
  // Ownership moves with the value. PopObject gives null at the bottom of the current frame.
  RTMResult (*PushObject)(RTMServiceTable* self, RTM_OBJECT* value);
  RTM_OBJECT* (*PopObject)(RTMServiceTable* self);

  // Looks where scripts look. The name is CP932, and the caller releases the stream.
  RTMStreamInterface* (*OpenFile)(RTMServiceTable* self, const char* name, uint32_t mode);
  RTMResult (*SaveContext)(RTMServiceTable* self, RTMStreamInterface* stream);
  RTMResult (*LoadContext)(RTMServiceTable* self, RTMStreamInterface* stream);
  RTMResult (*SaveObject)(RTMServiceTable* self, RTMStreamInterface* stream, RTM_OBJECT* object);
  // The caller owns the object, and calls its CommitAllReference.
  RTMResult (*LoadObject)(RTMServiceTable* self, RTMStreamInterface* stream, RTM_OBJECT** object);

  // By type code or, for RTM_TYPE_OBJECT, by name. `constructor` may be null; it receives the
  // address of the constructor that the caller is to run for a dynamic structure, or 0xFFFFFFFF.
  RTM_OBJECT* (*CreateObject)(RTMServiceTable* self, int32_t type, const char16_t* type_name,
                              uint32_t* constructor);

  // Borrowed. The last two are null until a script is loaded.
  RTM_OBJECT* (*GetStack)(RTMServiceTable* self);
  RTM_OBJECT* (*GetGlobals)(RTMServiceTable* self);
  RTM_OBJECT* (*GetData)(RTMServiceTable* self);

  // A new value is the caller's until it is pushed, stored, returned or released.
  RTM_OBJECT* (*CreateReference)(RTMServiceTable* self, RTM_OBJECT* referent);
  RTM_OBJECT* (*CreateInteger)(RTMServiceTable* self, int32_t value);
  RTM_OBJECT* (*CreateReal)(RTMServiceTable* self, double value);
  RTM_OBJECT* (*CreateString)(RTMServiceTable* self, const char16_t* text);
  RTM_OBJECT* (*CreatePluginObject)(RTMServiceTable* self);

  // Both do nothing once the device exists.
  void (*OpenSoundDevice)(RTMServiceTable* self);
  void (*CreateDrawDevice)(RTMServiceTable* self);
  // For the functions of library.h.
  void* (*GetGlobalHeap)(RTMServiceTable* self);
};

// ---- The plug-in.

// An entry may be null.
typedef struct RTMPluginTable {
  void* reserved;
  void (*Initialize)(RTMServiceTable* engine);
  void (*Uninitialize)(RTMServiceTable* engine);
  // A new value for the engine to own, or null for a type that is not this plug-in's.
  RTM_OBJECT* (*CreateObject)(RTMServiceTable* engine, const char16_t* type_name);
} RTMPluginTable;

// Defined by a plug-in that wants more than plain functions. The table must stay valid.
const RTMPluginTable* RTM_PLUGIN_ENTRYPOINT(void);

#ifdef __cplusplus
}
#endif
