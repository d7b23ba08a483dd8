/*
 * Reads and writes GIF files in memory through giflib. For decoding, ReadPatches collects the
 * stored images, each with its palette and the control data that came before it. A single image
 * that covers the screen is returned as it is, with its indices; otherwise Compose plays the
 * patches onto a screen and returns a full picture for each. Encoding writes one indexed picture.
 * The library's UserData points at the remaining input or at the output vector, which must
 * therefore outlive the library's handle.
 */
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "platform/modules/pictures/codecs.h"

namespace pimora::platform {
namespace {

using Layout = PackedPicture::Layout;

constexpr GraphicsControlBlock kNoControl = {.DisposalMode = DISPOSAL_UNSPECIFIED,
                                             .TransparentColor = NO_TRANSPARENT_COLOR};

// One image as it is stored: a patch on the screen.
struct Patch {
  PackedPicture picture;
  int left = 0;
  int top = 0;
  int disposal = DISPOSAL_UNSPECIFIED;
};

int Fetch(GifFileType* gif, GifByteType* buffer, int wanted) {
  FileBytes& rest = *static_cast<FileBytes*>(gif->UserData);
  // At the end of the data this returns fewer bytes than wanted, which the library takes as a read
  // error.
  const size_t size = std::min<size_t>(wanted, rest.size());
  std::copy_n(rest.begin(), size, buffer);
  rest = rest.subspan(size);
  return static_cast<int>(size);
}

int Append(GifFileType* gif, const GifByteType* bytes, int size) {
  auto& file = *static_cast<std::vector<uint8_t>*>(gif->UserData);
  file.insert(file.end(), bytes, bytes + size);
  return size;
}

bool ReadExtension(GifFileType& gif, GraphicsControlBlock& control) {
  int code = 0;
  GifByteType* block = nullptr;
  if (!DGifGetExtension(&gif, &code, &block)) return false;
  // The first byte of a block is its length, and the contents follow. Other kinds of extension are
  // read only to get past them.
  if (block && code == GRAPHICS_EXT_FUNC_CODE) DGifExtensionToGCB(block[0], block + 1, &control);
  // All the blocks must be consumed, or the next record would be looked for in the middle of this
  // one.
  while (block) {
    if (!DGifGetExtensionNext(&gif, &block)) return false;
  }
  return true;
}

bool ReadRows(GifFileType& gif, PackedPicture& picture) {
  const auto read_pass = [&](int first, int step) {
    for (int y = first; y < picture.height; y += step) {
      if (!DGifGetLine(&gif, picture.Row(y), picture.width)) return false;
    }
    return true;
  };
  if (!gif.Image.Interlace) return read_pass(0, 1);
  // Interlaced rows are stored in four passes. For a height of 10 they come as 0, 8, then 4, then
  // 2, 6, then 1, 3, 5, 7, 9.
  return read_pass(0, 8) && read_pass(4, 8) && read_pass(2, 4) && read_pass(1, 2);
}

std::optional<Patch> ReadPatch(GifFileType& gif, const GraphicsControlBlock& control,
                               size_t file_size) {
  if (!DGifGetImageDesc(&gif)) return std::nullopt;
  const GifImageDesc& image = gif.Image;
  // An image's own colors take precedence over those of the screen. Without either, the indices
  // mean nothing and the file is refused.
  const ColorMapObject* colors = image.ColorMap ? image.ColorMap : gif.SColorMap;
  // The size comes from the file, so it is checked before memory is allocated for it.
  if (!colors || !PackedPicture::IsPlausible(image.Width, image.Height, file_size))
    return std::nullopt;

  Patch patch = {PackedPicture(Layout::kIndexed, image.Width, image.Height), image.Left, image.Top,
                 control.DisposalMode};
  patch.picture.transparent_index = control.TransparentColor;
  for (const GifColorType& color : std::span(colors->Colors, colors->ColorCount)) {
    patch.picture.palette.push_back(PackRgb(color.Red, color.Green, color.Blue));
  }
  if (!ReadRows(gif, patch.picture)) return std::nullopt;
  return patch;
}

// Empty for a damaged file. Many files lack the terminator, so that alone is not damage.
std::vector<Patch> ReadPatches(GifFileType& gif, size_t file_size) {
  std::vector<Patch> patches;
  GraphicsControlBlock control = kNoControl;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  while (DGifGetRecordType(&gif, &record) && record != TERMINATE_RECORD_TYPE) {
    if (record == EXTENSION_RECORD_TYPE) {
      if (!ReadExtension(gif, control)) return {};
      continue;
    }
    std::optional<Patch> patch = ReadPatch(gif, control, file_size);
    if (!patch) return {};
    patches.push_back(std::move(*patch));
    // Control data applies only to the next image, so it must not carry over to later ones.
    control = kNoControl;
  }
  return patches;
}

// Calls visit(screen pixel, index) for the part of the patch that is on the screen.
template <class Visit>
void ForEachPixel(PackedPicture& screen, const Patch& patch, Visit visit) {
  // A patch may reach over the right or bottom edge: at left 90 with a width of 20, a screen of
  // 100 leaves 10 columns. One that lies wholly outside gives zero or less, and the loops do not
  // run.
  const int columns = std::min(patch.picture.width, screen.width - patch.left);
  const int rows = std::min(patch.picture.height, screen.height - patch.top);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < columns; ++x) {
      visit(screen.Row(patch.top + y) + ptrdiff_t{4} * (patch.left + x), patch.picture.Row(y)[x]);
    }
  }
}

