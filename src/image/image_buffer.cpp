// The life of full buffers. What works on any header is in image_buffer_access.cpp.
#include "image/image_buffer.h"

#include <atomic>
#include <memory>
#include <new>

#include "image/device_context.h"
#include "image/image_heap.h"
#include "image/raster/image_filters.h"

namespace pimora {
namespace {

constexpr size_t kAlignment = 16;
constexpr Pixel kGreyStep = 0x010101;

// Line lengths are kept to 32 bits wherever images are stored.
constexpr uint64_t kMostBitsPerLine = 0xFFFFFFFFU - 127;

// Gives 48 for 33 and leaves 32 as it is. The mask works only while the alignment is a power of
// two.
constexpr size_t AlignUp(size_t size) { return (size + kAlignment - 1) & ~(kAlignment - 1); }

// Pixels that really lie in a line, both halves of a stereo pair included. Doubling is done in 64
// bits and then limited, so it cannot wrap.
int32_t StoredWidth(const PIXImageBuffer& buffer) {
  return buffer.IsDoubleWidth() ? SaturateCoordinate(int64_t{buffer.width} * 2) : buffer.width;
}

}  // namespace

// One heap block: this record, then the palette, then the pixels.
class FullImageBuffer : public PIXImageBuffer {
 public:
  // Null when there is no room. The storage is cleared.
  static FullImageBuffer* Allocate(size_t storage_size) {
    // The record's size is rounded up so that the palette and pixels behind it keep the alignment
    // of the block.
    void* block = AllocateImageBlock(AlignUp(sizeof(FullImageBuffer)) + storage_size);
    return block == nullptr ? nullptr : new (block) FullImageBuffer;
  }

  // The count and the hooks are not part of a header's value, so constness does not reach them.
  static FullImageBuffer* From(const PIXImageBuffer* buffer) {
    // The cast holds because only this class's constructor sets the full size in the tag, and
    // copying a header does not copy the tag. A copied header is therefore turned away here as a
    // view.
    if (buffer == nullptr || !buffer->IsFull()) return nullptr;
    return static_cast<FullImageBuffer*>(const_cast<PIXImageBuffer*>(buffer));
  }

  uint8_t* Storage() { return reinterpret_cast<uint8_t*>(this) + AlignUp(sizeof(FullImageBuffer)); }

  // Relaxed order is enough, because whoever adds a reference already has one and the buffer
  // cannot go meanwhile.
  void AddRef() { holders_.fetch_add(1, std::memory_order_relaxed); }

  void Release() {
    // fetch_sub() returns the count from before: 2 means that another holder is left, 1 that this
    // was the last. Acquire and release order makes the other threads' writes to the buffer
    // visible before it is destroyed.
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) > 1) return;
    // Detaching takes the hook off the list, which is what moves the loop on. The head is read
    // afresh each time, so a callback may detach or delete other hooks.
    while (ImageReleaseHook* hook = first_hook) {
      hook->DetachImageBuffer();
      hook->OnImageReleased(*this);
    }
    // The object was built in place, so it is destroyed by hand before its block is freed. The
    // destructor also drops the reference to a pixel owner.
    this->~FullImageBuffer();
    FreeImageBlock(this);
  }

  ImageReleaseHook* first_hook = nullptr;
  ImageRef pixel_owner;  // Of a buffer that shares another's pixels.
  std::optional<ImageDeviceContext> device;

 private:
  FullImageBuffer() { tag.header_size_ = kFullHeaderSize; }

  // The first reference belongs to the creator, who hands it to ImageRef::Adopt(). Sharing it
  // instead would leave one count too many.
  std::atomic<int32_t> holders_{1};
};

ZAMError AddRefImageBuffer(const PIXImageBuffer* buffer) {
  FullImageBuffer* full = FullImageBuffer::From(buffer);
  if (full == nullptr) return zamErrGeneral;
  full->AddRef();
  return zamErrSuccess;
}

