// The classes through which scripts show pictures, play sounds and hear from the player.
#pragma once

namespace pimora {

void RegisterGraphicsClasses();

}  // namespace pimora
