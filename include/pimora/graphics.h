// The tables of a script's Sprite, Window, Resource and InputFilter. Unless a comment says more, an
// entry does what the script method of the same name does. Truth is 1 here, and times are in
// milliseconds.
#pragma once

#include <stddef.h>

#include "pimora/plugin.h"

typedef struct RTMPoint {
  int32_t x, y;
} RTMPoint;

typedef struct RTMSize {
  int32_t width, height;
} RTMSize;

// All four edges belong to the rectangle.
typedef struct RTMRect {
  int32_t left, top, right, bottom;
} RTMRect;

typedef struct RTMVector2D {
  float x, y;
} RTMVector2D;

typedef struct RTMVector {
  float x, y, z;
} RTMVector;

enum { RTM_IMAGE_RGB = 1, RTM_IMAGE_GREY = 2, RTM_IMAGE_RGBA = 0x04000001 };
enum { RTM_IMAGE_VIEW_HEADER = 48 };

// The engine's images are borrowed, and only their pixels may be changed. To describe memory of
// your own, fill one in with the header RTM_IMAGE_VIEW_HEADER and keep both for as long as they are
// in use. A 32-bit pixel is 0xAARRGGBB.
typedef struct RTMImageBuffer {
  uint32_t header;
  uint32_t format;
  uint8_t* first_line;
  uint32_t* palette;
  size_t palette_size;
  int32_t width, height, bits_per_pixel;
  ptrdiff_t pitch;  // In bytes; may be negative.
  uint32_t transparent_index;
} RTMImageBuffer;

// The script's SpriteParam.
typedef struct RTMSpriteParam {
  uint32_t nFlags;
  RTMPoint ptDstPos, ptRevCenter;
  float rHorzUnit, rVertUnit, rRevAngle, rCrossingAngle;
  uint32_t rgbDimColor, rgbLightColor, nTransparency;
  float rZOrder;
  uint32_t rgbColorParam1;
  float rZScale;
} RTMSpriteParam;

// Offered by everything derived from Sprite. The entries do not lock: while a window shows the
// sprite, call them on that window's thread or between its Lock and Unlock.
typedef struct RTM_SPRITE_INTERFACE RTM_SPRITE_INTERFACE;
struct RTM_SPRITE_INTERFACE {
  RTMImageBuffer* (*GetImage)(RTM_SPRITE_INTERFACE* self);
  // An opaque number; 0 outside any window.
  intptr_t (*GetWindowHandle)(RTM_SPRITE_INTERFACE* self);
  // Shows a Resource's picture or a Sprite's image, and for any other object nothing.
  RTMResult (*AttachImage)(RTM_SPRITE_INTERFACE* self, RTM_OBJECT* source);
  RTMResult (*CreateImageReference)(RTM_SPRITE_INTERFACE* self, RTMImageBuffer* image,
                                    const RTMRect* part);
  // 8 bits for RTM_IMAGE_GREY, otherwise 32. A saved game does not remember this image.
  RTMResult (*CreateImage)(RTM_SPRITE_INTERFACE* self, uint32_t format, int32_t width,
                           int32_t height);
  RTMResult (*Release)(RTM_SPRITE_INTERFACE* self);

  void (*SetBackColor)(RTM_SPRITE_INTERFACE* self, uint32_t color, int32_t fill);
  // Gives the previous setting.
  int32_t (*EnableDynamicMode)(RTM_SPRITE_INTERFACE* self, int32_t enable);
  RTMImageBuffer* (*GetZBuffer)(RTM_SPRITE_INTERFACE* self);
  void (*CreateZBuffer)(RTM_SPRITE_INTERFACE* self);
  RTMResult (*DeleteZBuffer)(RTM_SPRITE_INTERFACE* self);
  const RTMVector* (*GetScreenPosition)(RTM_SPRITE_INTERFACE* self);
  void (*SetScreenPosition)(RTM_SPRITE_INTERFACE* self, const RTMVector* position);
  uint32_t (*GetDrawFunctionFlags)(RTM_SPRITE_INTERFACE* self);
  uint32_t (*GetRenderFunctionFlags)(RTM_SPRITE_INTERFACE* self);
  void (*SetDrawFunctionFlags)(RTM_SPRITE_INTERFACE* self, uint32_t flags);
  void (*SetRenderFunctionFlags)(RTM_SPRITE_INTERFACE* self, uint32_t flags);

