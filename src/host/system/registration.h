// The classes through which scripts reach the system: files, saved games and threads.
#pragma once

namespace pimora {

void RegisterSystemClasses();

}  // namespace pimora
