// Virtual-key numbers: how scripts and key-assignment files name keys and mouse buttons. Letters
// and digits are their upper-case ASCII codes.
#pragma once

#include <cstdint>

namespace pimora::platform {

enum VirtualKey : int32_t {
  kKeyNone = 0,
  kKeyLeftButton = 1,
  kKeyRightButton = 2,
  kKeyMiddleButton = 4,
  kKeyExtraButton = 5,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyClear = 12,
  kKeyReturn = 13,
  kKeyShift = 16,
  kKeyControl = 17,
  kKeyAlt = 18,
  kKeyPause = 19,
  kKeyCapsLock = 20,
  kKeyKana = 21,
  kKeyKanji = 25,
  kKeyEscape = 27,
  kKeyConvert = 28,
  kKeyNonConvert = 29,
  kKeySpace = 32,
  kKeyPageUp = 33,
  kKeyPageDown = 34,
  kKeyEnd = 35,
  kKeyHome = 36,
  kKeyLeft = 37,
  kKeyUp = 38,
  kKeyRight = 39,
  kKeyDown = 40,
  kKeyPrintScreen = 44,
  kKeyInsert = 45,
  kKeyDelete = 46,
  kKeyLeftSystem = 91,
  kKeyRightSystem = 92,
  kKeyMenu = 93,
  kKeyPad0 = 96,  // To 105 for 9.
  kKeyPadMultiply = 106,
  kKeyPadAdd = 107,
  kKeyPadSubtract = 109,
  kKeyPadDecimal = 110,
  kKeyPadDivide = 111,
  kKeyF1 = 112,  // To 135 for F24.
  kKeyF4 = 115,
  kKeyF10 = 121,
  kKeyF13 = 124,
  kKeyNumLock = 144,
  kKeyScrollLock = 145,
  kKeySemicolon = 186,
  kKeyEquals = 187,
  kKeyComma = 188,
  kKeyMinus = 189,
  kKeyPeriod = 190,
  kKeySlash = 191,
  kKeyBackquote = 192,
  kKeyLeftBracket = 219,
  kKeyBackslash = 220,
  kKeyRightBracket = 221,
  kKeyQuote = 222,
  kKeySecondBackslash = 226,
};

// Modifier state, placed so that it can be OR-ed into a key number.
enum KeyModifier : int32_t {
  kModifierShift = 0x1000,
  kModifierControl = 0x2000,
  kModifierAlt = 0x4000,
  kModifierCapsLock = 0x8000,  // Toggled on, not held.
};

// What is held during a pointer event.
enum PointerFlag : uint32_t {
  kPointerLeft = 0x01,
  kPointerRight = 0x02,
  kPointerShift = 0x04,
  kPointerControl = 0x08,
  kPointerMiddle = 0x10,
  kPointerExtra = 0x20,
};

}  // namespace pimora::platform
