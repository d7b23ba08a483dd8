/*
 * Turns the image files that an environment names into an icon or a cursor for the desktop. Both
 * loaders open a file and pass it through DecodePicture, and any step that fails yields an empty
 * result. The icon loader goes on to the next file until one decodes, while the cursor loader has
 * a single file and uses its first image.
 */
#include "host/graphics/window/window_pictures.h"

#include <cstring>

#include "base/io/memory_file.h"
#include "base/io/raw_file.h"
#include "image/formats/icon_file.h"
#include "image/holder/media_loader.h"
#include "script/vm/environment/environment.h"

namespace pimora {
namespace {

std::optional<platform::Picture> DecodePicture(ZAMFileObject& file) {
  PIXMediaLoader loader;
  if (loader.LoadImageStream(file, kImageRgba, 32).Failed()) return std::nullopt;
  const std::optional<platform::PackedPicture> packed = loader.CreateGdiplusBitmap();
  // The pixels are copied below byte for byte, without conversion, so any other layout has to be
  // turned away here.
  if (!packed || packed->layout != platform::PackedPicture::Layout::kBgra) return std::nullopt;

  platform::Picture picture({packed->width, packed->height});
  std::memcpy(picture.pixels.data(), packed->pixels.data(), packed->pixels.size());
  return picture;
}

}  // namespace

std::optional<platform::Picture> LoadMainIcon(const RTMEnvironment* environment) {
  if (!environment) return std::nullopt;
  for (const std::u16string& path : environment->GetIconFiles()) {
    const auto file = OpenRawFile(path, kOpenForReading);
    if (auto picture = file ? DecodePicture(*file) : std::nullopt) return picture;
  }
  return std::nullopt;
}

platform::CursorHandle LoadNamedCursor(const RTMEnvironment* environment,
                                       std::u16string_view name) {
  const std::optional<std::u16string> path =
      environment ? environment->FindCursor(name) : std::nullopt;
  const auto file = path ? OpenRawFile(*path, kOpenForReading) : nullptr;
  EWin32IconFile cursors;
  if (!file || cursors.ReadIconFile(*file).Failed() || cursors.GetIconCount() == 0) return nullptr;

  // The hot spot belongs to one image, so that one is decoded, as an icon of its own.
  EWin32IconFile icon;
  icon.AddIconImage(cursors.GetIconImageData(0));
  EMemoryFile bytes;
  if (icon.WriteIconFile(bytes).Failed()) return nullptr;
  // Writing left the position at the end, and the decoder reads from where the file stands.
  bytes.Seek(0);
  std::optional<platform::Picture> picture = DecodePicture(bytes);
  if (!picture) return nullptr;

  const EWin32IconFile::Entry& entry = *cursors.GetIconEntry(0);
  // A cursor file keeps the hot spot in the two fields where an icon file has its planes and bit
  // count. An icon has no hot spot, so its centre serves: (16, 16) for a 32 by 32 picture.
  const platform::Point hot_spot =
      cursors.GetType() == EWin32IconFile::kCursor
          ? platform::Point{entry.planes, entry.bit_count}
          : platform::Point{picture->size.width / 2, picture->size.height / 2};
  return platform::Cursor::FromPicture(std::move(*picture), hot_spot);
}

}  // namespace pimora
