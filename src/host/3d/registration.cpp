#include "host/3d/registration.h"

#include "host/3d/joint/model_joint.h"
#include "host/3d/model/polygon_model.h"
#include "host/3d/particles/particle_model.h"
#include "host/3d/render/render_sprite.h"
#include "script/object/runtime/vendral_script.h"

namespace pimora {

void Register3DClasses() {
  RegisterHostClass<RTMPolygonModel>();
  RegisterHostClass<RTMModelJoint>();
  RegisterHostClass<RTMParticleModel>();
  RegisterHostClass<RTMRenderSprite>();
}

}  // namespace pimora
