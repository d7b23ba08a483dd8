// Checks of the object table, the value tables, streams and the File table.
#include <string.h>

#include "pimora/file.h"
#include "probe.h"

// values: a uint8, a Real, a String and an Integer.
RTMResult CheckScalars(RTMServiceTable* engine, RTM_OBJECT** values) {
  RTM_INTEGER_INTERFACE* byte = CALL(values[0], FindInterface, u"rtm_integer_interface");
  // Both spellings must lead to the same table. The Array's table further down is found only in
  // capitals.
  CHECK(byte && byte == FIND(values[0], RTM_INTEGER_INTERFACE));
  CHECK(CALL(values[0], FindInterface, u"rtm_object") == values[0]);
  // A Real has no Integer table; the lookup does not convert.
  CHECK(!FIND(values[1], RTM_INTEGER_INTERFACE));
  CALL(byte, SetInteger, -1);

  RTM_REAL_INTERFACE* real = FIND(values[1], RTM_REAL_INTERFACE);
  CALL(real, SetReal, CALL0(real, GetReal) * 2);

  RTM_STRING_INTERFACE* string = FIND(values[2], RTM_STRING_INTERFACE);
  char16_t* buffer = CALL(string, LockBuffer, 100);
  CHECK(Equals(buffer, u"ab"));
  // Overwrites the old end of the text after two units, and sizeof includes the new terminator, so
  // the buffer holds "ab日本語".
  memcpy(buffer + 2, u"日本語", sizeof u"日本語");
  CALL(string, UnlockBuffer, INT32_MAX);
  // Even a length far beyond the 100 units asked for must not move the text.
  CHECK(CALL0(string, GetBuffer) == buffer);
  CALL(string, UnlockBuffer, -1);

  RTM_OBJECT* handle = CALL(engine, CreateReference, NULL);
  RTM_REFERENCE_INTERFACE* reference = FIND(handle, RTM_REFERENCE_INTERFACE);
  CHECK(!CALL0(reference, GetReferent));
  CALL(reference, SetReference, values[3], engine);
  RTM_INTEGER_INTERFACE* wide = FIND(CALL0(reference, GetReferent), RTM_INTEGER_INTERFACE);
  // The old value moves into the upper half and 7 fills the lower: 1 would become 4294967303.
  // GetInteger then sees the lower 32 bits alone.
  CALL(wide, SetInteger64, CALL0(wide, GetInteger64) << 32 | 7);
  CHECK(CALL0(wide, GetInteger) == 7);
  // Only the Reference was made here; the Integer it leads to stays with the caller.
  CALL0(handle, Release);
  return RTM_SUCCESS;
}