  // Null unless the parent is a script's Sprite.
  RTM_OBJECT* (*GetParent)(RTM_SPRITE_INTERFACE* self);
  int32_t (*IsVisible)(RTM_SPRITE_INTERFACE* self);
  RTMResult (*SetVisible)(RTM_SPRITE_INTERFACE* self, int32_t visible);
  void (*GetRectangle)(RTM_SPRITE_INTERFACE* self, RTMRect* rect);
  void (*GetPosition)(RTM_SPRITE_INTERFACE* self, RTMPoint* position);
  RTMResult (*SetPosition)(RTM_SPRITE_INTERFACE* self, int32_t x, int32_t y);
  uint32_t (*GetTransparency)(RTM_SPRITE_INTERFACE* self);
  void (*SetTransparency)(RTM_SPRITE_INTERFACE* self, uint32_t transparency);
  void (*GetParameter)(RTM_SPRITE_INTERFACE* self, RTMSpriteParam* parameter);
  RTMResult (*SetParameter)(RTM_SPRITE_INTERFACE* self, const RTMSpriteParam* parameter);
  // Null is the whole sprite. Gives 0 when there was no need.
  int32_t (*InvalidateRect)(RTM_SPRITE_INTERFACE* self, const RTMRect* rect);
  // Composes the children now.
  RTMResult (*Update)(RTM_SPRITE_INTERFACE* self);

  int32_t (*GetPriority)(RTM_SPRITE_INTERFACE* self);
  void (*SetPriority)(RTM_SPRITE_INTERFACE* self, int32_t priority);
  RTMResult (*AddSprite)(RTM_SPRITE_INTERFACE* self, int32_t priority, RTM_SPRITE_INTERFACE* child);
  RTMResult (*RemoveSprite)(RTM_SPRITE_INTERFACE* self, RTM_SPRITE_INTERFACE* child);
  RTMResult (*DetachAllSprites)(RTM_SPRITE_INTERFACE* self);

  // For the whole process. Clears, then sets, and gives the new flags.
  int32_t (*ModifyAnimationFlags)(RTM_SPRITE_INTERFACE* self, int32_t set, int32_t clear);
  RTMResult (*BeginAnimation)(RTM_SPRITE_INTERFACE* self, int32_t loops, int32_t first_step,
                              int32_t time, int32_t loop_step, int32_t last_step);
  RTMResult (*EndAnimation)(RTM_SPRITE_INTERFACE* self);
  int32_t (*IsDuringAnimation)(RTM_SPRITE_INTERFACE* self);

  RTMResult (*SetAlphaBuffer)(RTM_SPRITE_INTERFACE* self, RTMImageBuffer* mask, uint32_t slope);
  int32_t (*GetBlendDegree)(RTM_SPRITE_INTERFACE* self);
  RTMResult (*SetBlendDegree)(RTM_SPRITE_INTERFACE* self, int32_t degree);

  // Arrays are copied, and a curve that is null stays as it is. These degrees run from 0 to 1.
  RTMResult (*SetBlendingEnvelope)(RTM_SPRITE_INTERFACE* self, const double* degrees,
                                   int32_t count);
  RTMResult (*SetBezierCurve)(RTM_SPRITE_INTERFACE* self, const RTMVector2D* points,
                              int32_t point_count, const double* angles, int32_t angle_count,
                              const RTMVector2D* scales, int32_t scale_count);
  RTMResult (*BeginActivation)(RTM_SPRITE_INTERFACE* self, const int32_t* durations, int32_t count,
                               int32_t repeat_mode);
  // With and without the final values.
  RTMResult (*FinishActivation)(RTM_SPRITE_INTERFACE* self);
  RTMResult (*CancelActivation)(RTM_SPRITE_INTERFACE* self);
  int32_t (*IsActivation)(RTM_SPRITE_INTERFACE* self);
};

// Start with null Strings. GetCommand releases those it replaces; the last pair is the caller's.
typedef struct RTMWindowCommand {
  RTM_OBJECT* id;
  RTM_OBJECT* full_id;
  int32_t notification, parameter;
} RTMWindowCommand;

