// Direct access to the built-in values. Ask an object's FindInterface for a table by its name:
//
//   RTM_REAL_INTERFACE* real = value->FindInterface(value, u"RTM_REAL_INTERFACE");
//   if (real) real->SetReal(real, 0.5);
//
// A table lives as long as its object. A Reference offers only its own, so follow it first.
#pragma once

#include "pimora/plugin.h"

typedef struct RTM_REFERENCE_INTERFACE RTM_REFERENCE_INTERFACE;
struct RTM_REFERENCE_INTERFACE {
  // The value at the end of the chain, or null.
  RTM_OBJECT* (*GetReferent)(RTM_REFERENCE_INTERFACE* self);
  // Does not take over `referent`. Null empties the Reference.
  void (*SetReference)(RTM_REFERENCE_INTERFACE* self, RTM_OBJECT* referent,
                       RTMServiceTable* engine);
};

// Both setters narrow the value to the Integer's width.
typedef struct RTM_INTEGER_INTERFACE RTM_INTEGER_INTERFACE;
struct RTM_INTEGER_INTERFACE {
  int32_t (*GetInteger)(RTM_INTEGER_INTERFACE* self);
  void (*SetInteger)(RTM_INTEGER_INTERFACE* self, int32_t value);
  int64_t (*GetInteger64)(RTM_INTEGER_INTERFACE* self);
  void (*SetInteger64)(RTM_INTEGER_INTERFACE* self, int64_t value);
};

typedef struct RTM_REAL_INTERFACE RTM_REAL_INTERFACE;
struct RTM_REAL_INTERFACE {
  double (*GetReal)(RTM_REAL_INTERFACE* self);
  void (*SetReal)(RTM_REAL_INTERFACE* self, double value);
};

typedef struct RTM_STRING_INTERFACE RTM_STRING_INTERFACE;
struct RTM_STRING_INTERFACE {
  // NUL-terminated, and valid until the String changes.
  const char16_t* (*GetBuffer)(RTM_STRING_INTERFACE* self);
  // Keeps the text and makes room for `count` units and a NUL. Null when memory runs out.
  char16_t* (*LockBuffer)(RTM_STRING_INTERFACE* self, uint32_t count);
  // Sets the length, to no more than there is room for. A negative one ends at the first NUL.
  void (*UnlockBuffer)(RTM_STRING_INTERFACE* self, int32_t length);
};

// Elements are read and replaced through RTM_OBJECT.
typedef struct RTM_ARRAY_INTERFACE RTM_ARRAY_INTERFACE;
struct RTM_ARRAY_INTERFACE {
  int32_t (*GetLength)(RTM_ARRAY_INTERFACE* self);
  // 1 for an empty slot and for an index outside the Array.
  int32_t (*IsEmpty)(RTM_ARRAY_INTERFACE* self, int32_t index);
  void (*Swap)(RTM_ARRAY_INTERFACE* self, int32_t first, int32_t second);
  // Takes over `value`. An index beyond the end adds empty slots first.
  void (*Insert)(RTM_ARRAY_INTERFACE* self, int32_t index, RTM_OBJECT* value);
  void (*RemoveRange)(RTM_ARRAY_INTERFACE* self, int32_t start, int32_t count);
  // Closes the gap, and hands the element to the caller.
  RTM_OBJECT* (*Detach)(RTM_ARRAY_INTERFACE* self, int32_t index);
};

// Entries are added through GetElementIndexByName and SetElement of RTM_OBJECT.
typedef struct RTM_HASH_INTERFACE RTM_HASH_INTERFACE;
struct RTM_HASH_INTERFACE {
  int32_t (*GetLength)(RTM_HASH_INTERFACE* self);
  RTM_OBJECT* (*Find)(RTM_HASH_INTERFACE* self, const char16_t* tag);
  // A new String, which the caller releases; null outside the Hash. Tags are in sorted order.
  RTM_OBJECT* (*GetTagName)(RTM_HASH_INTERFACE* self, int32_t index);
  void (*Remove)(RTM_HASH_INTERFACE* self, const char16_t* tag);
  void (*RemoveAll)(RTM_HASH_INTERFACE* self);
  // Takes over `value`.
  void (*SetDefaultElement)(RTM_HASH_INTERFACE* self, RTM_OBJECT* value);
};
