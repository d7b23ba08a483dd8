// Settings for the leak checker. These are definitions: one file of each program includes them.
#pragma once

#ifdef PIMORA_SANITIZED
// The message bus library that the desktop starts keeps a few blocks for the life of the process in
// ways that look lost. The engine itself never calls it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
