// A module cannot call into the executable, so it uses only the headers of platform/ and the few
// sources of it that the build adds, none of which keeps state that the engine shares.
// Fonts through FreeType. One lock covers the library, the catalogue and every cache.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/font/font.h"
#include "platform/font/font_module.h"
#include "platform/modules/fonts/font_catalog.h"
#include "platform/text/unicode.h"

namespace pimora::platform {
namespace {

// Used when a request gives height 0.
constexpr int32_t kDefaultCellHeight = 16;
constexpr int32_t kLargestEm = 4096;
constexpr size_t kKeptFonts = 24;
// Checked before a glyph is added, so a cache may pass this by one glyph.
constexpr size_t kGlyphBytesPerFont = 2 << 20;
constexpr FT_Pos kPixel = 64;  // Outlines are in 26.6.
constexpr FT_Fixed kUnit = 0x10000;
// Shifts x by a fifth of y: a point 20 pixels above the baseline moves 4 to the right, and the
// baseline stays put.
constexpr FT_Matrix kSlant = {kUnit, kUnit / 5, 0, kUnit};
// Takes (x, y) to (-y, x), about the origin on the baseline.
constexpr FT_Matrix kQuarterTurnLeft = {0, -kUnit, kUnit, 0};

// In a column these follow the direction of the line, and the others keep to the top right corner.
constexpr std::u16string_view kTurnedWithLine =
    u"ー〜～＝＿｜（）［］｛｝〈〉《》「」『』【】〔〕＜＞";
constexpr std::u16string_view kCornerPunctuation = u"、。，．";

// The first range stops at U+FF60 because the half-width forms begin at U+FF61.
bool IsFullWidth(char16_t character) {
  return (character >= 0x2E80 && character <= 0xFF60) ||
         (character >= 0xFFE0 && character <= 0xFFE6);
}

// Rounds to the nearest pixel, with halves going up: 95 gives 1 and 96 gives 2.
int32_t ToPixels(FT_Pos distance) { return static_cast<int32_t>((distance + kPixel / 2) >> 6); }

// Japanese families mark the proportional variant with a P, and the plain name has a fixed pitch.
bool NamesFixedPitch(std::u16string_view family) {
  // The leading space belongs to the suffix. A P between the space and the word therefore prevents
  // a match.
  return family.ends_with(u" ゴシック") || family.ends_with(u" 明朝");
}

struct Library {
  // Never destroyed, because fonts may outlive the statics.
  static Library& Get() {
    static auto* const library = new Library;
    return *library;
  }

  Library() { FT_Init_FreeType(&freetype); }

  // Null for a file that has no outlines.
  FT_Face OpenFace(const std::optional<FontFile>& file) {
    if (!file) return nullptr;
    // A failed open is remembered as null, so each file and index is tried once. Entries are never
    // removed, which keeps the bare FT_Face pointers in the fonts valid.
    const auto [entry, is_new] = faces.try_emplace({file->path, file->index}, nullptr);
    FT_Face& face = entry->second;
    if (is_new && FT_New_Face(freetype, file->path.c_str(), file->index, &face) != 0)
      face = nullptr;
    return face != nullptr && FT_IS_SCALABLE(face) ? face : nullptr;
  }

  // Recursive, since opening one font may destroy another.
  std::recursive_mutex lock;
  FT_Library freetype = nullptr;
  std::map<std::pair<std::string, int>, FT_Face> faces;
  std::list<std::shared_ptr<Font>> recent_fonts;  // The latest first.
};

using Lock = std::lock_guard<std::recursive_mutex>;

// The size of the em in pixels.
struct EmSize {
  int32_t width;
  int32_t height;
};

// A positive height is that of the whole cell, ascent plus descent; a negative one is that of the
// em. With 2048 units to the em, ascender 1900 and descender -500, height 24 gives an em of 20
// pixels, and -24 gives 24.
EmSize ChooseEmSize(FT_Face face, const FontRequest& request) {
  const auto* const os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // Adding half the divisor rounds to nearest. A divisor that is not positive gives way to the em,
  // and the result stays within 1 to kLargestEm.
  const auto to_em = [face](int64_t pixels, int64_t font_units) {
    const int64_t units = font_units > 0 ? font_units : face->units_per_EM;
    const int64_t em = (pixels * face->units_per_EM + units / 2) / units;
    return static_cast<int32_t>(std::clamp<int64_t>(em, 1, kLargestEm));
  };

  const int64_t height = request.height != 0 ? request.height : kDefaultCellHeight;
  const int32_t em = height > 0 ? to_em(height, face->ascender - face->descender)
                                : to_em(-height, face->units_per_EM);
  if (request.average_width <= 0 || os2 == nullptr) return {em, em};
  // Stretches the face sideways until its average character has the requested width. With an
  // average of 1024 units in 2048, a width of 10 gives an em 20 pixels wide.
  return {to_em(request.average_width, os2->xAvgCharWidth), em};
}

// A shared face at one size.
class SizedFace {
 public:
  // Several fonts may share the face, so each brings its own FT_Size. It must be active before the
  // pixel sizes are set, or another font's size would change. If none can be made, size_ stays
  // null and Load returns null.
  SizedFace(FT_Face face, EmSize em) : face_(face) {
    if (FT_New_Size(face, &size_) != 0) return;
    FT_Activate_Size(size_);
    FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(em.width), static_cast<FT_UInt>(em.height));
  }
  ~SizedFace() {
    // Whoever drops the last reference to a font may not hold the lock, and freeing a size changes
    // the shared face.
    const Lock lock(Library::Get().lock);
    FT_Done_Size(size_);
  }
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;