typedef struct RTM_WINDOW_INTERFACE RTM_WINDOW_INTERFACE;
struct RTM_WINDOW_INTERFACE {
  // An opaque number; 0 without a display.
  intptr_t (*GetWindowHandle)(RTM_WINDOW_INTERFACE* self);
  // The caption is CP932.
  RTMResult (*CreateDisplay)(RTM_WINDOW_INTERFACE* self, const char* caption, int32_t level,
                             int32_t width, int32_t height, int32_t depth, int32_t frequency);
  RTMResult (*CloseDisplay)(RTM_WINDOW_INTERFACE* self);
  uint32_t (*GetOptionalFuncFlag)(RTM_WINDOW_INTERFACE* self);
  void (*SetOptionalFuncFlag)(RTM_WINDOW_INTERFACE* self, uint32_t flags);
  RTMResult (*ChangeCooperationLevel)(RTM_WINDOW_INTERFACE* self, int32_t level);
  RTMResult (*ChangeDisplaySize)(RTM_WINDOW_INTERFACE* self, int32_t width, int32_t height,
                                 int32_t depth, int32_t frequency);
  // As last given to CreateDisplay or ChangeDisplaySize.
  void (*GetRequestedSize)(RTM_WINDOW_INTERFACE* self, RTMSize* size);
  void (*UpdateWindow)(RTM_WINDOW_INTERFACE* self);
  int32_t (*IsWindowActive)(RTM_WINDOW_INTERFACE* self);

  void (*EnableCommandQueue)(RTM_WINDOW_INTERFACE* self, int32_t enable);
  void (*FlushCommandQueue)(RTM_WINDOW_INTERFACE* self, int32_t enable);
  RTMResult (*GetCommand)(RTM_WINDOW_INTERFACE* self, RTMWindowCommand* command, uint32_t timeout,
                          int32_t remove);
  void (*QueueCommand)(RTM_WINDOW_INTERFACE* self, const char16_t* id, int32_t notification,
                       int32_t parameter);
  void (*CallMouseMove)(RTM_WINDOW_INTERFACE* self);

  RTMResult (*Lock)(RTM_WINDOW_INTERFACE* self, uint32_t timeout);
  RTMResult (*Unlock)(RTM_WINDOW_INTERFACE* self);
  RTMResult (*SyncTimePaint)(RTM_WINDOW_INTERFACE* self, uint32_t timeout);
  void (*AsyncTimePaint)(RTM_WINDOW_INTERFACE* self);

  // Takes effect when the pointer next moves.
  void (*ShowCursor)(RTM_WINDOW_INTERFACE* self, int32_t show);
  int32_t (*IsShowCursor)(RTM_WINDOW_INTERFACE* self);

  // `result` may be null. With `post`, another thread does not wait for the call, and gets 0.
  RTMResult (*CallOnWindowThread)(RTM_WINDOW_INTERFACE* self, intptr_t (*function)(void* argument),
                                  void* argument, intptr_t* result, int32_t post);
};

typedef struct RTMStereoVolume {
  float left, right;
} RTMStereoVolume;

enum { RTM_MEDIUM_IMAGE = 1, RTM_MEDIUM_SOUND = 2, RTM_MEDIUM_MIDI = 3 };

// Offered by a Resource, but not by a Sprite. With a null `engine` a name is a plain path.
typedef struct RTM_RESOURCE_INTERFACE RTM_RESOURCE_INTERFACE;
struct RTM_RESOURCE_INTERFACE {
  RTMResult (*LoadFile)(RTM_RESOURCE_INTERFACE* self, const char16_t* name,
                        RTMServiceTable* engine);
  RTMResult (*LoadSoundFile)(RTM_RESOURCE_INTERFACE* self, const char16_t* name, int32_t threshold,
                             RTMServiceTable* engine);
  RTMResult (*LoadMidiFile)(RTM_RESOURCE_INTERFACE* self, const char16_t* name,
                            RTMServiceTable* engine);
  // Becomes a second voice for the other's samples.
  RTMResult (*ShareSound)(RTM_RESOURCE_INTERFACE* self, RTM_RESOURCE_INTERFACE* other);
  RTMResult (*Release)(RTM_RESOURCE_INTERFACE* self);

