// The holder through which sprites, fonts, windows and script resources keep one image buffer. It
// knows whether the buffer is its own, so replacing or deleting the image releases exactly what it
// should. It also loads and saves still pictures in the engine's own format.
//
// A loaded image has a negative pitch: line 0 is the top row, and the rows lie bottom-up in memory.
#pragma once

#include <cstdint>
#include <functional>

#include "base/error.h"
#include "base/object.h"
#include "image/image_buffer.h"

namespace pimora {

class PIXImage;
class YAVFile;
class ZAMFileObject;
struct TOVAKEncodeParameters;
struct YAVImageInfoHeader;

// Hears how many of a frame's blocks are decoded. Returning true aborts the load.
using ImageProgress = std::function<bool(PIXImage& holder, uint32_t done, uint32_t total)>;

// The entropy coder of a losslessly saved image.
enum class ImageCoder { kGamma, kHuffman, kArithmetic };

class PIXImage : public ZAMObject {
  ZAM_CLASS(PIXImage, ZAMObject);

  enum class Ownership {
    kBorrowed,   // Its real owner must outlive the use made of it here.
    kReference,  // A header of our own over another buffer's pixels.
    kOwned,
  };

  // Options of LoadImageToFit().
  static constexpr uint32_t kFitAcceptFullImage = 0x1;  // When it is too large and has no preview.
  static constexpr uint32_t kFitScaleDown = 0x2;
  static constexpr uint32_t kFitFullResolution = 0x4;  // Never decode one pixel for each block.

  // A save flag. The others are TOVAKEncoder's.
  static constexpr uint32_t kSaveRowsAsTheyLie = 0x1;

  PIXImage() = default;
  PIXImage(const PIXImage&) = delete;
  PIXImage& operator=(const PIXImage&) = delete;

  PIXImageBuffer* GetImage() const { return image_; }
  Ownership GetOwnership() const { return ownership_; }
  // 0 without an image.
  int32_t GetWidth() const { return image_ ? image_->width : 0; }
  int32_t GetHeight() const { return image_ ? image_->height : 0; }

  // Each of these replaces the held image, which may itself be the source. Those that return the
  // new buffer give null, and hold nothing, when it cannot be made.
  virtual void AttachImage(PIXImageBuffer* buffer);
  virtual void CreateImageReference(const PIXImageBuffer* source, const Rect* rect = nullptr);
  virtual PIXImageBuffer* CreateImage(uint32_t format, int32_t width, int32_t height,
                                      int32_t bits_per_pixel, uint32_t creation_flags = 0);
  virtual PIXImageBuffer* CopyImage(const PIXImageBuffer& source, uint32_t creation_flags = 0);
  // The first frame of a YAV file. When decoding fails, the unfinished buffer stays held.
  virtual ZAMError LoadImage(ZAMFileObject& file, const ImageProgress& progress = {});
  virtual void DeleteImage();

  // Loads a YAV picture for showing in `box`, by the cheapest of its preview, a reduced decoding
  // and the full image. `full_size` receives the picture's real size.
  ZAMError LoadImageToFit(ZAMFileObject& file, Size box, uint32_t options,
                          Size* full_size = nullptr, const ImageProgress& progress = {});

  // Writes a one-frame YAV file: lossy with `parameters`, otherwise lossless.
  ZAMError SaveImage(ZAMFileObject& file, ImageCoder coder = ImageCoder::kGamma, uint32_t flags = 0,
                     const TOVAKEncodeParameters* parameters = nullptr) const;

 protected:
  PIXImageBuffer* Hold(ImageRef buffer, Ownership ownership);

 private:
  ZAMError DecodeFrame(YAVFile& file, const YAVImageInfoHeader& info, Size size, uint32_t flags,
                       const ImageProgress& progress);

  PIXImageBuffer* image_ = nullptr;
  ImageRef held_;  // The same buffer, unless it is borrowed.
  Ownership ownership_ = Ownership::kBorrowed;
};

// Something that lives as long as the buffer it is attached to, such as a cached copy of its
// pixels. Make it with new: it deletes itself when the buffer is released.
class PIXImageBufferInterface : public ZAMObject, public ImageReleaseHook {
  ZAM_CLASS(PIXImageBufferInterface, ZAMObject);

 protected:
  PIXImageBufferInterface() = default;

 private:
  void OnImageReleased(PIXImageBuffer&) final { delete this; }
};

}  // namespace pimora
