/*
 * Translates SDL's keys, modifiers and buttons into the engine's numbers and flags, using constant
 * tables and no state. ToVirtualKey() tries the symbol first, by ranges and then by tables, and
 * falls back on the key's place. ToCharacter() builds on its result to work out what was typed
 * when no input method does so. The remaining functions map one set of bits or codes onto another.
 */
#include "platform/modules/desktop/key_map.h"

#include <string_view>

#include "platform/desktop/virtual_key.h"

namespace pimora::platform::sdl {
namespace {

struct NamedKey {
  SDL_Keycode symbol;
  int32_t number;
};

// The left and right shift keys share one number, as do the control keys, the alt keys, and Return
// with the pad's Enter.
constexpr NamedKey kNamedKeys[] = {
    {SDLK_BACKSPACE, kKeyBackspace},
    {SDLK_TAB, kKeyTab},
    {SDLK_RETURN, kKeyReturn},
    {SDLK_KP_ENTER, kKeyReturn},
    {SDLK_LSHIFT, kKeyShift},
    {SDLK_RSHIFT, kKeyShift},
    {SDLK_LCTRL, kKeyControl},
    {SDLK_RCTRL, kKeyControl},
    {SDLK_LALT, kKeyAlt},
    {SDLK_RALT, kKeyAlt},
    {SDLK_PAUSE, kKeyPause},
    {SDLK_CAPSLOCK, kKeyCapsLock},
    {SDLK_ESCAPE, kKeyEscape},
    {SDLK_SPACE, kKeySpace},
    {SDLK_PAGEUP, kKeyPageUp},
    {SDLK_PAGEDOWN, kKeyPageDown},
    {SDLK_END, kKeyEnd},
    {SDLK_HOME, kKeyHome},
    {SDLK_LEFT, kKeyLeft},
    {SDLK_UP, kKeyUp},
    {SDLK_RIGHT, kKeyRight},
    {SDLK_DOWN, kKeyDown},
    {SDLK_PRINTSCREEN, kKeyPrintScreen},
    {SDLK_INSERT, kKeyInsert},
    {SDLK_DELETE, kKeyDelete},
    {SDLK_LGUI, kKeyLeftSystem},
    {SDLK_RGUI, kKeyRightSystem},
    {SDLK_APPLICATION, kKeyMenu},
    {SDLK_MENU, kKeyMenu},
    {SDLK_KP_MULTIPLY, kKeyPadMultiply},
    {SDLK_KP_PLUS, kKeyPadAdd},
    {SDLK_KP_MINUS, kKeyPadSubtract},
    {SDLK_KP_DIVIDE, kKeyPadDivide},
    {SDLK_NUMLOCKCLEAR, kKeyNumLock},
    {SDLK_SCROLLLOCK, kKeyScrollLock},
};

// Punctuation goes by its place on the keyboard, whatever the layout prints there.
struct PlacedKey {
  SDL_Scancode place;
  int32_t number;
};

constexpr PlacedKey kPlacedKeys[] = {
    {SDL_SCANCODE_SEMICOLON, kKeySemicolon},
    {SDL_SCANCODE_EQUALS, kKeyEquals},
    {SDL_SCANCODE_COMMA, kKeyComma},
    {SDL_SCANCODE_MINUS, kKeyMinus},
    {SDL_SCANCODE_PERIOD, kKeyPeriod},
    {SDL_SCANCODE_SLASH, kKeySlash},
    {SDL_SCANCODE_GRAVE, kKeyBackquote},
    {SDL_SCANCODE_LEFTBRACKET, kKeyLeftBracket},
    {SDL_SCANCODE_BACKSLASH, kKeyBackslash},
    {SDL_SCANCODE_RIGHTBRACKET, kKeyRightBracket},
    {SDL_SCANCODE_APOSTROPHE, kKeyQuote},
    {SDL_SCANCODE_NONUSBACKSLASH, kKeySecondBackslash},
    {SDL_SCANCODE_INTERNATIONAL1, kKeySecondBackslash},
    {SDL_SCANCODE_INTERNATIONAL2, kKeyKana},
    {SDL_SCANCODE_INTERNATIONAL3, kKeyBackslash},
    {SDL_SCANCODE_INTERNATIONAL4, kKeyConvert},
    {SDL_SCANCODE_INTERNATIONAL5, kKeyNonConvert},
    {SDL_SCANCODE_LANG5, kKeyKanji},
};

// The numeric pad moves the caret while Num Lock is off.
struct PadKey {
  SDL_Keycode symbol;
  int32_t locked;
  int32_t unlocked;
};

constexpr PadKey kPadKeys[] = {
    {SDLK_KP_0, kKeyPad0, kKeyInsert},
    {SDLK_KP_1, kKeyPad0 + 1, kKeyEnd},
    {SDLK_KP_2, kKeyPad0 + 2, kKeyDown},
    {SDLK_KP_3, kKeyPad0 + 3, kKeyPageDown},
    {SDLK_KP_4, kKeyPad0 + 4, kKeyLeft},
    {SDLK_KP_5, kKeyPad0 + 5, kKeyClear},
    {SDLK_KP_6, kKeyPad0 + 6, kKeyRight},
    {SDLK_KP_7, kKeyPad0 + 7, kKeyHome},
    {SDLK_KP_8, kKeyPad0 + 8, kKeyUp},
    {SDLK_KP_9, kKeyPad0 + 9, kKeyPageUp},
    {SDLK_KP_PERIOD, kKeyPadDecimal, kKeyDelete},
};

// Indexed from kKeyPad0.
constexpr std::u16string_view kPadCharacters = u"0123456789*+,-./";

// The two strings run in step, as on a US keyboard: shift turns the symbol at an index of the
// first into the one at the same index of the second. A change to one needs its match in the
// other.
constexpr std::u16string_view kPlainSymbols = u"`1234567890-=[]\\;',./";
constexpr std::u16string_view kShiftedSymbols = u"~!@#$%^&*()_+{}|:\"<>?";

bool IsLetter(SDL_Keycode symbol) { return symbol >= SDLK_a && symbol <= SDLK_z; }

// Last resort for symbols that no range or table knows. A Cyrillic letter on the A key gives 'A',
// and the ampersand that a French layout has on the 1 key gives '1'.
int32_t KeyFromPlace(SDL_Scancode place) {
  // On a layout without Latin letters the keys still go by their Latin names.
  if (place >= SDL_SCANCODE_A && place <= SDL_SCANCODE_Z) return 'A' + (place - SDL_SCANCODE_A);
  // SDL counts the digit row from 1 to 9 and puts 0 after them, so 0 needs a line of its own.
  if (place >= SDL_SCANCODE_1 && place <= SDL_SCANCODE_9) return '1' + (place - SDL_SCANCODE_1);
  if (place == SDL_SCANCODE_0) return '0';
  for (const PlacedKey& key : kPlacedKeys) {
    if (key.place == place) return key.number;
  }
  return kKeyNone;
}

}  // namespace

int32_t ToVirtualKey(const SDL_Keysym& key) {
  const SDL_Keycode symbol = key.sym;
  // The symbol goes before the place, so on a French layout the key labelled A counts as A, though
  // a US keyboard has Q there.
  if (IsLetter(symbol)) return 'A' + (symbol - SDLK_a);
  if (symbol >= SDLK_0 && symbol <= SDLK_9) return symbol;
  if (symbol >= SDLK_F1 && symbol <= SDLK_F12) return kKeyF1 + (symbol - SDLK_F1);
  // F13 to F24 do not follow F12 in SDL's numbering, hence the two ranges.
  if (symbol >= SDLK_F13 && symbol <= SDLK_F24) return kKeyF13 + (symbol - SDLK_F13);
  for (const NamedKey& named : kNamedKeys) {
    if (named.symbol == symbol) return named.number;
  }
  for (const PadKey& pad : kPadKeys) {
    // Pad 7 is kKeyPad0 + 7 with Num Lock on and kKeyHome with it off.
    if (pad.symbol == symbol) return (key.mod & KMOD_NUM) != 0 ? pad.locked : pad.unlocked;
  }
  return KeyFromPlace(key.scancode);
}

char16_t ToCharacter(const SDL_Keysym& key) {
  if ((key.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return 0;

  const int32_t number = ToVirtualKey(key);
  // The pad comes before the range check below, which its symbols would fail. With Num Lock off,
  // pad 7 has become kKeyHome, misses this range and types nothing.
  if (number >= kKeyPad0 && number <= kKeyPadDivide) {
    return kPadCharacters[static_cast<size_t>(number - kKeyPad0)];
  }
  // Control characters and symbols past ASCII end here, so a key such as é types nothing by this
  // way.
  if (key.sym < SDLK_SPACE || key.sym >= SDLK_DELETE) return 0;

  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const auto plain = static_cast<char16_t>(key.sym);
  if (IsLetter(key.sym)) {
    // Caps Lock and shift cancel each other out: with both, the A key types "a". `number` is the
    // capital letter's code.
    const bool upper = shift != ((key.mod & KMOD_CAPS) != 0);
    return upper ? static_cast<char16_t>(number) : plain;
  }
  const size_t symbol = kPlainSymbols.find(plain);
  // Shift with 2, at index 2 in both strings, gives "@". A symbol that is not in the table, such
  // as a space, is typed unchanged.
  return shift && symbol != std::u16string_view::npos ? kShiftedSymbols[symbol] : plain;
}

int32_t ToModifiers(uint32_t sdl_modifiers) {
  int32_t modifiers = 0;
  if ((sdl_modifiers & KMOD_SHIFT) != 0) modifiers |= kModifierShift;
  if ((sdl_modifiers & KMOD_CTRL) != 0) modifiers |= kModifierControl;
  if ((sdl_modifiers & KMOD_ALT) != 0) modifiers |= kModifierAlt;
  if ((sdl_modifiers & KMOD_CAPS) != 0) modifiers |= kModifierCapsLock;
  return modifiers;
}

int32_t ToButtonKey(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return kKeyLeftButton;
    case SDL_BUTTON_RIGHT:
      return kKeyRightButton;
    case SDL_BUTTON_MIDDLE:
      return kKeyMiddleButton;
    // Both X buttons, and whatever SDL numbers beyond them, share one key.
    default:
      return kKeyExtraButton;
  }
}

uint32_t ToPointerFlags(uint32_t sdl_buttons, int32_t modifiers) {
  uint32_t flags = 0;
  if ((sdl_buttons & SDL_BUTTON_LMASK) != 0) flags |= kPointerLeft;
  if ((sdl_buttons & SDL_BUTTON_RMASK) != 0) flags |= kPointerRight;
  if ((sdl_buttons & SDL_BUTTON_MMASK) != 0) flags |= kPointerMiddle;
  // The two X buttons share one flag, so it stays set until both are up.
  if ((sdl_buttons & (SDL_BUTTON_X1MASK | SDL_BUTTON_X2MASK)) != 0) flags |= kPointerExtra;
  if ((modifiers & kModifierShift) != 0) flags |= kPointerShift;
  if ((modifiers & kModifierControl) != 0) flags |= kPointerControl;
  return flags;
}

}  // namespace pimora::platform::sdl
