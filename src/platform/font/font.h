// The installed fonts, at a size, one UTF-16 unit at a time: no kerning and no shaping.
//
// Opening is cheap after the first time, because recently used fonts are kept together with the
// glyphs they have rendered. A family that is not installed is replaced by a Japanese one, which
// also supplies the characters that a font lacks. Any thread may use any font.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pimora::platform {

struct FontRequest {
  // With '@' in front, full-width characters lie on their left side, so that they stand upright
  // once the line is turned clockwise into a column.
  std::u16string family = {};
  // Pixels. Positive is the height of the cell (ascent + descent), negative that of the em, and 0
  // a default.
  int32_t height = 0;
  int32_t average_width = 0;  // 0 keeps the font's proportions.
  bool bold = false;
  bool italic = false;
  bool fixed_pitch = false;  // Guides the choice of a replacement.

  friend auto operator<=>(const FontRequest&, const FontRequest&) = default;
};

struct FontMetrics {
  int32_t ascent = 0;
  int32_t descent = 0;
};

enum class GlyphMode { kSmooth, kMonochrome };

struct Glyph {
  static constexpr uint8_t kFullCoverage = 64;

  int32_t left = 0;  // From the pen to the first column.
  int32_t top = 0;   // From the baseline up to the first row.
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage = {};  // Rows without padding. Monochrome has only 0 and full.
};

class Font {
 public:
  // Never null. Without any scalable font on the system, the font leaves no ink but its
  // characters still advance.
  static std::shared_ptr<Font> Open(const FontRequest& request);
  // Whether a scalable family has this name in any language, ignoring case and blanks.
  static bool FamilyExists(std::u16string_view family);

  virtual ~Font() = default;

  virtual const FontRequest& Request() const = 0;
  // Of the font that was found.
  virtual std::u16string Family() const = 0;
  virtual FontMetrics Metrics() const = 0;
  // Whether it was designed bold, rather than being thickened on request.
  virtual bool IsBoldFace() const = 0;
  // False for the font that stands in when the system has none.
  virtual bool LeavesInk() const { return true; }

  virtual int32_t Advance(char16_t character) = 0;
  // Null for a character that leaves no ink.
  virtual std::shared_ptr<const Glyph> Render(char16_t character, GlyphMode mode) = 0;
};

}  // namespace pimora::platform
