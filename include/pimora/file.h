// The table of a script's File. Its entries do what the script methods of the same names do.
#pragma once

#include "pimora/plugin.h"

typedef struct RTM_FILE_INTERFACE RTM_FILE_INTERFACE;
struct RTM_FILE_INTERFACE {
  // With a null `engine` the name is a plain path, and is not searched for.
  RTMResult (*Open)(RTM_FILE_INTERFACE* self, const char16_t* name, uint32_t mode,
                    RTMServiceTable* engine);
  RTMResult (*Close)(RTM_FILE_INTERFACE* self);
  RTMResult (*SetCharacterEncoding)(RTM_FILE_INTERFACE* self, const char* name);
  // Null for UTF-16.
  const char* (*GetCharacterEncoding)(RTM_FILE_INTERFACE* self);

  int64_t (*GetLength)(RTM_FILE_INTERFACE* self);
  int64_t (*GetPosition)(RTM_FILE_INTERFACE* self);
  int64_t (*Seek)(RTM_FILE_INTERFACE* self, int32_t offset, int32_t origin);
  int32_t (*IsEndOfFile)(RTM_FILE_INTERFACE* self);
  void (*SetEndOfFile)(RTM_FILE_INTERFACE* self);

  // Objects are borrowed, and counts are in bytes.
  RTMResult (*ReadText)(RTM_FILE_INTERFACE* self, RTM_OBJECT* target);
  uint32_t (*WriteText)(RTM_FILE_INTERFACE* self, RTM_OBJECT* value);
  uint32_t (*Read)(RTM_FILE_INTERFACE* self, RTM_OBJECT* target, int32_t size);
  uint32_t (*Write)(RTM_FILE_INTERFACE* self, RTM_OBJECT* value, int32_t size);

  // The caller owns what these two load, which may be null.
  RTMResult (*LoadContextTitle)(RTM_FILE_INTERFACE* self, RTM_OBJECT** title,
                                RTMServiceTable* engine);
  RTMResult (*LoadObject)(RTM_FILE_INTERFACE* self, RTM_OBJECT** object, RTMServiceTable* engine);
  // Ends every value of the script, and with them perhaps this File and the calling object.
  RTMResult (*LoadContext)(RTM_FILE_INTERFACE* self, RTMServiceTable* engine);
  RTMResult (*SaveThumbnailImage)(RTM_FILE_INTERFACE* self, RTM_OBJECT* sprite, int32_t width,
                                  int32_t height);
  // A title may be null.
  RTMResult (*SaveObject)(RTM_FILE_INTERFACE* self, RTM_OBJECT* object, RTM_OBJECT* title,
                          RTMServiceTable* engine);
  RTMResult (*SaveContext)(RTM_FILE_INTERFACE* self, RTM_OBJECT* title, RTMServiceTable* engine);
  RTMResult (*DumpObject)(RTM_FILE_INTERFACE* self, RTM_OBJECT* object, RTMServiceTable* engine);
  RTMResult (*DumpContext)(RTM_FILE_INTERFACE* self, RTMServiceTable* engine);

  // A stream over the open file, or null. Release it before the File is closed.
  RTMStreamInterface* (*GetStreamInterface)(RTM_FILE_INTERFACE* self);
};
