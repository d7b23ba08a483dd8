/*
 * Turns a picture into file bytes in the format its MIME type names. ExportImage splits the work:
 * a movie goes straight to a path on disk, while the other types are encoded into memory and then
 * written in one go through the script's file layer.
 */
#include "host/graphics/resource/image_export.h"

#include "base/io/memory_file.h"
#include "host/graphics/script_files.h"
#include "image/codec/encoder.h"
#include "image/formats/icon_file.h"
#include "image/holder/media_loader.h"
#include "script/vm/environment/environment.h"

namespace pimora {
namespace {

ZAMError WriteIcon(const PIXMediaLoader& image, ZAMFileObject& file) {
  std::vector<uint8_t> bitmap = image.CreatePackedDIB();
  // An empty bitmap means there is nothing to put in the icon, so this fails before any byte is
  // written.
  if (bitmap.empty()) return zamErrGeneral;
  EWin32IconFile icon;
  icon.AddPackedDIB(std::move(bitmap));
  return icon.WriteIconFile(file);
}

ZAMError Encode(const PIXMediaLoader& image, std::u16string_view mime_type, ZAMFileObject& file) {
  const auto write_yav = [&](ImageCoder coder) {
    return image.SaveAnimation(file, coder, TOVAKEncoder::kShorterSearch);
  };
  // The comparisons are exact, so u"IMAGE/BMP" matches none of them and goes on to GDI+ like any
  // other unlisted type.
  if (mime_type == kDefaultImageType) return write_yav(ImageCoder::kGamma);
  if (mime_type == u"image/x-mulby") return write_yav(ImageCoder::kHuffman);
  if (mime_type == u"image/x-tovak") return write_yav(ImageCoder::kArithmetic);
  if (mime_type == u"image/bmp") return image.WriteBitmapFile(file);
  if (mime_type == u"image/x-photoshop") return image.WritePSDFile(file);
  if (mime_type == u"image/x-icon") return WriteIcon(image, file);
  return image.SaveImageStreamByGdiplus(file, mime_type);
}

// The movie writer opens its file itself.
ZAMError ExportMovie(const PIXMediaLoader& image, std::u16string_view name,
                     const RTMEnvironment* environment) {
  // Without an environment the name is used as it stands, and no directories are made.
  if (!environment) return image.WriteAVIFile(name);
  const std::optional<std::u16string> path = environment->ResolveSavePath(name);
  if (!path) return zamErrGeneral;
  RTMEnvironment::CreateDirectories(*path);
  return image.WriteAVIFile(*path);
}

}  // namespace

ZAMError ExportImage(const PIXMediaLoader& image, std::u16string_view name,
                     std::u16string_view mime_type, RTMValueContext* context) {
  if (mime_type == u"video/avi") return ExportMovie(image, name, EnvironmentOf(context));

  EMemoryFile encoded;
  // A failed encoding returns here, before the destination is opened.
  RETURN_IF_ERROR(Encode(image, mime_type, encoded));
  return SuccessIf(WriteFileStream(name, context, encoded.GetBytes()));
}

}  // namespace pimora
