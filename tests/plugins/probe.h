// What the parts of the test plug-in share. Each check is a method of the script type Probe; it
// succeeds, or fails with the text of the first condition that was false.
#pragma once

#include <stddef.h>

#include "pimora/values.h"

#define WIDEN(text) u"" text
#define CHECK(...)                                               \
  do {                                                           \
    if (!(__VA_ARGS__)) return RTM_MESSAGE(WIDEN(#__VA_ARGS__)); \
  } while (0)

// An entry of a table, called on that table.
#define CALL(table, entry, ...) (table)->entry((table), __VA_ARGS__)
#define CALL0(table, entry) (table)->entry(table)
#define FIND(object, Table) ((Table*)CALL(object, FindInterface, WIDEN(#Table)))

// `values` are the method's arguments, followed through References.
typedef RTMResult Check(RTMServiceTable* engine, RTM_OBJECT** values);
Check CheckScalars, CheckContainers, CheckOperators, CheckDefaults, CheckStreams, CheckFile;
Check CheckSprite, CheckWindow, CheckResource, CheckInputFilter;

int Equals(const char16_t* left, const char16_t* right);
int32_t IntegerOf(RTM_OBJECT* object);
const char16_t* TextOf(RTM_OBJECT* object);
