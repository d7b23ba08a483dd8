#include "host/graphics/registration.h"

#include "host/graphics/effects/super_sprite.h"
#include "host/graphics/message/message_sprite.h"
#include "host/graphics/movie/movie_sprite.h"
#include "host/graphics/particles/particle_sprite.h"
#include "host/graphics/plugins/interfaces.h"
#include "host/graphics/resource/resource_manager.h"
#include "host/graphics/resource/tone_filter.h"
#include "host/graphics/window/input_filter.h"
#include "host/graphics/window/window.h"
#include "script/object/runtime/vendral_script.h"
#include "script/vm/run_control.h"
#include "sprite/core/tree_lock.h"

namespace pimora {

void RegisterGraphicsClasses() {
  RegisterHostClass<RTMResource>();
  RegisterHostClass<RTMResourceManager>();
  RegisterHostClass<RTMToneFilter>();
  RegisterHostClass<RTMSprite>();
  RegisterHostClass<RTMMessageSprite>();
  RegisterHostClass<RTMSuperSprite>();
  RegisterHostClass<RTMParticleSprite>();
  RegisterHostClass<RTMMovieSprite>();
  RegisterHostClass<RTMWindow>();
  RegisterHostClass<RTMInputFilter>();
  RegisterGraphicsInterfaces();
  // A thread that a save holds must not keep from it the tree of a window that the thread locked.
  // Nor may another script take it before the thread has it back.
  SetParkedLoopHooks(
      {.set_aside = &SuspendWindowLevels,
       .take_back = [](uint32_t milliseconds) { return ResumeTreeLock(milliseconds); },
       .forget = &ForgetWindowLevels});
}

}  // namespace pimora
