// The media loader's side of PSD documents, whose alpha is straight.
#include <algorithm>

#include "image/formats/common_formats.h"
#include "image/formats/psd_file.h"
#include "image/holder/frame_budget.h"
#include "image/holder/media_loader.h"
#include "image/raster/draw_context.h"
#include "image/raster/image_filters.h"

namespace pimora {
namespace {

// The keys are compared as four characters, so the trailing space of "mul " and "div " matters. A
// key that is not listed gives 0, which adds no mode flag and leaves the layer to plain blending.
uint32_t DrawModeFor(std::string_view blend_key) {
  if (blend_key == "mul ") return kModeMultiply;
  if (blend_key == "scrn") return kModeAdd;
  if (blend_key == "div ") return kModeDodge;
  return blend_key == "hLit" ? kModeSubtract : 0;
}

std::vector<ImageRef> ReadMergedFrame(PSD::File& document) {
  PIXImage merged;
  if (document.ReadMergedImage(merged).Failed()) return {};
  PIXImageBuffer& image = *merged.GetImage();
  if (image.HasAlpha() && MergeAlphaChannel(image, nullptr, nullptr, 0).Failed()) return {};
  // Share() adds a reference, so the buffer outlives the local holder.
  return {ImageRef::Share(&image)};
}

// A cleared canvas the size of the document, not of the layer, so that each layer keeps its place.
// Whether it has alpha follows the layer given, which is the first one when layers are composed.
ImageRef CreateCanvas(const PSD::Header& header, const PIXImageBuffer& layer) {
  ImageRef canvas =
      CreateImageBuffer(layer.HasAlpha() ? kImageRgba : kImageRgb, header.width, header.height, 32);
  if (canvas) FlipImageBuffer(*canvas);
  return canvas;
}

// The canvas header is const, but its lines are still writable. A layer with an empty area counts
// as drawn, so it does not fail the document.
bool DrawLayer(const PIXImageBuffer& canvas, const PIXImageBuffer& image,
               const PSD::LayerInfo& layer, bool blended) {
  if (layer.area.ToRect().IsEmpty()) return true;
  // Layer colours are straight, so those with alpha are premultiplied while they are drawn.
  ESpriteDrawParam draw = {.flags = kDrawBlend | (image.HasAlpha() ? kEffectPremultiply : 0),
                           .x = layer.area.x,
                           .y = layer.area.y,
                           .image = &image};
  // Mode and transparency describe how a layer meets those below it. A layer that becomes a frame
  // of its own is drawn without them.
  if (blended) {
    draw.flags |= DrawModeFor(layer.blend_key);
    draw.transparency = layer.transparency;
  }
  OXN_DRAW_CONTEXT context;
  return context.SetTarget(&canvas).Succeeded() && context.DrawImage(draw);
}

// Empty when any of the wanted layers cannot be read.
std::vector<ImageRef> ReadLayerFrames(PSD::File& document, int32_t layer_count,
                                      uint32_t byte_limit) {
  const bool compose = layer_count == PIXMediaLoader::kComposeLayers;
  // Of 3 layers, a layer_count of 2 gives 2 and one of 5 gives 3. Composing passes 0, which lifts
  // the limit and takes them all.
  const int count = std::min(document.GetLayerCount(), layer_count > 0 ? layer_count : INT32_MAX);
  std::vector<ImageRef> frames;
  FrameBudget budget;
  for (int index = 0; index < count; ++index) {
    PSD::LayerInfo layer;
    PIXImage holder;
    if (document.GetLayerInfo(layer, index).Failed()) return {};
    if (document.ReadLayerImage(holder, index).Failed()) return {};
    // Composing makes one canvas, at the first layer, and draws the later ones over it. Otherwise
    // each layer gets a new canvas.
    if (!compose || frames.empty()) {
      frames.push_back(CreateCanvas(document.GetHeader(), *holder.GetImage()));
      if (!frames.back() || !budget.Spend(*frames.back())) return {};
    }
    if (!DrawLayer(*frames.back(), *holder.GetImage(), layer, compose)) return {};
    // Tested after drawing, so the frame that reaches the limit is kept and complete. Composing
    // ignores the limit, because stopping early would leave out layers.
    if (!compose && byte_limit != 0 && budget.Spent() >= byte_limit) break;
  }
  return frames;
}

// Rounds up, so that the rasteriser's premultiplying, which rounds down, gives `pixel` again.
Pixel ToLayerPixel(Pixel pixel) {
  // With alpha 127, a channel of 100 becomes (25600 + 127) / 128 = 200, and 200 * 128 / 256 is 100
  // again. At alpha 255 the value does not change. A channel too bright for its alpha is held at
  // the channel's maximum.
  const int alpha = AlphaOf(pixel);
  const auto scale = [alpha](int channel) {
    return SaturateChannel((channel * 256 + alpha) / (alpha + 1));
  };
  return PackBgra(scale(BlueOf(pixel)), scale(GreenOf(pixel)), scale(RedOf(pixel)), alpha);
}

// Anything but 32-bit colour with alpha is shared as it is. The rest is converted in a copy,
// because the holder's own pixels must stay premultiplied. Null, or no room for the copy, gives an
// empty reference.
ImageRef WithStraightAlpha(PIXImageBuffer* image) {
  if (!image || !image->HasAlpha() || image->bits_per_pixel != 32) return ImageRef::Share(image);
  ImageRef copy = CopyImageBuffer(*image);
  if (copy) ConvertEachPixel(*copy, ToLayerPixel);
  return copy;
}

}  // namespace

ZAMError PIXMediaLoader::ReadPSDFile(ZAMFileObject& file, uint32_t format, int32_t bits_per_pixel,
                                     int32_t layer_count, uint32_t byte_limit) {
  DeleteImage();
  PSD::File document;
  RETURN_IF_ERROR(document.Open(file));
  // A document without layers has only its merged image to offer, whatever layer count was asked
  // for.
  const bool merged = layer_count == kMergedImageOnly || document.GetLayerCount() == 0;
  RETURN_IF_ERROR(SetFrames(merged ? ReadMergedFrame(document)
                                   : ReadLayerFrames(document, layer_count, byte_limit)));
  ConvertFrames(format, bits_per_pixel);
  return zamErrSuccess;
}

ZAMError PIXMediaLoader::WritePSDFile(ZAMFileObject& file) const {
  if (!GetImage()) return zamErrGeneral;
  PSD::File document;
  // The converted copy lives only until the end of this statement, so its pointer is good for the
  // call and no longer. The same holds for each layer below.
  RETURN_IF_ERROR(document.Create(file, WithStraightAlpha(GetImage()).get()));
  if (GetImage()->HasAlpha() || GetFrameCount() > 1) {
    for (uint32_t index = 0; index < GetFrameCount(); ++index) {
      RETURN_IF_ERROR(document.AddLayer(WithStraightAlpha(GetFrameImage(index)).get()));
    }
  }
  return document.Write();
}

}  // namespace pimora
