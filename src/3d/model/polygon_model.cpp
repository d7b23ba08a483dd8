/*
 * Holds a model's geometry and keeps the copies of it in step. Edits go through ArrayPair::Set,
 * which writes the transformed, source and rest arrays together, and a commit feeds part of the
 * transformed array through the same path. Transform refills the transformed arrays from the
 * source, so an uncommitted change there lasts only until the next call. Primitives refer to
 * vertices by index but to surfaces by pointer, and an anchor shared with each ModelLink tells it
 * when the model is gone.
 */
#include "3d/model/polygon_model.h"

#include <string>

#include "3d/model/primitive_ranges.h"

namespace pimora {
namespace {

// Elements past the end are dropped: 5 elements at first 8 of a 10-element array copy just 2.
// Nothing is copied when both sides start at the same memory, as when Commit passes part of the
// transformed array.
void CopyInto(std::span<E3DVertex> array, size_t first, std::span<const E3DVertex> elements) {
  const std::span<E3DVertex> place = ClippedRange(array, first, elements.size());
  if (place.data() != elements.data()) std::copy_n(elements.begin(), place.size(), place.begin());
}

ZAMError GetBounds(std::span<const E3DVertex> vertices, E3DVector& maximum, E3DVector& minimum) {
  GetMaximumVector(maximum, vertices);
  GetMinimumVector(minimum, vertices);
  return SuccessIf(!vertices.empty());
}

std::u16string NumberedSurfaceName(size_t number) {
  const std::string name = "attr" + std::to_string(number);
  return {name.begin(), name.end()};
}

}  // namespace

// The link shares the anchor, not the model. The anchor outlives the model while a link remains,
// so get() can still read the null in it.
ModelLink::ModelLink(E3DPolygonModel* model) : anchor_(model ? model->anchor_ : nullptr) {}

void E3DPolygonModel::ArrayPair::Resize(size_t count) {
  source.resize(count);
  transformed.resize(count);
}

void E3DPolygonModel::ArrayPair::Set(size_t first, std::span<const E3DVertex> elements,
                                     std::span<E3DVertex> rest) {
  CopyInto(transformed, first, elements);
  CopyInto(source, first, elements);
  if (rest.data() != source.data()) CopyInto(rest, first, elements);
}

void E3DPolygonModel::ArrayPair::Commit(size_t first, size_t count, std::span<E3DVertex> rest) {
  // The first test keeps the subtraction from wrapping. With 10 elements and first 4, a count of 5
  // is copied and 6 is not.
  if (first >= source.size() || count >= source.size() - first) return;
  Set(first, std::span(transformed).subspan(first, count), rest);
}

E3DPolygonModel::E3DPolygonModel() : anchor_(std::make_shared<E3DPolygonModel*>(this)) {}

E3DPolygonModel::~E3DPolygonModel() {
  if (*anchor_ != nullptr) BreakLinks();  // Other threads may be reading a link already broken.
}

void E3DPolygonModel::DeleteContents() {
  // Primitives go first because they hold bare pointers to surfaces. The anchor is untouched, so
  // links still lead to the emptied model.
  primitives_.clear();
  textures_.Clear();
  surfaces_.Clear();
  vertices_ = {};
  normals_ = {};
  auxiliary_.clear();
}

// Primitives are not adjusted. After shrinking, one that names a lost element fails PrimitiveFits,
// and ViewPrimitive gives nothing for it.
void E3DPolygonModel::SetVertexCount(size_t count) { vertices_.Resize(count); }
void E3DPolygonModel::SetNormalCount(size_t count) { normals_.Resize(count); }

void E3DPolygonModel::SetVertices(size_t first, std::span<const E3DVertex> vertices) {
  vertices_.Set(first, vertices, RestVertices());
}

void E3DPolygonModel::SetNormals(size_t first, std::span<const E3DVertex> normals) {
  normals_.Set(first, normals, RestNormals());
}

void E3DPolygonModel::Transform(const E3DMatrix& matrix, const E3DVector& position) {
  TransformVectorArray(matrix, vertices_.transformed, vertices_.source, position);
  TransformVectorArray(matrix, normals_.transformed, normals_.source);
}

void E3DPolygonModel::CommitVertices(size_t first, size_t count) {
  vertices_.Commit(first, count, RestVertices());
}

void E3DPolygonModel::CommitNormals(size_t first, size_t count) {
  normals_.Commit(first, count, RestNormals());
}

void E3DPolygonModel::CommitPrimitive(const ModelPrimitive& primitive) {
  ForEachVertexRange(primitive, [&](size_t first, size_t count) { CommitVertices(first, count); });
  ForEachNormalRange(primitive, [&](size_t first, size_t count) { CommitNormals(first, count); });
}

ZAMError E3DPolygonModel::GetSourceBounds(E3DVector& maximum, E3DVector& minimum) const {
  return GetBounds(vertices_.source, maximum, minimum);
}

ZAMError E3DPolygonModel::GetTransformedBounds(E3DVector& maximum, E3DVector& minimum) const {
  return GetBounds(vertices_.transformed, maximum, minimum);
}

ModelPrimitive& E3DPolygonModel::AllocatePrimitive(size_t index) {
  // With 2 primitives, index 5 grows the list to 6, and the new ones have neither corners nor
  // surface.
  if (index >= primitives_.size()) primitives_.resize(index + 1);
  return primitives_[index];
}

void E3DPolygonModel::AddPolygon(uint32_t contents, const E3DSurfaceAttribute* surface,
                                 std::span<const PolygonCorner> corners) {
  primitives_.push_back(
      {surface, ModelPolygon{contents & kPrimitiveContentsMask, {corners.begin(), corners.end()}}});
}

// Surface pointers are copied as they are, so primitives taken from another model still depend on
// that model's surfaces.
size_t E3DPolygonModel::AddPrimitives(std::span<const ModelPrimitive> primitives) {
  std::vector<ModelPrimitive> copies(primitives.begin(), primitives.end());  // They may be ours.
  std::ranges::move(copies, std::back_inserter(primitives_));
  return copies.size();
}

void E3DPolygonModel::RemovePrimitives(size_t index, size_t count) {
  if (index >= primitives_.size()) return;
  const auto first = primitives_.begin() + static_cast<ptrdiff_t>(index);
  count = std::min(count, primitives_.size() - index);
  primitives_.erase(first, first + static_cast<ptrdiff_t>(count));
}

E3DSurfaceAttribute& E3DPolygonModel::AddUnnamedSurface(const SurfaceFinish& finish) {
  // The size is a first guess at a free number. With attr0, attr1 and attr3 present it is 3, which
  // is taken, so the name becomes attr4.
  size_t number = surfaces_.size();
  while (surfaces_.Find(NumberedSurfaceName(number)) != nullptr) ++number;
  return surfaces_.Insert(NumberedSurfaceName(number),
                          E3DSurfaceAttribute{.nAmbient = finish.ambient,
                                              .nDiffusion = finish.diffusion,
                                              .nSpecular = finish.specular,
                                              .specular_width = finish.specular_width,
                                              .nTransparency = finish.transparency,
                                              .nDeepness = finish.deepness,
                                              .reflectivity = finish.reflectivity,
                                              .refraction_ratio = finish.refraction_ratio});
}

E3DSurfaceAttribute& E3DPolygonModel::AddSurface(uint32_t flags, E3DColorPair colors,
                                                 const SurfaceFinish& finish) {
  E3DSurfaceAttribute& surface = AddUnnamedSurface(finish);
  // The textured bit is dropped whatever the caller passes, as no texture is set here.
  // AddTexturedSurface sets it again together with the image.
  surface.nShadingFlags = flags & ~kShadingTextured;
  surface.rgbColorMul = colors.multiplier;
  surface.rgbColorAdd = colors.adder;
  return surface;
}

E3DSurfaceAttribute& E3DPolygonModel::AddTexturedSurface(PIXImageBuffer* image, uint32_t flags,
                                                         const SurfaceFinish& finish) {
  E3DSurfaceAttribute& surface = AddSurface(flags, kNeutralColors, finish);
  surface.nShadingFlags |= kShadingTextured;
  surface.near_level.texture = surface.far_level.texture = ImageRef::Share(image);
  return surface;
}

}  // namespace pimora
