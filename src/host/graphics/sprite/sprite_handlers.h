// The handlers of Sprite's script methods, for the table in sprite_methods.cpp. All run under the
// tree lock. They are grouped like the files that define them.
#pragma once

#include "host/graphics/sprite/sprite.h"
#include "script/object/method_call.h"

namespace pimora {

// These functions take the sprite, the call and the arguments already converted to C++ types, and
// hand their result to the script through the call. Objects come as pointers that may be null, and
// the handlers in sprite_image_methods.cpp check the required ones before use. `std::optional`
// marks a number that may be absent. An error about an argument is a message returned directly,
// not a value for the script.
class RTMStructure;

namespace sprite_handlers {

// `inline` gives the files that include this header one and the same object.
inline constexpr ZAMError kWrongArgumentType = u"引数の型が不正です。";

// ---- sprite_image_methods.cpp

ZAMError GetImageInfo(RTMSprite& sprite, MethodCall& call);
// Without `frame` the whole animation is shown, and without `part` the whole frame. A missing
// resource is an error.
ZAMError AttachImage(RTMSprite& sprite, MethodCall& call, RTMResource* resource,
                     std::optional<int32_t> frame, RTMStructure* part);
ZAMError SetAlphaImage(RTMSprite& sprite, MethodCall& call, RTMResource* resource, uint32_t slope);
// `param` is required, but `part` may be null, and then the whole frame is drawn.
ZAMError DrawImage(RTMSprite& sprite, MethodCall& call, RTMResource* resource, RTMStructure* param,
                   uint32_t frame, RTMStructure* part);
ZAMError FillRect(RTMSprite& sprite, MethodCall& call, RTMStructure* rect, Pixel color,
                  uint32_t transparency, uint32_t flags);
ZAMError DrawText(RTMSprite& sprite, MethodCall& call, RTMStructure* param,
                  std::u16string_view text);

// ---- sprite_motion_methods.cpp

ZAMError Set3DViewCamera(RTMSprite& sprite, MethodCall& call, RTMStructure* position,
                         RTMStructure* target, std::optional<double> roll);
ZAMError Get3DViewCamera(RTMSprite& sprite, MethodCall& call, RTMStructure* position,
                         RTMStructure* target, RTMReal* roll);
ZAMError BeginAnimation(RTMSprite& sprite, MethodCall& call, std::optional<int32_t> loops,
                        int32_t first_step, std::optional<int32_t> time, int32_t loop_step,
                        std::optional<int32_t> last_step);
ZAMError SetBlendingEnvelope(RTMSprite& sprite, MethodCall& call, RTMArray* values);
ZAMError SetBezierCurve(RTMSprite& sprite, MethodCall& call, RTMArray* positions, RTMArray* angles,
                        RTMArray* scales);
ZAMError SetCameraCurve(RTMSprite& sprite, MethodCall& call, RTMArray* positions, RTMArray* targets,
                        RTMArray* rolls);
ZAMError BeginActivation(RTMSprite& sprite, MethodCall& call, RTMArray* durations,
                         int32_t repeat_mode);

}  // namespace sprite_handlers
}  // namespace pimora