// Each frame starts as a copy of the screen and has its patch drawn over it. The patch's disposal
// then decides what the next frame starts from.
std::vector<PackedPicture> Compose(const std::vector<Patch>& patches, int width, int height) {
  std::vector<PackedPicture> frames;
  PackedPicture screen(Layout::kPremultipliedBgra, width, height);
  for (const Patch& patch : patches) {
    const std::vector<uint32_t>& palette = patch.picture.palette;
    PackedPicture& frame = frames.emplace_back(screen);
    ForEachPixel(frame, patch, [&](uint8_t* pixel, uint8_t index) {
      if (index == patch.picture.transparent_index) return;
      // Pixels are either skipped or fully opaque, so premultiplied colors equal the plain ones.
      // An index beyond the palette becomes black.
      const uint32_t color = 0xFF000000 | (index < palette.size() ? palette[index] : 0);
      std::memcpy(pixel, &color, sizeof color);
    });

    // For DISPOSE_PREVIOUS the screen stays as it was before this patch. DISPOSE_BACKGROUND takes
    // the frame over, then clears the patch's area to transparent.
    if (patch.disposal != DISPOSE_PREVIOUS) screen = frame;
    if (patch.disposal == DISPOSE_BACKGROUND) {
      ForEachPixel(screen, patch, [](uint8_t* pixel, uint8_t) { std::memset(pixel, 0, 4); });
    }
  }
  return frames;
}

bool WriteImage(GifFileType& gif, const PackedPicture& picture) {
  // The color table always has 256 entries, with black after the palette's own. The palette must
  // not have more than that.
  std::array<GifColorType, 256> colors{};
  std::ranges::transform(picture.palette, colors.begin(), [](uint32_t color) {
    return GifColorType{RedPart(color), GreenPart(color), BluePart(color)};
  });
  const ColorMapObject map = {.ColorCount = 256, .BitsPerPixel = 8, .Colors = colors.data()};
  // Graphics control extensions belong to GIF89a. The version is part of the header, so it is set
  // before the screen description is written.
  EGifSetGifVersion(&gif, true);
  if (!EGifPutScreenDesc(&gif, picture.width, picture.height, 8, 0, &map)) return false;

  if (picture.transparent_index >= 0) {
    const GraphicsControlBlock control = {.TransparentColor = picture.transparent_index};
    std::array<GifByteType, 4> block{};
    EGifGCBToExtension(&control, block.data());
    // The extension must come right before the image that it describes.
    if (!EGifPutExtension(&gif, GRAPHICS_EXT_FUNC_CODE, block.size(), block.data())) return false;
  }
  std::vector<uint8_t> pixels = picture.pixels;  // The library masks them in place.
  // All rows go out in one call, so the pixels must be one byte each with no gaps between rows.
  return EGifPutImageDesc(&gif, 0, 0, picture.width, picture.height, false, nullptr) &&
         EGifPutLine(&gif, pixels.data(), static_cast<int>(pixels.size()));
}

}  // namespace

std::vector<PackedPicture> DecodeGif(FileBytes file) {
  FileBytes rest = file;
  const auto close = [](GifFileType* gif) { DGifCloseFile(gif, nullptr); };
  const std::unique_ptr<GifFileType, decltype(close)> gif(DGifOpen(&rest, Fetch, nullptr));
  if (!gif) return {};
  std::vector<Patch> patches = ReadPatches(*gif, file.size());
  if (patches.empty()) return {};

  Patch& first = patches.front();
  // The screen grows if the first image does not fit it. Later images are clipped instead.
  const int width = std::max(gif->SWidth, first.left + first.picture.width);
  const int height = std::max(gif->SHeight, first.top + first.picture.height);
  if (patches.size() == 1 && first.picture.width == width && first.picture.height == height) {
    return {std::move(first.picture)};
  }
  // Every patch becomes a full-size frame, so the check counts the rows of all of them: 30 frames
  // of 100 rows count as 3000.
  if (!PackedPicture::IsPlausible(width, height * std::ssize(patches), file.size())) return {};
  return Compose(patches, width, height);
}

std::vector<uint8_t> EncodeGif(const PackedPicture& picture) {
  // GIF stores sizes in 16 bits, and EGifPutLine takes its length as an int.
  if (picture.width > UINT16_MAX || picture.height > UINT16_MAX) return {};
  if (picture.pixels.size() > INT32_MAX) return {};
  std::vector<uint8_t> file;
  GifFileType* gif = EGifOpen(&file, Append, nullptr);
  if (!gif) return {};
  const bool written = WriteImage(*gif, picture);
  // Closing comes first in the condition because it must happen even after a failed write. It also
  // finishes the file, so its own failure counts.
  if (!EGifCloseFile(gif, nullptr) || !written) return {};
  return file;
}

}  // namespace pimora::platform