  FT_Face face() const { return face_; }
  // Index 0 stands for a missing glyph.
  bool Has(char16_t character) const { return FT_Get_Char_Index(face_, character) != 0; }

  // Valid until the face loads another.
  FT_GlyphSlot Load(char16_t character, GlyphMode mode) const {
    // Light hinting leaves widths alone, so that one advance serves both modes.
    const FT_Int32 hinting =
        mode == GlyphMode::kSmooth ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO;
    // Another font may have used the shared face since the last call, so the size is activated
    // every time.
    if (FT_Activate_Size(size_) != 0) return nullptr;
    // Embedded bitmaps are refused because the made-up styles and the turning work on outlines.
    if (FT_Load_Char(face_, character, FT_LOAD_NO_BITMAP | hinting) != 0) return nullptr;
    return face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE ? face_->glyph : nullptr;
  }

 private:
  FT_Face face_;
  FT_Size size_ = nullptr;
};

// Copies the slot's bitmap into a glyph of its own, since the next load overwrites the slot. Null
// means there is nothing to draw, as for a space.
std::shared_ptr<const Glyph> Rasterize(FT_GlyphSlot slot, GlyphMode mode) {
  const bool smooth = mode == GlyphMode::kSmooth;
  if (slot->outline.n_points == 0) return nullptr;
  if (FT_Render_Glyph(slot, smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) {
    return nullptr;
  }
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.width == 0 || bitmap.rows == 0) return nullptr;

  Glyph glyph = {slot->bitmap_left, slot->bitmap_top, static_cast<int32_t>(bitmap.width),
                 static_cast<int32_t>(bitmap.rows)};
  glyph.coverage.reserve(size_t{bitmap.width} * bitmap.rows);
  for (int32_t y = 0; y < glyph.height; ++y) {
    // Rows may be padded, so they are stepped by pitch and not by width.
    const uint8_t* const row = bitmap.buffer + ptrdiff_t{y} * bitmap.pitch;
    for (int32_t x = 0; x < glyph.width; ++x) {
      // Monochrome rows hold eight pixels to a byte, leftmost in the top bit: x = 10 is bit 5 of
      // byte 1.
      const int grey = smooth ? row[x] : 255 * ((row[x / 8] >> (7 - x % 8)) & 1);
      // Rescales with rounding, so that 0 stays 0 and 255 becomes exactly kFullCoverage.
      glyph.coverage.push_back(static_cast<uint8_t>((grey * Glyph::kFullCoverage + 127) / 255));
    }
  }
  return std::make_shared<const Glyph>(std::move(glyph));
}

class FreeTypeFont final : public Font {
 public:
  FreeTypeFont(const FontRequest& request, FT_Face face, bool fixed_pitch)
      : request_(request),
        fixed_pitch_(fixed_pitch),
        em_(ChooseEmSize(face, request)),
        primary_(face, em_) {}

  const FontRequest& Request() const override { return request_; }

  std::u16string Family() const override {
    const char* const name = primary_.face()->family_name;
    return FromUtf8(name != nullptr ? name : "");
  }

  // Follows the em that was chosen, not the request. In the example at ChooseEmSize, an em of 20
  // gives 19 above and 5 below, which add up to the 24 asked for.
  FontMetrics Metrics() const override {
    const FT_Face face = primary_.face();
    const auto scaled = [&](FT_Long units) {
      return static_cast<int32_t>(FT_MulDiv(units, em_.height, face->units_per_EM));
    };
    return {scaled(face->ascender), scaled(-face->descender)};
  }