ZAMError ReleaseImageBuffer(const PIXImageBuffer* buffer) {
  FullImageBuffer* full = FullImageBuffer::From(buffer);
  if (full == nullptr) return zamErrGeneral;
  full->Release();
  return zamErrSuccess;
}

// The hook goes to the front of the buffer's list and adds no reference, so it does not keep the
// buffer alive. The list has no lock.
void ImageReleaseHook::AttachImageBuffer(PIXImageBuffer* buffer) {
  if (buffer == buffer_) return;
  DetachImageBuffer();
  if (FullImageBuffer* full = FullImageBuffer::From(buffer)) {
    buffer_ = buffer;
    next_ = std::exchange(full->first_hook, this);
  }
}

void ImageReleaseHook::DetachImageBuffer() {
  FullImageBuffer* full = FullImageBuffer::From(std::exchange(buffer_, nullptr));
  if (full == nullptr) return;
  // Walks the links themselves, so the first hook needs no special case. There is no test for the
  // end: a hook whose buffer_ is set must be in that buffer's list.
  ImageReleaseHook** link = &full->first_hook;
  while (*link != this) link = &(*link)->next_;
  *link = std::exchange(next_, nullptr);
}

ImageRef CreateImageBuffer(uint32_t format, int32_t width, int32_t height, int32_t bits_per_pixel,
                           uint32_t creation_flags) {
  if (bits_per_pixel < 1 || bits_per_pixel > 32) return nullptr;
  width = std::max(width, 1);
  height = std::max(height, 1);

  const int64_t halves = (format & kImageDoubleWidth) != 0 ? 2 : 1;
  // The product is formed in 64 bits, where even two halves of the greatest width at 32 bits
  // cannot overflow.
  const auto line_bits = static_cast<uint64_t>(halves * width * bits_per_pixel);
  if (line_bits > kMostBitsPerLine) return nullptr;
  // Five pixels of 24 bits take 15 bytes and get a pitch of 16.
  const size_t pitch = AlignUp((line_bits + 7) / 8);
  // Depends on the depth alone and not on kImagePalette: 4 bits give 16 entries, 8 bits give 256.
  const size_t palette_entries = bits_per_pixel <= 8 ? size_t{1} << bits_per_pixel : 0;
  const size_t palette_size = AlignUp(palette_entries * sizeof(Pixel));

  FullImageBuffer* buffer =
      FullImageBuffer::Allocate(palette_size + (static_cast<size_t>(height) + 1) * pitch);
  if (buffer == nullptr) return nullptr;
  buffer->format = format;
  buffer->first_line = buffer->Storage() + palette_size;
  buffer->width = width;
  buffer->height = height;
  buffer->bits_per_pixel = bits_per_pixel;
  buffer->pitch = static_cast<ptrdiff_t>(pitch);

  if (palette_entries > 0) {
    buffer->palette = {reinterpret_cast<Pixel*>(buffer->Storage()), palette_entries};
    // The index itself is the grey level and is not spread over the range: at 4 bits the last
    // entry is 0x0F0F0F, not white.
    for (Pixel index = 0; index < palette_entries; ++index) {
      buffer->palette[index] = index * kGreyStep;
    }
  }
  // The device context is built from the buffer, so this has to come after the header is filled
  // in.
  if ((creation_flags & kCreateDeviceImage) != 0) buffer->device.emplace(*buffer);
  return ImageRef::Adopt(buffer);
}

