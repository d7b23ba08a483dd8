// SDL's keys, modifiers and buttons in the numbers that scripts know.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace pimora::platform::sdl {

// kKeyNone for a key without a number.
int32_t ToVirtualKey(const SDL_Keysym& key);

// What the key types when no input method is at work, or 0. Shifted symbols follow the US layout.
char16_t ToCharacter(const SDL_Keysym& key);

int32_t ToModifiers(uint32_t sdl_modifiers);
int32_t ToButtonKey(uint8_t sdl_button);
uint32_t ToPointerFlags(uint32_t sdl_buttons, int32_t modifiers);

}  // namespace pimora::platform::sdl
