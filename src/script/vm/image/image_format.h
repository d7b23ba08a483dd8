// The layout of an execution image file, shared by its reader and its writer.
//
// The file is a container (codec/container/container_file.h) with the records below. They are
// written in this order; a reader takes them in any order and skips those it does not know. The
// code is stored resolved, so an image that was read needs no linking.
//
//   text        u32 length, then that many UTF-16 code units
//   list<T>     u32 count, then that many T
//   offsets     list<u32>
//   references  list<{text name, offsets}>, sorted by name
//   object      u32 RTMImageObjectTag, then what the tag's comment says
//   type        u32 flags, object (always in the current encoding)
//   prototype   u32 flags, text name, text full name, type result, list<type> arguments
//   window      i32 element offset, i32 element count, i32 function offset
//   entry       u32 kind, u32 native slot, window, u32 0, u32 target, 3 x u32 0
//   class       u32 flags, text name, text full name,
//               list<{u32 access, text base}>,
//               list<{text ancestor, u32 native slot, window, u32 access}>,
//               list<{text name, type}> members,
//               list<{prototype, text owner, entry}> functions,
//               u32 0
//
// Objects here are prototypes, so only what makes up a type or an initial value is stored. Saved
// games use a different encoding.
#pragma once

#include <cstdint>

#include "codec/container/container_file.h"

namespace pimora {

inline constexpr char kImageFileDescription[] = "Vendral Image file";

// The three words of RTMImageHeader; those that are missing are 0.
inline constexpr UXCRecordId kImageHeaderRecord = "header  ";
// The byte code.
inline constexpr UXCRecordId kImageCodeRecord = "image   ";
// list<text> full names, then a class for each. The names come first so that any class can name
// any other.
inline constexpr UXCRecordId kImageClassesRecord = "classinf";
// offsets initialisers, offsets second addresses, list<{u32 address, text name}>. The last is the
// older form of the function table and is written empty.
inline constexpr UXCRecordId kImageEntryPointsRecord = "function";
// list<{the four words of RTMImageFunction, text name}>.
inline constexpr UXCRecordId kImageFunctionsRecord = "funcinfo";
// list<{text name, object}>.
inline constexpr UXCRecordId kImageGlobalsRecord = "global  ";
// list<{text name, then kSingleDataObject and an object, or list<{text name, object}>}>.
inline constexpr UXCRecordId kImageDataRecord = "data    ";
// references. The code refers to a text by its position here.
inline constexpr UXCRecordId kImageConstantsRecord = "conststr";
// offsets of resolved globals and of resolved data, references of unresolved globals and data.
inline constexpr UXCRecordId kImageVariableLinksRecord = "linkinf ";
// references.
inline constexpr UXCRecordId kImageFunctionLinksRecord = "reffunc ";
// offsets.
inline constexpr UXCRecordId kImageClassLinksRecord = "refclass";

// In place of a data table's count. Any negative count means the same.
inline constexpr uint32_t kSingleDataObject = 0x80000000;

// Unless the header's object encoding is the current one, globals and data are in the older
// encoding. It has only the tags 0 to 6, an Integer is an i32, and a Reference has no payload.
enum class RTMImageObjectTag : uint32_t {
  kNone = 0xFFFFFFFF,
  kClassInstance = 0,  // text full name of the class.
  kReference = 1,      // object referent.
  kArray = 2,          // list<object>.
  kHash = 3,
  kInteger = 4,    // i64.
  kReal = 5,       // f64.
  kString = 6,     // text.
  kInteger64 = 7,  // i64. Read as kInteger and never written.
  kFunction = 8,
  kBoolean = 10,  // This and the other narrow Integers: i64.
  kInt8 = 11,
  kUint8 = 12,
  kInt16 = 13,
  kUint16 = 14,
  kInt32 = 15,
  kUint32 = 16,
  kTypedArray = 17,  // object innermost prototype, list<u32> bounds, list<object>.
  kTypedHash = 18,   // object element prototype.
};

// Prototypes are copied and deleted recursively, so a file may not nest them without end.
inline constexpr int kMaxImageObjectDepth = 256;

}  // namespace pimora