  bool IsBoldFace() const override {
    return (primary_.face()->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  }

  // Measured after styling, so made-up bold and turned characters report the room they really
  // take. A character that fails to load is kept with advance 0.
  int32_t Advance(char16_t character) override {
    const Lock lock(Library::Get().lock);
    const auto [entry, is_new] = advances_.try_emplace(character, 0);
    if (is_new) {
      const FT_GlyphSlot slot = LoadStyled(character, GlyphMode::kSmooth);
      if (slot != nullptr) entry->second = ToPixels(slot->advance.x);
    }
    return entry->second;
  }

  std::shared_ptr<const Glyph> Render(char16_t character, GlyphMode mode) override {
    const Lock lock(Library::Get().lock);
    if (glyph_bytes_ > kGlyphBytesPerFont) {
      // The whole cache goes at once. Glyphs already handed out live on through their shared
      // pointers.
      glyphs_.clear();
      glyph_bytes_ = 0;
    }
    // The character fills the low 16 bits and the mode sits above them, so the two modes never
    // share an entry.
    const uint32_t key = static_cast<uint32_t>(mode) << 16 | character;
    const auto [entry, is_new] = glyphs_.try_emplace(key);
    if (is_new) {
      if (const FT_GlyphSlot slot = LoadStyled(character, mode))
        entry->second = Rasterize(slot, mode);
      // Null results stay in the cache too, but count for no bytes.
      if (entry->second != nullptr) glyph_bytes_ += entry->second->coverage.size();
    }
    return entry->second;
  }

 private:
  // The fallback is opened at the first character that the primary face lacks. If neither face has
  // it, the primary one draws its missing-glyph shape.
  const SizedFace& FaceFor(char16_t character) {
    if (primary_.Has(character)) return primary_;
    if (fallback_ == nullptr) {
      const FT_Face face = Library::Get().OpenFace(FindFallbackFontFile(fixed_pitch_));
      if (face == nullptr) return primary_;
      fallback_ = std::make_unique<SizedFace>(face, em_);
    }
    return fallback_->Has(character) ? *fallback_ : primary_;
  }

  // Makes up whichever styles the face does not have by itself.
  FT_GlyphSlot LoadStyled(char16_t character, GlyphMode mode) {
    const FT_GlyphSlot slot = FaceFor(character).Load(character, mode);
    if (slot == nullptr) return nullptr;

    // Asks the slot's face, because the fallback may lack a style that the primary face has.
    const FT_Long own_style = slot->face->style_flags;
    if (request_.bold && (own_style & FT_STYLE_FLAG_BOLD) == 0) {
      // A thirty-second of the em, but at least three quarters of a pixel: an em of 48 gives 1.5
      // pixels, and one of 16 gives 0.75 instead of 0.5. Upright strokes gain twice as much as
      // level ones.
      const FT_Pos weight = std::max<FT_Pos>(em_.height * kPixel / 32, kPixel * 3 / 4);
      FT_Outline_EmboldenXY(&slot->outline, weight, weight / 2);
      slot->advance.x += weight;
    }
    if (request_.italic && (own_style & FT_STYLE_FLAG_ITALIC) == 0) {
      FT_Outline_Transform(&slot->outline, &kSlant);
    }
    // Comes last, so that bold and slant are applied while the glyph still stands upright.
    if (request_.family.starts_with(u'@') && IsFullWidth(character) &&
        kTurnedWithLine.find(character) == std::u16string_view::npos) {
      LayOnSide(slot, character);
    }
    return slot;
  }

  // Turns the glyph within its em square, whose bottom lies an eighth below the baseline.
  void LayOnSide(FT_GlyphSlot slot, char16_t character) const {
    const FT_Pos em = em_.height * kPixel;
    // Whole pixels keep the turned outline on the pixel grid: an em of 20 gives 3, not 2.5.
    const FT_Pos descent = ToPixels(em / 8) * kPixel;
    if (kCornerPunctuation.find(character) != std::u16string_view::npos) {
      // Moves the mark from the lower left of its square to the upper right, by 10 pixels at an em
      // of 16.
      FT_Outline_Translate(&slot->outline, em * 5 / 8, em * 5 / 8);
    } else {
      // Centres a narrower glyph, which needs the old advance: 12 pixels in an em of 16 shifts by
      // 2.
      FT_Outline_Translate(&slot->outline, ToPixels((em - slot->advance.x) / 2) * kPixel, 0);
    }
    FT_Outline_Transform(&slot->outline, &kQuarterTurnLeft);
    // The turn swings the square to the left of the origin, and this puts it back in place. At an
    // em of 16 it spans -2 to 14 in height, and its lower left corner (0, -2) ends up at (16, -2).
    FT_Outline_Translate(&slot->outline, em - descent, -descent);
    slot->advance.x = em;
  }

  const FontRequest request_;
  const bool fixed_pitch_;
  // Must be declared before primary_, which is built from it.
  const EmSize em_;
  const SizedFace primary_;
  std::unique_ptr<SizedFace> fallback_;  // At the same em, so that mixed text looks even.

  std::unordered_map<char16_t, int32_t> advances_;
  std::unordered_map<uint32_t, std::shared_ptr<const Glyph>> glyphs_;
  size_t glyph_bytes_ = 0;
};

// What stands in when the system has no scalable font at all: text still takes its room, so that
// layout and paging go on as usual, but nothing is drawn.
class BlankFont final : public Font {
 public:
  // The sign of the height makes no difference here. The 64-bit step lets even the lowest 32-bit
  // value be negated.
  explicit BlankFont(const FontRequest& request)
      : request_(request),
        em_(request.height != 0 ? static_cast<int32_t>(std::min<int64_t>(
                                      std::abs(int64_t{request.height}), kLargestEm))
                                : kDefaultCellHeight),
        half_width_(request.average_width > 0 ? std::min(request.average_width, kLargestEm)
                                              : std::max(em_ / 2, 1)) {}