// values: the Array {10, 20, 30} and the Hash {b: 2, a: 1}.
RTMResult CheckContainers(RTMServiceTable* engine, RTM_OBJECT** values) {
  CHECK(!CALL(values[0], FindInterface, u"rtm_array_interface"));
  RTM_ARRAY_INTERFACE* array = FIND(values[0], RTM_ARRAY_INTERFACE);
  CALL(array, Swap, 0, 2);
  CALL(array, Swap, 0, -1);
  CALL(array, Insert, -1, CALL(engine, CreateInteger, 0));
  CALL(array, Insert, 5, CALL(engine, CreateInteger, 40));
  // The insertion at -1 adds nothing, while the one at 5 stretches the three elements to six and
  // leaves 3 and 4 empty.
  CHECK(CALL0(array, GetLength) == 6 && CALL(array, IsEmpty, 3) && !CALL(array, IsEmpty, 5));
  // Takes out both gaps, starting at 3, so that four elements are left with 40 at index 3.
  CALL(array, RemoveRange, 3, 2);
  RTM_OBJECT* twenty = CALL(array, Detach, 1);
  // Detaching closes the gap: 40 has moved down to index 2, and nothing is at 3 any more.
  CHECK(!CALL(array, Detach, 3));

  RTM_HASH_INTERFACE* hash = FIND(values[1], RTM_HASH_INTERFACE);
  RTM_OBJECT* tag = CALL(hash, GetTagName, 0);
  // Tags come in sorted order, not in that of the script. Past the end there is null.
  CHECK(Equals(TextOf(tag), u"a") && !CALL(hash, GetTagName, 2));
  CALL0(tag, Release);
  // Found elements still belong to the Hash and are not released, unlike the tag above.
  CHECK(IntegerOf(CALL(hash, Find, u"b")) == 2 && !CALL(hash, Find, u"c"));
  // A tag that is absent changes nothing, and "aa" must not be taken for "a".
  CALL(hash, Remove, u"aa");
  CALL(hash, Remove, u"a");
  CHECK(CALL0(hash, GetLength) == 1 && CALL(hash, Find, u"b"));
  // A null tag is the empty one.
  int32_t index = -1;
  // Asking for a tag that does not exist yet succeeds and gives an index at which it can be set.
  CHECK(CALL(values[1], GetElementIndexByName, &index, u"") == 0);
  CALL(values[1], SetElement, index, CALL(engine, CreateInteger, 3));
  CHECK(IntegerOf(CALL(hash, Find, NULL)) == 3);
  CALL(hash, Remove, NULL);
  CHECK(CALL0(hash, GetLength) == 1 && !CALL(hash, Find, u""));
  CALL0(hash, RemoveAll);
  CHECK(CALL(values[1], GetElementIndexByName, &index, u"moved") == 0);
  // The Hash takes over the element detached from the Array, so it is not released here.
  CHECK(CALL(values[1], SetElement, index, twenty) == twenty);
  CALL(hash, SetDefaultElement, CALL(engine, CreateString, u"default"));
  return RTM_SUCCESS;
}

RTMResult CheckOperators(RTMServiceTable* engine, RTM_OBJECT** values) {
  (void)values;
  uint32_t constructor = 0;
  RTM_OBJECT* number = CALL(engine, CreateObject, RTM_TYPE_INTEGER, NULL, &constructor);
  CHECK(constructor == 0xFFFFFFFF);
  CHECK(CALL(number, Move, engine, CALL(engine, CreateInteger, 6)) == 0);
  // The operand is taken over on success, so the duplicate needs no Release: 6 times 6 is 36, and
  // the negation gives -36.
  CHECK(CALL(number, Operate, engine, RTM_MULTIPLY, CALL0(number, Duplicate)) == 0);
  CHECK(CALL(number, UnaryOperate, engine, RTM_UNARY_NEGATE) == 0 && IntegerOf(number) == -36);

  // A source that is refused stays ours.
  RTM_OBJECT* zero = CALL(engine, CreateInteger, 0);
  CHECK(CALL(number, Operate, engine, RTM_DIVIDE, zero) != 0);
  int32_t truth = 0;
  // The failed division must have left -36 in place, which is less than 0. Compare does not take
  // its operand.
  CHECK(CALL(number, Compare, engine, &truth, RTM_LESS, zero) == 0 && truth == RTM_TRUE);

  RTM_OBJECT* text = CALL(engine, CreateString, u"plug-in");
  // The text itself comes first, then the length for Left: 4 units of "plug-in" are "plug".
  RTM_OBJECT* arguments[] = {text, CALL(engine, CreateInteger, 4)};
  int32_t method = 0;
  CHECK(CALL(text, FindMemberFunction, engine, &method, u"Left") == 0);
  CHECK(CALL(text, CallMemberFunction, engine, method, arguments, 2) == 0);
  RTM_OBJECT* left = CALL0(engine, PopObject);
  CHECK(Equals(TextOf(left), u"plug") && Equals(CALL0(left, GetTypeName), u"String"));

  // Whatever was created here and not taken over by a successful call.
  RTM_OBJECT* owned[] = {number, zero, text, arguments[1], left};
  for (size_t index = 0; index < 5; ++index) CALL0(owned[index], Release);
  return RTM_SUCCESS;
}

static int release_calls;

// The sum tells two things at once: it is 1 only if there was a single call and the object was
// already marked as deleted. A call before the marking adds 100.
static void CountRelease(RTM_OBJECT* self) { release_calls += RTM_IsDeleted(self) ? 1 : 100; }

