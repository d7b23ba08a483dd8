// Models that show a single image: as a sprite, on a rectangle, or tiled over an endless plane.

#include <array>

#include "3d/model/polygon_model.h"

namespace pimora {
namespace {

constexpr char16_t kImageName[] = u"image1";
constexpr size_t kRectangleCorners = 4;

// A null rectangle means the whole image; with no image either, the result is a default Rect.
Rect RectOrBounds(const Rect* rect, const PIXImageBuffer* image) {
  if (rect != nullptr) return *rect;
  return image != nullptr ? image->Bounds() : Rect();
}

// The sum is made in double, so large edges cannot overflow and an odd size keeps its half: edges
// 0 and 5 give 2.5.
PointF OriginOrMiddle(const PointF* origin, const Rect& rect) {
  if (origin != nullptr) return *origin;
  return {static_cast<float>((static_cast<double>(rect.left) + rect.right) / 2),
          static_cast<float>((static_cast<double>(rect.top) + rect.bottom) / 2)};
}

// The corners run left-top, right-top, right-bottom, left-bottom. ChangeImage writes them over the
// vertices that BuildBoundedPlane stored, so both depend on this one order.
std::array<E3DVertex, kRectangleCorners> CornersOf(const Rect& rect, PointF origin) {
  const float left = static_cast<float>(rect.left) - origin.x;
  const float top = static_cast<float>(rect.top) - origin.y;
  const float right = static_cast<float>(rect.right) - origin.x;
  const float bottom = static_cast<float>(rect.bottom) - origin.y;
  return {{{left, top, 0}, {right, top, 0}, {right, bottom, 0}, {left, bottom, 0}}};
}

// Places the image's corner so that the point `origin` of the image falls on the model's own
// origin.
std::array<E3DVertex, 1> EndlessPlaneCorner(PointF origin) { return {{{-origin.x, -origin.y, 0}}}; }

}  // namespace

ImageRef E3DPolygonModel::ReferToImagePart(PIXImageBuffer* image, const Rect* rect) {
  if (rect == nullptr) return ImageRef::Share(image);
  // The reference to the part is made while the old holder is still in the table, and only then
  // takes its place. The table keeps the new holder under one fixed name, so repeated calls
  // replace the entry instead of adding more.
  auto part = std::make_unique<PIXImage>();
  part->CreateImageReference(image, rect);
  std::unique_ptr<PIXImage>* existing = textures_.Find(kImageName);
  std::unique_ptr<PIXImage>& holder = existing ? *existing : textures_.Insert(kImageName);
  holder = std::move(part);
  return ImageRef::Share(holder->GetImage());
}

void E3DPolygonModel::CreateImageSprite(PIXImageBuffer* image, const Rect* rect,
                                        const PointF* origin, const PointF* scale) {
  const ImageRef kept = ImageRef::Share(image);  // It may belong to the old contents.
  DeleteContents();

  ModelSprite sprite = {.scale_is_auxiliary = true, .image = ReferToImagePart(image, rect)};
  if (origin != nullptr) {
    sprite.origin = *origin;
  } else if (sprite.image) {
    // Without a given origin the sprite is centred on the part in use, not on the full image: a
    // part of 64 by 32 gets the origin (32, 16).
    sprite.origin = {static_cast<float>(sprite.image->width) / 2,
                     static_cast<float>(sprite.image->height) / 2};
  }
  SetVertexCount(1);
  SetAuxiliaryCount(1);
  // The single auxiliary entry carries the scale, not a position, as `scale_is_auxiliary` tells.
  // No given scale means a factor of 1 both ways.
  auxiliary_[0] = scale != nullptr ? E3DVertex(scale->x, scale->y, 0) : E3DVertex(1, 1, 0);
  primitives_.push_back({nullptr, std::move(sprite)});
}

void E3DPolygonModel::CreateImagePlane(PIXImageBuffer* image, const Rect* rect,
                                       const PointF* origin, const E3DSurfaceAttribute* surface,
                                       float fog_density, Pixel fog_color) {
  // The surface is copied and the image shared before DeleteContents, because either may belong to
  // the contents about to go.
  E3DSurfaceAttribute copy = {.nShadingFlags = kShadingTextured | kShadingBilinear,
                              .rgbColorMul = kNeutralColors.multiplier};
  if (surface != nullptr) copy = *surface;
  copy.near_level.texture = copy.far_level.texture = ImageRef::Share(image);
  DeleteContents();

  const E3DSurfaceAttribute& own = surfaces_.Insert(kImageName, std::move(copy));
  const Rect area = RectOrBounds(rect, image);
  // The endless plane is asked for by a special rectangle value. Its default origin is (0, 0),
  // since such a plane has no middle to use.
  if (area == kEndlessPlane) {
    BuildEndlessPlane(own, origin != nullptr ? *origin : PointF(), fog_density, fog_color);
  } else {
    BuildBoundedPlane(own, area, OriginOrMiddle(origin, area));
  }
}

void E3DPolygonModel::BuildEndlessPlane(const E3DSurfaceAttribute& surface, PointF origin,
                                        float fog_density, Pixel fog_color) {
  // The two entries in the normal table serve as the plane's U and V directions; the primitive
  // refers to them by index.
  constexpr E3DVertex kAxes[] = {{1, 0, 0}, {0, 1, 0}};
  SetVertexCount(1);
  SetVertices(0, EndlessPlaneCorner(origin));
  SetNormalCount(std::size(kAxes));
  SetNormals(0, kAxes);
  const ModelPlane plane = {
      .vertex = 0, .u_axis = 0, .v_axis = 1, .fog_density = fog_density, .fog_color = fog_color};
  primitives_.push_back({&surface, plane});
}

void E3DPolygonModel::BuildBoundedPlane(const E3DSurfaceAttribute& surface, const Rect& rect,
                                        PointF origin) {
  constexpr E3DVertex kTowardsTheEye[] = {{0, 0, -1}};
  const auto vertices = CornersOf(rect, origin);
  SetVertexCount(vertices.size());
  SetVertices(0, vertices);
  SetNormalCount(1);
  SetNormals(0, kTowardsTheEye);

  std::array<PolygonCorner, kRectangleCorners> corners;
  for (uint32_t i = 0; i < corners.size(); ++i) {
    // Adding the origin back gives the texel at each corner, at one texel to a model unit. With a
    // left edge of 10 and an origin of 30, the vertex is at -20 and its texel at 10.
    const PointF texel = {origin.x + vertices[i].x, origin.y + vertices[i].y};
    corners[i] = {.vertex = i, .normal = 0, .data = VertexData::From(texel)};
  }
  AddPolygon(kPrimitiveNormals | kPrimitiveTextureCoordinates, &surface, corners);
}

ZAMError E3DPolygonModel::ChangeImage(PIXImageBuffer* image, const Rect* rect,
                                      const PointF* origin) {
  // Works only on a model of exactly one primitive. A null origin leaves a sprite's origin and an
  // endless plane's corner as they were, but puts a bounded plane's origin in the middle of the
  // new area.
  if (primitives_.size() != 1) return zamErrGeneral;
  ModelPrimitive& primitive = primitives_[0];
  if (auto* sprite = std::get_if<ModelSprite>(&primitive.shape)) {
    sprite->image = ReferToImagePart(image, rect);
    if (origin != nullptr) sprite->origin = *origin;
    return zamErrSuccess;
  }
  if (primitive.surface == nullptr) return zamErrSuccess;

  // Libraries own their surfaces as changeable objects; only primitives see them as const.
  auto& surface = const_cast<E3DSurfaceAttribute&>(*primitive.surface);
  surface.near_level.texture = surface.far_level.texture = ImageRef::Share(image);
  if (const auto* plane = std::get_if<ModelPlane>(&primitive.shape)) {
    if (origin != nullptr) SetVertices(plane->vertex, EndlessPlaneCorner(*origin));
  } else {
    const Rect area = RectOrBounds(rect, image);
    SetVertices(0, CornersOf(area, OriginOrMiddle(origin, area)));
  }
  return zamErrSuccess;
}

}  // namespace pimora
