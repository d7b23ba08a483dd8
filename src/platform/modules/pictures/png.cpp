/*
 * Decodes PNG files into packed pictures and encodes them back through libpng. Each direction is a
 * short-lived object that owns the library's structures and serves one call. Reading goes from the
 * header to a size check, then to a choice of layout that also sets up libpng's conversions, and
 * last to the rows. Errors inside libpng jump back to the setjmp at the top of Read or Write,
 * which then gives an empty result.
 */
#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/modules/pictures/codecs.h"

namespace pimora::platform {
namespace {

using Layout = PackedPicture::Layout;

// libpng requires that an error handler does not return. The jump runs no destructors on its way,
// so whatever needs freeing belongs in the members of PngReader and PngWriter.
[[noreturn]] void JumpOut(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

class PngReader {
 public:
  explicit PngReader(FileBytes file) : rest_(file), file_size_(file.size()) {}
  ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }

  std::optional<PackedPicture> Read() {
    // A failed png_ also leaves info_ null, so this one test keeps png_jmpbuf from a null pointer.
    if (!info_ || setjmp(png_jmpbuf(png_))) return std::nullopt;
    png_set_read_fn(png_, this, Fetch);
    png_read_info(png_, info_);
    const auto width = static_cast<int32_t>(png_get_image_width(png_, info_));
    const auto height = static_cast<int32_t>(png_get_image_height(png_, info_));
    // Must precede the allocation of pixels, since a header can claim far more than the file
    // holds.
    if (!PackedPicture::IsPlausible(width, height, file_size_)) return std::nullopt;

    const Layout layout = ChooseLayout();
    picture_ = PackedPicture(layout, width, height);
    if (layout == Layout::kIndexed) TakePalette();
    const int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    // png_read_row writes as many bytes as libpng has worked out, so a longer row than the
    // picture's would overrun it.
    if (png_get_rowbytes(png_, info_) != picture_.RowBytes()) return std::nullopt;

    // An interlaced file takes seven passes, each adding pixels to the same rows, so a row must
    // keep its content between passes. Other files take one.
    for (int pass = 0; pass < passes; ++pass) {
      for (int32_t y = 0; y < height; ++y) png_read_row(png_, picture_.Row(y), nullptr);
    }
    return std::move(picture_);
  }

 private:
  static void Fetch(png_structp png, png_bytep buffer, size_t size) {
    FileBytes& rest = static_cast<PngReader*>(png_get_io_ptr(png))->rest_;
    if (size > rest.size()) png_error(png, "truncated");
    std::memcpy(buffer, rest.data(), size);
    rest = rest.subspan(size);
  }

  // The array belongs to info_ and may be shorter than the palette; entries beyond its end are
  // opaque. Without transparency data the span is empty.
  std::span<const uint8_t> PaletteAlphas() const {
    png_bytep alphas = nullptr;
    int count = 0;
    png_get_tRNS(png_, info_, &alphas, &count, nullptr);
    return {alphas, alphas ? static_cast<size_t>(count) : 0};
  }

  // Whether one transparent index can say all that the palette's alpha values do.
  bool HasAtMostOneHole() const {
    const auto alphas = PaletteAlphas();
    const ptrdiff_t holes = std::ranges::count(alphas, 0);
    // Alphas 255, 0, 255 pass, as one hole and two opaque entries make three. Alphas 0, 128 fail,
    // as 1 + 0 is not 2, and the picture is expanded to colours with alpha.
    return holes <= 1 && holes + std::ranges::count(alphas, 255) == std::ssize(alphas);
  }

  // Also tells the library how to get there.
  Layout ChooseLayout() {
    const int type = png_get_color_type(png_, info_);
    if (type == PNG_COLOR_TYPE_PALETTE && HasAtMostOneHole()) {
      png_set_packing(png_);
      return Layout::kIndexed;
    }
    png_set_expand(png_);
    png_set_scale_16(png_);
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png_, info_, PNG_INFO_tRNS);
    if (type == PNG_COLOR_TYPE_GRAY && !alpha) return Layout::kGrey;

    png_set_gray_to_rgb(png_);
    png_set_bgr(png_);
    // The filler makes opaque pixels four bytes wide too: blue, green, red, 0xFF.
    if (!alpha) png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
    return alpha ? Layout::kBgra : Layout::kBgrx;
  }

  void TakePalette() {
    png_colorp colors = nullptr;
    int count = 0;
    png_get_PLTE(png_, info_, &colors, &count);
    for (const png_color& color : std::span(colors, count)) {
      picture_.palette.push_back(PackRgb(color.red, color.green, color.blue));
    }
    const auto alphas = PaletteAlphas();
    if (const auto hole = std::ranges::find(alphas, 0); hole != alphas.end()) {
      picture_.transparent_index = static_cast<int>(hole - alphas.begin());
    }
  }

  png_structp png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOut, IgnoreWarning);
  png_infop info_ = png_create_info_struct(png_);
  FileBytes rest_;
  size_t file_size_;
  PackedPicture picture_;
};

class PngWriter {
 public:
  ~PngWriter() { png_destroy_write_struct(&png_, &info_); }

  std::vector<uint8_t> Write(const PackedPicture& picture) {
    if (!info_ || setjmp(png_jmpbuf(png_))) return {};
    png_set_write_fn(png_, &file_, Append, [](png_structp) {});
    png_set_IHDR(png_, info_, picture.width, picture.height, 8, ColorTypeOf(picture.layout),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (picture.layout == Layout::kIndexed) SetPalette(picture);
    png_write_info(png_, info_);
    png_set_bgr(png_);
    for (int32_t y = 0; y < picture.height; ++y) png_write_row(png_, picture.Row(y));
    png_write_end(png_, nullptr);
    return std::move(file_);
  }

 private:
  static void Append(png_structp png, png_bytep bytes, size_t size) {
    auto& file = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    file.insert(file.end(), bytes, bytes + size);
  }

  static int ColorTypeOf(Layout layout) {
    if (layout == Layout::kIndexed) return PNG_COLOR_TYPE_PALETTE;
    if (layout == Layout::kGrey) return PNG_COLOR_TYPE_GRAY;
    return layout == Layout::kBgra ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
  }

  void SetPalette(const PackedPicture& picture) {
    std::array<png_color, 256> colors{};
    std::ranges::transform(picture.palette, colors.begin(), [](uint32_t color) {
      return png_color{RedPart(color), GreenPart(color), BluePart(color)};
    });
    png_set_PLTE(png_, info_, colors.data(), static_cast<int>(picture.palette.size()));
    if (picture.transparent_index < 0) return;

    std::array<png_byte, 256> alphas{};
    // Transparent index 2 gives 255, 255, 0: three entries, the last left at zero by the
    // initialiser. Later palette entries need none, being opaque by default.
    std::fill_n(alphas.begin(), picture.transparent_index, 255);
    png_set_tRNS(png_, info_, alphas.data(), picture.transparent_index + 1, nullptr);
  }

  png_structp png_ =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOut, IgnoreWarning);
  png_infop info_ = png_create_info_struct(png_);
  std::vector<uint8_t> file_;
};

}  // namespace

std::optional<PackedPicture> DecodePng(FileBytes file) { return PngReader(file).Read(); }

std::vector<uint8_t> EncodePng(const PackedPicture& picture) { return PngWriter().Write(picture); }

}  // namespace pimora::platform