  const FontRequest& Request() const override { return request_; }
  std::u16string Family() const override { return {}; }
  // The two parts always add up to the em: 16 gives 14 and 2.
  FontMetrics Metrics() const override { return {em_ - em_ / 8, em_ / 8}; }
  bool IsBoldFace() const override { return false; }
  bool LeavesInk() const override { return false; }

  int32_t Advance(char16_t character) override {
    if (character < u' ') return 0;
    return IsFullWidth(character) ? half_width_ * 2 : half_width_;
  }
  std::shared_ptr<const Glyph> Render(char16_t, GlyphMode) override { return nullptr; }

 private:
  const FontRequest request_;
  const int32_t em_;
  const int32_t half_width_;
};

// The mark asks for vertical text and is no part of the name that the catalogue knows.
std::u16string_view WithoutVerticalMark(std::u16string_view family) {
  return family.substr(family.starts_with(u'@') ? 1 : 0);
}

// Tries the named family, then the fallback, then blanks, so a font always comes back. The caller
// holds the lock.
std::shared_ptr<Font> MakeFont(Library& library, const FontRequest& request) {
  const std::u16string_view family = WithoutVerticalMark(request.family);
  const bool fixed_pitch = request.fixed_pitch || NamesFixedPitch(family);
  FT_Face face = library.OpenFace(FindFontFile(ToUtf8(family), request.bold, request.italic));
  if (face == nullptr) face = library.OpenFace(FindFallbackFontFile(fixed_pitch));
  if (face == nullptr) return std::make_shared<BlankFont>(request);
  return std::make_shared<FreeTypeFont>(request, face, fixed_pitch);
}

std::shared_ptr<Font> OpenFont(const FontRequest& request) {
  Library& library = Library::Get();
  const Lock lock(library.lock);
  auto& recent = library.recent_fonts;

  // The whole request must match, so equal requests share one font and its caches.
  if (const auto kept = std::ranges::find(recent, request, &Font::Request); kept != recent.end()) {
    recent.splice(recent.begin(), recent, kept);
    return recent.front();
  }
  std::shared_ptr<Font> font = MakeFont(library, request);
  recent.push_front(font);
  // This may destroy the font, whose sizes then take the lock again on this thread.
  if (recent.size() > kKeptFonts) recent.pop_back();
  return font;
}

class FreeTypeFonts final : public FontModule {
 public:
  std::shared_ptr<Font> Open(const FontRequest& request) const override {
    return OpenFont(request);
  }

  bool FamilyExists(std::u16string_view family) const override {
    const Lock lock(Library::Get().lock);
    return FindFontFile(ToUtf8(WithoutVerticalMark(family)), false, false).has_value();
  }
};

}  // namespace

const FontModule* PimoraGetFontModule() {
  static const FreeTypeFonts fonts;
  return &fonts;
}

}  // namespace pimora::platform
