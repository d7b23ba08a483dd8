// The classes through which scripts build, animate and show 3D scenes.
#pragma once

namespace pimora {

void Register3DClasses();

}  // namespace pimora
