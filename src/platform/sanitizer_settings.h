// Settings for the sanitizers. These are definitions: one file of each program includes them.
#pragma once

#ifdef PIMORA_SANITIZED
// The message bus library that the desktop starts keeps a few blocks for the life of the process in
// ways that look lost. The engine itself never calls it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

// The MIDI synthesiser's library runs its voices on an OpenMP thread pool whose runtime is not
// built for the thread checker, which then takes the pool's own hand-overs for races. None of it is
// the engine's code.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libgomp.so\ncalled_from_lib:libgomp.so.1\n";
}
#endif
