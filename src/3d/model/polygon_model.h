// Geometry: vertices and normals, the primitives built on them, and the textures and surfaces that
// those use.
//
// Vertices and normals exist twice. The source arrays are in model space and are what a file holds;
// a joint fills the transformed arrays from them just before the renderer reads the primitives.
// The renderer copies what it needs, so one model can be placed many times in a frame, and can be
// changed or destroyed once it has been added.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "3d/model/libraries.h"
#include "3d/model/model_link.h"
#include "3d/model/model_primitive.h"
#include "base/error.h"
#include "base/math/matrix.h"
#include "base/thread/critical_section.h"

namespace pimora {

class UXCFile;
struct UXCRecordId;
class ZAMFileObject;

// What ReadModelFile() gives, before it has changed anything, for a file of another kind.
inline constexpr char16_t kNotAModelFile[] = u"有効なモデルファイルではありません。";

// Asks CreateImagePlane() for a plane without end.
constexpr Rect kEndlessPlane = {
    std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(),
    std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};

// Mesh flags. A closed end is one vertex in place of a row.
constexpr uint32_t kGridWrapColumns = 0x0001;
constexpr uint32_t kGridWrapRows = 0x0002;
constexpr uint32_t kGridClosedTop = 0x0010;
constexpr uint32_t kGridClosedBottom = 0x0020;
constexpr uint32_t kMeshComputeNormals = 0x8000;  // Unless they are given.

// Each array is either empty or has an element for every vertex of the mesh.
struct MeshData {
  std::span<const E3DVertex> positions = {};
  std::span<const E3DVertex> normals = {};
  std::span<const PointF> texture_coordinates = {};
  std::span<const E3DColorPair> colors = {};  // A new mesh takes them only without the former.
};

// How a new surface responds to light; see E3DSurfaceAttribute.
struct SurfaceFinish {
  int32_t ambient = 0;
  int32_t diffusion = 0;
  int32_t specular = 0;
  int32_t specular_width = 0;
  int32_t transparency = 0;
  int32_t deepness = 0;
  int32_t reflectivity = 0;
  float refraction_ratio = 0;
};

class E3DPolygonModel : public ZAMObject {
  ZAM_CLASS(E3DPolygonModel, ZAMObject);

  E3DPolygonModel();
  E3DPolygonModel(const E3DPolygonModel&) = delete;
  E3DPolygonModel& operator=(const E3DPolygonModel&) = delete;
  ~E3DPolygonModel() override;

  // Nulls every ModelLink, as the destructor does. A subclass whose objects other threads can reach
  // calls it first thing in its own destructor, under the lock that keeps those threads out.
  void BreakLinks() { *anchor_ = nullptr; }

  // For its users; the model itself never takes it.
  ZAMCriticalSection& GetLock() { return lock_; }

  // The libraries keep their fallbacks.
  virtual void DeleteContents();

  // --- The model file. Both stop at the first failure, and undo nothing. ---

  virtual ZAMError ReadModelFile(ZAMFileObject& file);
  ZAMError WriteModelFile(ZAMFileObject& file) const;

  // --- Vertices and normals. New elements are zero. ---

  virtual void SetVertexCount(size_t count);
  virtual void SetNormalCount(size_t count);
  virtual void SetAuxiliaryCount(size_t count) { auxiliary_.resize(count); }

  std::span<E3DVertex> SourceVertices() { return vertices_.source; }
  std::span<E3DVertex> SourceNormals() { return normals_.source; }
  std::span<E3DVertex> TransformedVertices() { return vertices_.transformed; }
  ModelArrays SourceArrays() const { return {vertices_.source, normals_.source, auxiliary_}; }
  ModelArrays TransformedArrays() const {
    return {vertices_.transformed, normals_.transformed, auxiliary_};
  }

  // Change the model's shape for good: in every array, the bind pose included.
  void SetVertices(size_t first, std::span<const E3DVertex> vertices);
  void SetNormals(size_t first, std::span<const E3DVertex> normals);

  // Fills the transformed arrays. Normals are not moved, and not brought back to unit length.
  void Transform(const E3DMatrix& matrix, const E3DVector& position);

  // Make transformed elements the model's own. A range that reaches the last element is ignored.
  virtual void CommitVertices(size_t first, size_t count);
  virtual void CommitNormals(size_t first, size_t count);
  void CommitPrimitive(const ModelPrimitive& primitive);

  // Both fail without vertices.
  ZAMError GetSourceBounds(E3DVector& maximum, E3DVector& minimum) const;
  ZAMError GetTransformedBounds(E3DVector& maximum, E3DVector& minimum) const;

  // --- Primitives. Adding or removing one may move the others. ---

  std::span<const ModelPrimitive> GetPrimitives() const { return primitives_; }
  // The one at `index`, to be filled in. The list grows with empty polygons to have it.
  ModelPrimitive& AllocatePrimitive(size_t index);
  void AddPolygon(uint32_t contents, const E3DSurfaceAttribute* surface,
                  std::span<const PolygonCorner> corners);
  size_t AddPrimitives(std::span<const ModelPrimitive> primitives);
  void RemovePrimitives(size_t index, size_t count);
  void RemoveAllPrimitives() { primitives_.clear(); }