ImageRef CreateImageBufferReference(const PIXImageBuffer& source, const Rect* rect,
                                    uint32_t creation_flags) {
  const Rect area = rect != nullptr ? *rect : source.Bounds();
  if (area.IsEmpty()) return nullptr;
  const std::optional<PIXImageBuffer> view = CreateSubImage(source, Box::From(area));
  if (!view || view->width == 0) return nullptr;

  if (source.bits_per_pixel == 32 || (creation_flags & kCreateSharedPixels) != 0) {
    FullImageBuffer* buffer = FullImageBuffer::Allocate(0);
    if (buffer == nullptr) return nullptr;
    // Assigns the header's fields only. The tag keeps its own value, so the new buffer stays a
    // full one.
    static_cast<PIXImageBuffer&>(*buffer) = *view;
    // The second half is found by the width, so only whole lines of a full buffer are a pair.
    if (!source.IsFull() || view->width != source.width) buffer->format &= ~kImageDoubleWidth;
    // A view as source gives null here. Nothing then keeps the pixels alive, and the caller has to
    // see that they outlast this buffer.
    buffer->pixel_owner = ImageRef::Share(FullImageBuffer::From(&source));
    return ImageRef::Adopt(buffer);
  }

  // A transparent index has no place in 32-bit colour, so it too calls for an alpha channel.
  const bool transparent = source.HasAlpha() || source.HasTransparentIndex();
  ImageRef copy = CreateImageBuffer(transparent ? kImageRgba : kImageRgb, view->width, view->height,
                                    32, creation_flags);
  if (!copy || ConvertImageFormat(*copy, *view).Failed()) return nullptr;
  return copy;
}

ImageRef CopyImageBuffer(const PIXImageBuffer& source, uint32_t creation_flags) {
  ImageRef copy = CreateImageBuffer(source.format, source.width, source.height,
                                    source.bits_per_pixel, creation_flags);
  if (!copy) return nullptr;
  // Flipped before the pixels are copied, so that line y of the copy is line y of the source and
  // both lie in the same memory order.
  if (source.pitch < 0) FlipImageBuffer(*copy);
  if ((source.format & kImagePalette) != 0) {
    // A shorter source palette replaces only the first entries; the greys from CreateImageBuffer()
    // remain in the others.
    std::copy_n(source.palette.begin(), std::min(source.palette.size(), copy->palette.size()),
                copy->palette.begin());
  }
  copy->transparent_index = source.transparent_index;

  // A view cut from a stereo pair keeps the flag but has no second half of its own.
  PIXImageBuffer from = source;
  PIXImageBuffer to = *copy;
  // Only the two local headers are widened, so that one copy takes in both halves. The buffers
  // keep their own width.
  if (source.IsFull()) from.width = to.width = StoredWidth(source);
  CopyImagePixels(to, {}, from, Box::From(from.Bounds()));
  return copy;
}

DeviceContext* GetImageBufferDC(const PIXImageBuffer& buffer) {
  FullImageBuffer* full = FullImageBuffer::From(&buffer);
  return full != nullptr && full->device ? &*full->device : nullptr;
}

ZAMError FillImageBuffer(const PIXImageBuffer& buffer, uint32_t value) {
  // Below 8 bits several pixels share a byte, which the copying by whole bytes cannot handle.
  if (!buffer.IsFull() || buffer.bits_per_pixel % 8 != 0) return zamErrGeneral;
  const auto pixel_size = static_cast<size_t>(buffer.bits_per_pixel / 8);
  const size_t line_size = static_cast<size_t>(StoredWidth(buffer)) * pixel_size;

  // The first line doubles what it has until it is full; the others are copies of it.
  uint8_t* first = buffer.first_line;
  std::memcpy(first, &value, pixel_size);
  // Ten pixels of 3 bytes grow as 3, 6, 12, 24 and then the last 6. A step never copies more than
  // is already there, so the two ranges do not overlap.
  for (size_t done = pixel_size; done < line_size; done *= 2) {
    std::memcpy(first + done, first, std::min(done, line_size - done));
  }
  // Line() allows for a negative pitch. Padding and the spare line are not touched.
  for (int32_t y = 1; y < buffer.height; ++y) std::memcpy(buffer.Line(y), first, line_size);
  return zamErrSuccess;
}

}  // namespace pimora
