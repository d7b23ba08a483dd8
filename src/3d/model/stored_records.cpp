/*
 * Turns surfaces and primitives into stored records and back. Encoding writes the block of fields
 * first with its name offsets at 0, then appends each name and patches its offset in. Decoding
 * reads the offsets out of the block and looks the names up in the texture and surface libraries.
 * For surfaces one field list serves both directions; primitives have a reader and a writer for
 * each kind, and these must agree field by field.
 */
#include "3d/model/stored_records.h"

#include <array>
#include <cstring>
#include <string>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"

namespace pimora {
namespace {

constexpr size_t kWordSize = 4;

// --- Names behind a block ---

// It ends at a zero unit or with the record.
std::u16string NameAt(std::span<const uint8_t> record, size_t offset) {
  BinaryReader in(ClippedRange(record, offset, record.size()));
  std::u16string name;
  while (const uint16_t unit = in.ReadU16()) name.push_back(unit);
  return name;
}

ImageRef TextureAt(std::span<const uint8_t> record, size_t offset,
                   const E3DTextureLibrary& textures) {
  if (offset == 0 || offset >= record.size()) return nullptr;
  return ImageRef::Share(textures.FindTexture(NameAt(record, offset)));
}

// Appends the name, if there is one, and stores its offset in the field.
void AppendName(std::vector<uint8_t>& record, size_t field, const std::u16string* name) {
  if (name == nullptr) return;
  // The writer only appends, so the present size is where the name will start. After an 88-byte
  // surface block, a first name of two units gets offset 88 and takes 4 + 2 bytes, so a second
  // name gets 94.
  const auto offset = static_cast<uint32_t>(record.size());
  std::memcpy(&record[field], &offset, sizeof offset);
  BinaryWriter out(record);
  out.WriteWideText(*name);
  out.WriteU16(0);
}

uint32_t WordAt(std::span<const uint8_t> bytes, size_t offset) {
  return BinaryReader(ClippedRange(bytes, offset, kWordSize)).ReadU32();
}

// --- Surfaces ---

constexpr std::array<size_t, 4> kTextureFields = {16, 20, 32, 36};

// The order matches kTextureFields: entry i here is the texture whose name offset is stored at
// kTextureFields[i].
template <class Surface>
auto TexturesOf(Surface& surface) {
  return std::array{&surface.near_level.texture, &surface.near_level.texture2,
                    &surface.far_level.texture, &surface.far_level.texture2};
}

// Gives how many of the texture fields count, from the front. The environment flag wins: with both
// flags set only the first two fields, those of the near level, are references; with the textured
// flag alone all four are.
size_t TexturesInUse(uint32_t shading_flags) {
  if ((shading_flags & kShadingEnvironment) != 0) return 2;
  return (shading_flags & kShadingTextured) != 0 ? kTextureFields.size() : 0;
}

// In stored order. `unset` stands in for the texture references.
template <class Surface, class Visitor>
void ForEachSurfaceField(Surface& surface, Visitor visit) {
  // Reading puts the stored offsets in here and drops them; writing finds 0 here, which
  // AppendName() may replace later.
  uint32_t unset = 0;
  // The fold over the comma runs left to right, so the argument order below is the order in the
  // file. The 22 fields of 4 bytes make up kStoredSurfaceSize, and the two pairs of `unset` fall
  // on bytes 16, 20, 32 and 36.
  const auto visit_all = [&](auto&... fields) { (visit(fields), ...); };
  visit_all(surface.nShadingFlags, surface.reserved1, surface.rgbColorMul, surface.rgbColorAdd);
  visit_all(unset, unset, surface.level_distance, surface.level_shift);
  visit_all(unset, unset, surface.attenuation, surface.reserved2);
  visit_all(surface.nAmbient, surface.nDiffusion, surface.nSpecular, surface.specular_width);
  visit_all(surface.nTransparency, surface.nDeepness);
  visit_all(surface.emission.multiplier, surface.emission.adder);
  visit_all(surface.reflectivity, surface.refraction_ratio);
}

// --- Primitives ---
//
// The header is: kind, offset of the surface's name, element count, and the size of the body or 0
// to let the kind imply it.

constexpr size_t kHeaderSize = 16;
constexpr size_t kSurfaceField = 4;
constexpr size_t kSpriteTextureField = 40;
constexpr size_t kCornerSize = 16;
constexpr size_t kVertexDataSize = 8;
constexpr size_t kMeshFixedSize = 24;
constexpr size_t kFaceListFixedSize = 8;  // Its own size in bytes, and the number of faces.
constexpr size_t kPlaneSize = 36;
constexpr size_t kSpriteSize = 44;

// Braces evaluate their initializers from left to right, so the words are read in stored order.
// ReadMesh(), ReadPlane() and ReadSprite() depend on the same rule.
VertexData ReadVertexData(BinaryReader& in) { return {in.ReadU32(), in.ReadU32()}; }

void WriteVertexData(BinaryWriter& out, VertexData data) {
  out.WriteU32(data.first);
  out.WriteU32(data.second);
}

ModelPolygon ReadPolygon(BinaryReader& in, uint32_t contents, uint32_t count) {
  ModelPolygon polygon = {.contents = contents};
  // Tested before the resize, so that a damaged count such as 0xFFFFFFFF fails here instead of
  // asking for gigabytes.
  if (!in.CanHold(count, kCornerSize)) in.Fail();
  if (in.Failed()) return polygon;
  polygon.corners.resize(count);
  for (PolygonCorner& corner : polygon.corners) {
    corner = {.vertex = in.ReadU32(), .normal = in.ReadU32(), .data = ReadVertexData(in)};
  }
  return polygon;
}

// Each face is kept as in the file: its corner count, then that many vertex numbers within the
// mesh. One triangle is the words 3, 0, 1, 2, and its stored list takes 8 + 16 = 24 bytes.
void ReadFaces(BinaryReader& in, ModelMesh& mesh) {
  const uint32_t size = in.ReadU32();
  // A size below 4 would wrap around in the subtraction that follows, and one below 8 has no room
  // for the face count.
  if (size < kFaceListFixedSize) return in.Fail();
  const std::vector<uint8_t> bytes = in.ReadBlock(size - kWordSize);
  BinaryReader list(bytes);
  for (uint32_t faces = list.ReadU32(); faces > 0 && !list.Failed(); --faces) {
    mesh.faces.push_back(list.ReadU32());
    for (uint32_t corners = mesh.faces.back(); corners > 0 && !list.Failed(); --corners) {
      mesh.faces.push_back(list.ReadU32());
      if (mesh.faces.back() >= mesh.VertexCount()) list.Fail();
    }
  }
  if (list.Failed()) in.Fail();
}

ModelMesh ReadMesh(BinaryReader& in, uint32_t contents, uint32_t count) {
  ModelMesh mesh = {
      .contents = contents, .first_vertex = in.ReadU32(), .first_normal = in.ReadU32()};
  if (!in.CanHold(count, kVertexDataSize)) in.Fail();
  if (in.Failed()) return mesh;
  // ReadFaces() checks corners against VertexCount(), so the vertex data has to be in place before
  // it.
  mesh.data.resize(count);
  for (VertexData& data : mesh.data) data = ReadVertexData(in);
  ReadFaces(in, mesh);
  return mesh;
}

ModelPlane ReadPlane(BinaryReader& in) {
  return {.vertex = in.ReadU32(),
          .u_axis = in.ReadU32(),
          .v_axis = in.ReadU32(),
          .fog_density = in.ReadF32(),
          .fog_color = in.ReadU32()};
}

// The texture offset counts from the start of the record and not of the body, so the whole record
// is needed as well.
ModelSprite ReadSprite(BinaryReader& in, std::span<const uint8_t> record,
                       const E3DTextureLibrary& textures) {
  return {.vertex = in.ReadU32(),
          .scale = in.ReadU32(),
          .origin = {in.ReadF32(), in.ReadF32()},
          .transparency = in.ReadU32(),
          .angle = in.ReadF32(),
          .image = TextureAt(record, in.ReadU32(), textures)};
}

// Hops from one corner count to the next. For 3, 0, 1, 2, 4, 0, 1, 2, 3 `word` goes 0, 4, 9, which
// makes two faces.
uint32_t CountFaces(std::span<const uint32_t> faces) {
  uint32_t count = 0;
  for (size_t word = 0; word < faces.size(); word += size_t{1} + faces[word]) ++count;
  return count;
}

// Writes a block with its name offsets left at 0.
struct BlockWriter {
  BinaryWriter out;
  size_t block_size;