  // --- Textures and surfaces ---

  E3DTextureLibrary& GetTextures() { return textures_; }
  E3DSurfaceLibrary& GetSurfaces() { return surfaces_; }

  // These make up a name.
  E3DSurfaceAttribute& AddSurface(uint32_t flags, E3DColorPair colors, const SurfaceFinish& finish);
  E3DSurfaceAttribute& AddTexturedSurface(PIXImageBuffer* image, uint32_t flags,
                                          const SurfaceFinish& finish);

  // --- Models that show one image, which they share. Null arguments have defaults: the whole
  // image, its middle, a scale of 1 and an unlit surface. ---

  void CreateImageSprite(PIXImageBuffer* image, const Rect* rect = nullptr,
                         const PointF* origin = nullptr, const PointF* scale = nullptr);
  // The fog counts only for kEndlessPlane.
  void CreateImagePlane(PIXImageBuffer* image, const Rect* rect = nullptr,
                        const PointF* origin = nullptr,
                        const E3DSurfaceAttribute* surface = nullptr, float fog_density = 0,
                        Pixel fog_color = 0);
  // Fails unless there is exactly one primitive. Texture coordinates stay as they are.
  ZAMError ChangeImage(PIXImageBuffer* image, const Rect* rect = nullptr,
                       const PointF* origin = nullptr);

  // --- Meshes. The builders give null when there would be no triangle or the data do not fit. ---

  // Vertices run row by row. `columns` and `rows` count cells, without those that wrap around.
  ModelPrimitive* AddGridMesh(int32_t columns, int32_t rows, uint32_t flags, const MeshData& data,
                              const E3DSurfaceAttribute* surface);
  ModelPrimitive* AddStripMesh(int32_t triangles, uint32_t flags, const MeshData& data,
                               const E3DSurfaceAttribute* surface);
  ZAMError SetGridMeshData(ModelPrimitive& mesh, int32_t columns, int32_t rows, uint32_t flags,
                           const MeshData& data);
  ZAMError SetStripMeshData(ModelPrimitive& mesh, int32_t triangles, uint32_t flags,
                            const MeshData& data);
  ZAMError SetMeshData(ModelPrimitive& mesh, size_t vertex_count, const MeshData& data);
  ZAMError ComputeMeshNormals(const ModelPrimitive& mesh);

 protected:
  // Each is called inside its record.
  virtual ZAMError ReadTextureRecord(UXCFile& container);
  virtual ZAMError ReadSurfaceRecord(UXCFile& container);
  virtual ZAMError ReadModelRecord(UXCFile& container);
  virtual ZAMError ReadExtraRecord(UXCFile&, const UXCRecordId&) { return zamErrSuccess; }
  virtual ZAMError WriteTextureRecord(UXCFile& container) const;
  virtual ZAMError WriteSurfaceRecord(UXCFile& container) const;
  virtual ZAMError WriteModelRecord(UXCFile& container) const;
  // At the top level, after the others.
  virtual ZAMError WriteExtraRecords(UXCFile&) const { return zamErrSuccess; }

  // The undeformed shape. It is the source arrays unless a subclass deforms those.
  virtual std::span<E3DVertex> RestVertices() { return vertices_.source; }
  virtual std::span<E3DVertex> RestNormals() { return normals_.source; }

 private:
  friend class ModelLink;

  struct ArrayPair {
    std::vector<E3DVertex> source;
    std::vector<E3DVertex> transformed;

    void Resize(size_t count);
    void Set(size_t first, std::span<const E3DVertex> elements, std::span<E3DVertex> rest);
    void Commit(size_t first, size_t count, std::span<E3DVertex> rest);
  };

  ZAMError ReadPrimitives(UXCFile& container);
  ZAMError WritePrimitives(UXCFile& container) const;

  E3DSurfaceAttribute& AddUnnamedSurface(const SurfaceFinish& finish);
  ImageRef ReferToImagePart(PIXImageBuffer* image, const Rect* rect);
  void BuildEndlessPlane(const E3DSurfaceAttribute& surface, PointF origin, float fog_density,
                         Pixel fog_color);
  void BuildBoundedPlane(const E3DSurfaceAttribute& surface, const Rect& rect, PointF origin);

  ModelPrimitive* AddMesh(size_t vertex_count, std::vector<uint32_t> faces, uint32_t flags,
                          const MeshData& data, const E3DSurfaceAttribute* surface);
  ZAMError FillMesh(ModelPrimitive& mesh, size_t vertex_count, uint32_t flags,
                    const MeshData& data);

  E3DTextureLibrary textures_;
  E3DSurfaceLibrary surfaces_;
  ZAMCriticalSection lock_;
  ArrayPair vertices_;
  ArrayPair normals_;
  std::vector<E3DVertex> auxiliary_;
  std::vector<ModelPrimitive> primitives_;
  std::shared_ptr<E3DPolygonModel*> anchor_;
};

inline E3DPolygonModel* CastToE3DPolygonModel(ZAMObject* object) {
  return CastTo<E3DPolygonModel>(object);
}

}  // namespace pimora
