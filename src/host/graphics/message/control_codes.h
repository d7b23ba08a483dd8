// The mark-up of message text. A code starts with a backslash, and most end with a colon:
//
//   \\                   a backslash            \n:                a line break
//   \b  \nb              bold on, off           \i  \ni            italic on, off
//   \c;RRGGBB:           text colour            \c;RRGGBB;RRGGBB:  text and shadow colour
//   \f;face:             font                   \style;name:       another style of the skin
//   \s;24:  \s;+4:       font size              \h;32:  \h;+4:     line height
//   \v;30:  \v;30;200:   interval, and fade     \center:  \right:  align the next run of text
//   \r;base;ruby:        ruby                   \x;name:           an image of the skin
//   \n;word;word:        words that are not split, and go to the next page together
//
// \c: \f: \s: \h: and \v: go back to normal. A relative size counts from the present one, but a
// relative line height from the base style's. Nothing is an error: what is no code is dropped.
#pragma once

#include <cstddef>
#include <string_view>

namespace pimora {

class EFormResourceManager;
class MessageLayout;

// Where \style and \x look.
struct MessageSkin {
  const EFormResourceManager* resources = nullptr;  // May be null.
  std::u16string_view style_name;                   // What an empty name stands for.
};

// Returns how much of the text was used. When a page is full, the rest goes on the next one.
size_t OutputMarkedUpText(MessageLayout& layout, std::u16string_view text, const MessageSkin& skin);

}  // namespace pimora
