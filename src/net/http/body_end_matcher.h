// Spots the closing tag of an HTML document in a body that arrives in pieces: "</html>" in any
// case, with any white space around the word.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/text/characters.h"

namespace pimora {

class BodyEndMatcher {
 public:
  // Whether the tag ends within these bytes.
  bool Feed(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) {
      if (!Advance(static_cast<char>(byte))) {
        position_ = 0;
        Advance(static_cast<char>(byte));
      }
      if (position_ < kMarker.size()) continue;
      position_ = 0;
      return true;
    }
    return false;
  }

 private:
  static constexpr std::string_view kMarker = "</ html >";  // A blank stands for any white space.

  bool Advance(char character) {
    if (kMarker[position_] == ' ') {
      if (IsWhiteSpace(character)) return true;
      ++position_;
    }
    if (ToAsciiLower(character) != kMarker[position_]) return false;
    ++position_;
    return true;
  }

  size_t position_ = 0;
};

}  // namespace pimora