  void WriteHeader(uint32_t kind, size_t count, size_t body_size = 0) {
    out.WriteU32(kind);
    out.WriteU32(0);
    out.WriteU32(static_cast<uint32_t>(count));
    out.WriteU32(static_cast<uint32_t>(body_size));
  }

  void operator()(const ModelPolygon& polygon) {
    WriteHeader(polygon.contents, polygon.corners.size());
    for (const PolygonCorner& corner : polygon.corners) {
      out.WriteU32(corner.vertex);
      out.WriteU32(corner.normal);
      WriteVertexData(out, corner.data);
    }
  }

  void operator()(const ModelMesh& mesh) {
    // The face list makes the length of a mesh depend on more than the element count, so its body
    // size is stated; the other kinds leave it at 0.
    WriteHeader(kPrimitiveMesh | mesh.contents, mesh.VertexCount(), block_size - kHeaderSize);
    out.WriteU32(mesh.first_vertex);
    out.WriteU32(mesh.HasNormals() ? mesh.first_normal : 0);
    for (const VertexData data : mesh.data) WriteVertexData(out, data);
    out.WriteU32(static_cast<uint32_t>(kFaceListFixedSize + mesh.faces.size() * kWordSize));
    out.WriteU32(CountFaces(mesh.faces));
    for (const uint32_t word : mesh.faces) out.WriteU32(word);
  }