  RTMResult (*PlayFrom)(RTM_RESOURCE_INTERFACE* self, int32_t start, int32_t end, int32_t loop,
                        int32_t rewind_position, int32_t group);
  RTMResult (*Stop)(RTM_RESOURCE_INTERFACE* self);
  RTMResult (*Pause)(RTM_RESOURCE_INTERFACE* self);
  RTMResult (*Restart)(RTM_RESOURCE_INTERFACE* self);
  RTMResult (*GetVolume)(RTM_RESOURCE_INTERFACE* self, float* left, float* right);
  RTMResult (*SetVolume)(RTM_RESOURCE_INTERFACE* self, float left, float right);
  int32_t (*IsPlaying)(RTM_RESOURCE_INTERFACE* self);

  // One segment of a curve.
  RTMResult (*SetVolumeEnvelope)(RTM_RESOURCE_INTERFACE* self, const RTMStereoVolume points[4],
                                 int32_t duration);
  RTMResult (*CancelVolumeEnvelope)(RTM_RESOURCE_INTERFACE* self);
  int32_t (*IsPendingEnvelope)(RTM_RESOURCE_INTERFACE* self);
  float (*GetTotalVolume)(RTM_RESOURCE_INTERFACE* self, int32_t group);
  RTMResult (*SetTotalVolume)(RTM_RESOURCE_INTERFACE* self, int32_t group, float volume);

  // A medium is opaque. AttachObject shares one that GetObject gave and a Resource still holds; it
  // refuses any other. `name`, which may be null, is the file that a saved game loads it from.
  RTMResult (*AttachObject)(RTM_RESOURCE_INTERFACE* self, void* medium, int32_t kind,
                            const char16_t* name);
  void* (*GetObject)(RTM_RESOURCE_INTERFACE* self);
};

typedef struct RTMInputEvent {
  int32_t device, device_number, code;
} RTMInputEvent;

typedef struct RTM_INPUT_FILTER_INTERFACE RTM_INPUT_FILTER_INTERFACE;
struct RTM_INPUT_FILTER_INTERFACE {
  RTMResult (*LoadInputFilter)(RTM_INPUT_FILTER_INTERFACE* self, const char16_t* name,
                               RTMServiceTable* engine);
  RTMResult (*DeleteInputFilter)(RTM_INPUT_FILTER_INTERFACE* self);
  // Unlike the script methods, these two leave the filter's Reference to its Window alone.
  RTMResult (*OpenFilter)(RTM_INPUT_FILTER_INTERFACE* self, int32_t through_sprite,
                          RTM_OBJECT* window);
  RTMResult (*CloseFilter)(RTM_INPUT_FILTER_INTERFACE* self);

  // A message for the calling thread ends the wait early.
  RTMResult (*GetInputEvent)(RTM_INPUT_FILTER_INTERFACE* self, RTMInputEvent* event,
                             uint32_t timeout);
  RTMResult (*FlushInputQueue)(RTM_INPUT_FILTER_INTERFACE* self, int32_t limit);

  uint32_t (*GetCapturedJoyStick)(RTM_INPUT_FILTER_INTERFACE* self);
  RTMResult (*GetStickPosition)(RTM_INPUT_FILTER_INTERFACE* self, RTMVector* position,
                                int32_t device_number);
  int32_t (*IsJoyButtonPushing)(RTM_INPUT_FILTER_INTERFACE* self, int32_t code,
                                int32_t device_number);
  int32_t (*GetJoyButtonPushed)(RTM_INPUT_FILTER_INTERFACE* self, int32_t code,
                                int32_t device_number);
  RTMResult (*FlushJoyButtonPushed)(RTM_INPUT_FILTER_INTERFACE* self, int32_t device_number,
                                    int32_t code);

  // In the client area of the filter's window, or without one on the screen. Moving gives 1.
  void (*GetCursorPos)(RTM_INPUT_FILTER_INTERFACE* self, RTMPoint* position);
  int32_t (*MoveCursorPos)(RTM_INPUT_FILTER_INTERFACE* self, int32_t x, int32_t y);
};