RTMResult CheckDefaults(RTMServiceTable* engine, RTM_OBJECT** values) {
  (void)values;
  RTM_OBJECT* blank = CALL0(engine, CreatePluginObject);
  CHECK(!CALL0(blank, GetTypeName) && !CALL0(blank, Duplicate));
  // The pointer is stored two places before the table, outside the visible entries.
  CHECK(CALL(blank, FindInterface, u"RTMObject") == ((void**)blank)[-2]);
  CHECK(
      Equals((const char16_t*)CALL(blank, Move, engine, blank), u"定義されていない代入操作です。"));
  CHECK(!CALL(blank, SetElement, 0, CALL(engine, CreateReal, 1)));

  // The default is kept and called directly. It must mark the object and then go through the entry
  // in the table, which is now the counter.
  void (*release)(RTM_OBJECT*) = blank->Release;
  blank->Release = CountRelease;
  release(blank);
  CHECK(release_calls == 1);
  return RTM_SUCCESS;
}

// ---- A stream of our own, which holds all that is written until it is read.

typedef struct {
  // Has to be the first member: the functions below cast the stream pointer they get to a Pipe.
  RTMStreamInterface entries;
  char bytes[8192];
  // Offsets into bytes, with read never beyond written. Reading frees no room, so 8192 bytes is
  // the limit for everything written since the last reset.
  uint32_t written, read, write_calls;
} Pipe;

static uint32_t WritePipe(RTMStreamInterface* self, const void* buffer, uint32_t size) {
  Pipe* pipe = (Pipe*)self;
  // All or nothing: a write that does not fit leaves the pipe unchanged and answers 0.
  if (size > sizeof pipe->bytes - pipe->written) return 0;
  memcpy(pipe->bytes + pipe->written, buffer, size);
  pipe->written += size;
  ++pipe->write_calls;
  return size;
}

static uint32_t ReadPipe(RTMStreamInterface* self, void* buffer, uint32_t size) {
  Pipe* pipe = (Pipe*)self;
  // A read beyond the end is cut to what is left, down to 0.
  if (size > pipe->written - pipe->read) size = pipe->written - pipe->read;
  memcpy(buffer, pipe->bytes + pipe->read, size);
  pipe->read += size;
  return size;
}

static uint32_t GetPipeLength(RTMStreamInterface* self) { return ((Pipe*)self)->written; }
static uint32_t GetPipePosition(RTMStreamInterface* self) { return ((Pipe*)self)->read; }

static RTMResult DumpMuch(RTM_OBJECT* self, RTMStreamInterface* stream, int32_t level,
                          RTMServiceTable* engine) {
  (void)self, (void)level, (void)engine;
  // The pipe has no such entry, so this call works only because the engine passes a stream of its
  // own.
  CHECK(!CALL0(stream, GetFileName));
  for (int count = 0; count < 1000; ++count) CALL(stream, Write, "abc", 3);
  return RTM_SUCCESS;
}

RTMResult CheckStreams(RTMServiceTable* engine, RTM_OBJECT** values) {
  (void)values;
  const RTMStreamInterface entries = {.Read = ReadPipe,
                                      .Write = WritePipe,
                                      .GetLength = GetPipeLength,
                                      .GetPosition = GetPipePosition};
  Pipe pipe = {entries};
  RTM_OBJECT* list = CALL(engine, CreateObject, RTM_TYPE_OBJECT, u"array", NULL);
  CALL(list, SetElement, 0, CALL(engine, CreateString, u"kept"));
  RTM_OBJECT* loaded = NULL;
  CHECK(CALL(engine, SaveObject, &pipe.entries, list) == 0);
  CHECK(CALL(engine, LoadObject, &pipe.entries, &loaded) == 0);
  CHECK(CALL(loaded, CommitAllReference, engine) == 0);
  CHECK(CALL(loaded, Save, &pipe.entries, engine) == 0);
  // The list reads back what the loaded copy has just saved, so the text has made two trips
  // through the pipe.
  CHECK(CALL(list, Load, &pipe.entries, engine) == 0);
  CHECK(Equals(TextOf(CALL(list, GetElement, 0)), u"kept"));
  CALL0(loaded, Release);
  // By now everything written has been read, and loading from an empty stream must fail.
  CHECK(CALL(engine, LoadObject, &pipe.entries, &loaded) != 0);

  RTM_OBJECT* wordy = CALL0(engine, CreatePluginObject);
  wordy->DumpObject = DumpMuch;
  CALL(list, SetElement, 0, wordy);
  pipe = (Pipe){entries};
  CHECK(CALL(list, DumpObject, &pipe.entries, 0, engine) == 0);
  // The thousand small writes must reach the pipe as one. The object's part is 3000 bytes, and the
  // list adds some of its own.
  CHECK(pipe.write_calls == 1 && pipe.written > 3000);

  // A stream that cannot write must lead to an error, not to a call through null.
  pipe.entries.Write = NULL;
  CHECK(CALL(engine, SaveObject, &pipe.entries, list) != 0);
  // Also covers wordy, which the list took over.
  CALL0(list, Release);
  CHECK(!CALL(engine, OpenFile, "missing", RTM_OPEN_READ));
  return RTM_SUCCESS;
}