  void operator()(const ModelPlane& plane) {
    WriteHeader(kPrimitivePlane, 0);
    out.WriteU32(plane.vertex);
    out.WriteU32(plane.u_axis);
    out.WriteU32(plane.v_axis);
    out.WriteF32(plane.fog_density);
    out.WriteU32(plane.fog_color);
  }

  void operator()(const ModelSprite& sprite) {
    WriteHeader(kPrimitiveImageQuad, 0);
    out.WriteU32(sprite.vertex);
    out.WriteU32(sprite.scale);
    out.WriteF32(sprite.origin.x);
    out.WriteF32(sprite.origin.y);
    out.WriteU32(sprite.transparency);
    out.WriteF32(sprite.angle);
    out.WriteU32(0);
  }
};

}  // namespace

E3DSurfaceAttribute ReadSurfaceAttribute(BinaryReader& in) {
  E3DSurfaceAttribute surface;
  ForEachSurfaceField(surface, [&]<class Field>(Field& field) { field = in.Read<Field>(); });
  return surface;
}

void WriteSurfaceAttribute(BinaryWriter& out, const E3DSurfaceAttribute& surface) {
  ForEachSurfaceField(surface, [&](auto field) { out.Write(field); });
}

E3DSurfaceAttribute DecodeSurface(std::span<const uint8_t> record,
                                  const E3DTextureLibrary& textures) {
  // Older files have shorter blocks. Theirs ends where the first name begins, and what seems to be
  // a reference from there on is part of that name.
  size_t block_size = std::min(record.size(), kStoredSurfaceSize);
  std::array<uint32_t, kTextureFields.size()> offsets = {};
  for (size_t i = 0; i < TexturesInUse(WordAt(record, 0)); ++i) {
    // In a block of 32 bytes whose first name follows at once, the word at 16 is 32, which cuts
    // block_size to 32. The fields at 32 and 36 then read as 0 and not as letters of the name.
    offsets[i] = WordAt(record.first(block_size), kTextureFields[i]);
    if (offsets[i] != 0) block_size = std::min<size_t>(block_size, offsets[i]);
  }

  // Zero-filled to full size, so that fields past the end of a short block read as 0 and the
  // reader does not run out.
  std::array<uint8_t, kStoredSurfaceSize> block = {};
  std::copy_n(record.begin(), block_size, block.begin());
  BinaryReader in(block);
  E3DSurfaceAttribute surface = ReadSurfaceAttribute(in);
  for (size_t i = 0; i < offsets.size(); ++i) {
    *TexturesOf(surface)[i] = TextureAt(record, offsets[i], textures);
  }
  return surface;
}

std::vector<uint8_t> EncodeSurface(const E3DSurfaceAttribute& surface,
                                   const E3DTextureLibrary& textures) {
  std::vector<uint8_t> record;
  BinaryWriter out(record);
  WriteSurfaceAttribute(out, surface);
  for (size_t i = 0; i < TexturesInUse(surface.nShadingFlags); ++i) {
    AppendName(record, kTextureFields[i], textures.FindTextureName(TexturesOf(surface)[i]->get()));
  }
  return record;
}

std::optional<ModelPrimitive> DecodePrimitive(std::span<const uint8_t> record,
                                              const E3DTextureLibrary& textures,
                                              const E3DSurfaceLibrary& surfaces) {
  BinaryReader header(record);
  const uint32_t kind = header.ReadU32();
  const uint32_t surface_offset = header.ReadU32();
  const uint32_t count = header.ReadU32();
  const uint32_t body_size = header.ReadU32();
  if (!header.CanHold(body_size, 1) || surface_offset > record.size()) return std::nullopt;

  ModelPrimitive primitive = {surfaces.FindSurface(NameAt(record, surface_offset))};
  BinaryReader in(ClippedRange(record, kHeaderSize, body_size != 0 ? body_size : record.size()));
  const uint32_t contents = kind & kPrimitiveContentsMask;
  // No bits besides the contents mean a polygon. A mesh has its own bit next to its contents, so
  // it is tested with a mask, while planes and image quads must match exactly.
  if (kind == contents) {
    primitive.shape = ReadPolygon(in, contents, count);
  } else if ((kind & kPrimitiveMesh) != 0) {
    primitive.shape = ReadMesh(in, contents, count);
  } else if (kind == kPrimitivePlane) {
    primitive.shape = ReadPlane(in);
  } else if (kind == kPrimitiveImageQuad) {
    primitive.shape = ReadSprite(in, record, textures);
  } else {
    in.Fail();
  }
  if (in.Failed() || primitive.surface == nullptr) return std::nullopt;
  return primitive;
}

ZAMError EncodePrimitive(const ModelPrimitive& primitive, const E3DTextureLibrary& textures,
                         const E3DSurfaceLibrary& surfaces, std::vector<uint8_t>& record) {
  const std::u16string* surface_name = surfaces.FindSurfaceName(primitive.surface);
  if (surface_name == nullptr) return u"表面属性が見つかりません。";
  const auto* sprite = std::get_if<ModelSprite>(&primitive.shape);
  // Files have no auxiliary elements.
  if (sprite && sprite->scale_is_auxiliary) return u"定義されていないプリミティブです。";

  // Cleared only after the checks, so a refused primitive leaves the caller's record as it was.
  record.clear();
  std::visit(BlockWriter{BinaryWriter(record), GetPrimitiveSize(primitive)}, primitive.shape);
  if (sprite)
    AppendName(record, kSpriteTextureField, textures.FindTextureName(sprite->image.get()));
  AppendName(record, kSurfaceField, surface_name);
  return zamErrSuccess;
}

// Has to add up to what BlockWriter writes, since EncodePrimitive() derives the mesh's body size
// from it. A mesh of 3 vertices and one triangle takes 24 + 24 + 8 + 16 = 72 bytes, of which 56
// are the body.
size_t GetPrimitiveSize(const ModelPrimitive& primitive) {
  if (const auto* polygon = std::get_if<ModelPolygon>(&primitive.shape)) {
    return kHeaderSize + polygon->corners.size() * kCornerSize;
  }
  if (const auto* mesh = std::get_if<ModelMesh>(&primitive.shape)) {
    return kMeshFixedSize + mesh->VertexCount() * kVertexDataSize + kFaceListFixedSize +
           mesh->faces.size() * kWordSize;
  }
  return std::holds_alternative<ModelPlane>(primitive.shape) ? kPlaneSize : kSpriteSize;
}

}  // namespace pimora