// values: a closed File and a String.
RTMResult CheckFile(RTMServiceTable* engine, RTM_OBJECT** values) {
  const uint32_t mode = RTM_OPEN_CREATE | RTM_OPEN_READ | RTM_OPEN_WRITE;
  RTM_FILE_INTERFACE* file = CALL(values[0], FindInterface, u"rtm_file_interface");
  RTM_OBJECT* text = values[1];
  // A closed File counts as being at its end and has no stream to give.
  CHECK(CALL0(file, IsEndOfFile) == 1 && !CALL0(file, GetStreamInterface));
  CHECK(CALL(file, Open, u"lines.txt", mode, engine) == 0);
  CALL(file, SetCharacterEncoding, "utf-8");
  const uint32_t line_size = CALL(file, WriteText, text);
  // The line is followed by the first two bytes of the text, "li", which the stream has to find
  // later.
  CHECK(line_size > 0 && CALL(file, Write, text, 2) == 2);
  CHECK(CALL0(file, GetLength) == line_size + 2 && CALL(file, Seek, 0, RTM_SEEK_BEGIN) == 0);
  CHECK(CALL(file, ReadText, text) == 0 && CALL0(file, GetPosition) == line_size);

  // The stream goes on where the line ended, though the File has read ahead.
  RTMStreamInterface* stream = CALL0(file, GetStreamInterface);
  char rest[4] = "";
  // Three bytes are asked for and two are left. The array starts zeroed, so the text is
  // terminated.
  CHECK(CALL(stream, Read, rest, 3) == 2 && strcmp(rest, "li") == 0);
  CHECK(strstr(CALL0(stream, GetFileName), "/lines.txt"));
  // Moves back over the two extra bytes and cuts the file there. The File must see the new length
  // too, even after the stream is released.
  CHECK(CALL(stream, Seek, -2, RTM_SEEK_END) == line_size && CALL0(stream, SetEndOfFile) == 0);
  CALL0(stream, Release);
  CHECK(CALL0(file, GetLength) == line_size);

  RTM_OBJECT* number = CALL(engine, CreateInteger, -5);
  // Opened again without a Close, so the File has to change over to the new name.
  CHECK(CALL(file, Open, u"slot.sav", mode, engine) == 0);
  CHECK(CALL(file, SaveThumbnailImage, text, 0, 0) == RTM_FAILURE);
  CHECK(CALL(file, SaveObject, number, text, engine) == 0);
  CALL0(number, Release);
  CALL(file, Seek, 0, RTM_SEEK_BEGIN);
  RTM_OBJECT* title = NULL;
  CHECK(CALL(file, LoadContextTitle, &title, engine) == 0 && Equals(TextOf(title), u"line"));
  // Follows the title without a Seek. A new object replaces the pointer released above, hence the
  // second Release.
  CHECK(CALL(file, LoadObject, &number, engine) == 0 && IntegerOf(number) == -5);
  CALL0(title, Release);
  CALL0(number, Release);
  return CALL0(file, Close);
}
