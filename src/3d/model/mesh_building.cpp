// Grids and strips of triangles, appended to a model.

#include "3d/model/polygon_model.h"

namespace pimora {
namespace {

// The limit keeps vertex counts, and so the indices within a mesh, well inside 32 bits.
constexpr uint64_t kMaxMeshVertices = 1 << 26;

void AddTriangle(std::vector<uint32_t>& faces, uint32_t a, uint32_t b, uint32_t c) {
  // A face is stored as its corner count followed by that many indices, so each triangle takes
  // four entries.
  faces.insert(faces.end(), {3, a, b, c});
}

// Numbers a grid's vertices row by row. All of a closed row is one vertex.
class Grid {
 public:
  Grid(int32_t columns, int32_t rows, uint32_t flags)
      : columns_(static_cast<uint32_t>(columns)),
        rows_(static_cast<uint32_t>(rows)),
        flags_(flags) {
    // Refused sizes leave the count at 0. A closed row needs a second row to fan out to, hence the
    // test for zero rows.
    if (columns < 0 || rows < 0 || (rows == 0 && Has(kGridClosedTop | kGridClosedBottom))) return;
    // Counted in 64 bits, since the product of two large sizes would overflow 32. With 4 columns
    // and 3 rows there are 4 * 5 = 20 vertices; each closed end turns a row of 5 into a single
    // vertex and so saves 4, leaving 12 with both closed.
    uint64_t count = (uint64_t{rows_} + 1) * (uint64_t{columns_} + 1);
    if (Has(kGridClosedTop)) count -= columns_;
    if (Has(kGridClosedBottom)) count -= columns_;
    if (count <= kMaxMeshVertices) vertex_count_ = static_cast<uint32_t>(count);
  }

  // 0 when the sizes make no grid.
  uint32_t VertexCount() const { return vertex_count_; }

  std::vector<uint32_t> Faces() const {
    std::vector<uint32_t> faces;
    // One band between two closed rows would join just two points, so it has no triangles at all.
    if (vertex_count_ == 0 || (rows_ == 1 && IsClosed(0) && IsClosed(1))) return faces;
    for (uint32_t row = 0; row < rows_; ++row) AddBand(faces, row, row + 1, true);
    // The wrapping band joins the last row to the first. It is added without `fans`, so it keeps
    // both triangles of every cell even where a row is closed.
    if (Has(kGridWrapRows)) AddBand(faces, rows_, 0, false);
    return faces;
  }

 private:
  bool Has(uint32_t flags) const { return (flags_ & flags) != 0; }
  bool IsClosed(uint32_t row) const {
    return (row == 0 && Has(kGridClosedTop)) || (row == rows_ && Has(kGridClosedBottom));
  }

  uint32_t Vertex(uint32_t row, uint32_t column) const {
    // Rows after a closed top move down by the vertices it saved. With 4 columns, row 0 is vertex
    // 0 and row 1 starts at 5 - 4 = 1. A closed bottom shifts nothing, as no row follows it.
    const uint32_t saved = row > 0 && Has(kGridClosedTop) ? columns_ : 0;
    // The remainder takes the column just past the last back to column 0, which the extra cell of
    // a wrapped row relies on.
    return row * (columns_ + 1) - saved + (IsClosed(row) ? 0 : column % (columns_ + 1));
  }

  // With `fans`, the triangles that a closed row squeezes to nothing are left out.
  void AddBand(std::vector<uint32_t>& faces, uint32_t upper, uint32_t lower, bool fans) const {
    // Wrapping adds the cell between the last column and the first: with 4 columns, cell 4 runs
    // from column 4 to column 5, which is column 0 again.
    const uint32_t cells = columns_ + (Has(kGridWrapColumns) ? 1 : 0);
    for (uint32_t left = 0; left < cells; ++left) {
      const uint32_t right = left + 1;
      // On a closed row the left and right vertices are the same, so the triangle with two corners
      // there has no area. The other triangle of the cell remains and forms the fan.
      if (!fans || !IsClosed(upper)) {
        AddTriangle(faces, Vertex(upper, left), Vertex(lower, left), Vertex(upper, right));
      }
      if (!fans || !IsClosed(lower)) {
        AddTriangle(faces, Vertex(upper, right), Vertex(lower, left), Vertex(lower, right));
      }
    }
  }

  uint32_t columns_;
  uint32_t rows_;
  uint32_t flags_;
  uint32_t vertex_count_ = 0;
};

size_t StripVertexCount(int32_t triangles) {
  // A negative count turns into a huge number here, but the test for at least 1 below rejects it.
  const auto count = static_cast<size_t>(triangles) + 2;
  return triangles >= 1 && count <= kMaxMeshVertices ? count : 0;
}

bool DataFits(const MeshData& data, size_t vertex_count) {
  // Each array is optional, but one that is given must hold exactly one value for each vertex.
  const auto fits = [=](const auto& array) {
    return array.empty() || array.size() == vertex_count;
  };
  return fits(data.positions) && fits(data.normals) && fits(data.texture_coordinates) &&
         fits(data.colors);
}

uint32_t ContentsFor(const MeshData& data, uint32_t flags) {
  const bool normals = !data.normals.empty() || (flags & kMeshComputeNormals) != 0;
  const uint32_t contents = normals ? kPrimitiveNormals : 0;
  // A vertex has a single data slot, so texture coordinates win and colors given with them are not
  // used.
  if (!data.texture_coordinates.empty()) return contents | kPrimitiveTextureCoordinates;
  return data.colors.empty() ? contents : contents | kPrimitiveColors;
}

}  // namespace

ModelPrimitive* E3DPolygonModel::AddGridMesh(int32_t columns, int32_t rows, uint32_t flags,
                                             const MeshData& data,
                                             const E3DSurfaceAttribute* surface) {
  const Grid grid(columns, rows, flags);
  // Sizes that make no grid give an empty face list, which AddMesh turns into null.
  return AddMesh(grid.VertexCount(), grid.Faces(), flags, data, surface);
}

ModelPrimitive* E3DPolygonModel::AddStripMesh(int32_t triangles, uint32_t flags,
                                              const MeshData& data,
                                              const E3DSurfaceAttribute* surface) {
  const size_t vertex_count = StripVertexCount(triangles);
  std::vector<uint32_t> faces;
  // With 3 triangles there are 5 vertices, and the faces are (0, 1, 2), (1, 3, 2) and (2, 3, 4). A
  // count of 0 runs no step.
  for (uint32_t i = 0; i + 2 < vertex_count; ++i) {
    const uint32_t odd = i % 2;  // Every other triangle is turned, so that all face one way.
    AddTriangle(faces, i, i + 1 + odd, i + 2 - odd);
  }
  return AddMesh(vertex_count, std::move(faces), flags, data, surface);
}

ModelPrimitive* E3DPolygonModel::AddMesh(size_t vertex_count, std::vector<uint32_t> faces,
                                         uint32_t flags, const MeshData& data,
                                         const E3DSurfaceAttribute* surface) {
  // Everything is checked before the model is touched, so a null result leaves it unchanged.
  if (faces.empty() || !DataFits(data, vertex_count)) return nullptr;
  ModelMesh mesh = {.contents = ContentsFor(data, flags),
                    .first_vertex = static_cast<uint32_t>(vertices_.source.size()),
                    .first_normal = static_cast<uint32_t>(normals_.source.size()),
                    .data = std::vector<VertexData>(vertex_count),
                    .faces = std::move(faces)};
  SetVertexCount(mesh.first_vertex + vertex_count);
  // Room for one normal per vertex is made even if the mesh has none, so its normals, where used,
  // are numbered just like its vertices.
  SetNormalCount(mesh.first_normal + vertex_count);
  primitives_.push_back({surface, std::move(mesh)});
  FillMesh(primitives_.back(), vertex_count, flags, data).Ignore();  // Its checks are made above.
  return &primitives_.back();
}

ZAMError E3DPolygonModel::SetGridMeshData(ModelPrimitive& mesh, int32_t columns, int32_t rows,
                                          uint32_t flags, const MeshData& data) {
  // Only the vertex count is compared with the mesh, not its shape: 3 by 1 and 1 by 3 cells both
  // give 8 vertices. The faces stay as they were built.
  return FillMesh(mesh, Grid(columns, rows, flags).VertexCount(), flags, data);
}

ZAMError E3DPolygonModel::SetStripMeshData(ModelPrimitive& mesh, int32_t triangles, uint32_t flags,
                                           const MeshData& data) {
  return FillMesh(mesh, StripVertexCount(triangles), flags, data);
}

ZAMError E3DPolygonModel::FillMesh(ModelPrimitive& mesh, size_t vertex_count, uint32_t flags,
                                   const MeshData& data) {
  RETURN_IF_ERROR(SetMeshData(mesh, vertex_count, data));
  // Normals that are given take precedence over the flag to compute them.
  const bool compute = data.normals.empty() && (flags & kMeshComputeNormals) != 0;
  return compute ? ComputeMeshNormals(mesh) : zamErrSuccess;
}

ZAMError E3DPolygonModel::SetMeshData(ModelPrimitive& mesh, size_t vertex_count,
                                      const MeshData& data) {
  auto* shape = std::get_if<ModelMesh>(&mesh.shape);
  if (!shape || shape->VertexCount() != vertex_count || !DataFits(data, vertex_count)) {
    return zamErrGeneral;
  }
  SetVertices(shape->first_vertex, data.positions);
  if (shape->HasNormals()) SetNormals(shape->first_normal, data.normals);

  const auto store = [&](const auto& values) {
    for (size_t i = 0; i < values.size(); ++i) shape->data[i] = VertexData::From(values[i]);
  };
  // What a slot holds was settled when the mesh was made. Colors passed for a textured mesh are
  // therefore ignored, and an empty array leaves the old values in place.
  if ((shape->contents & kPrimitiveColors) != 0) {
    store(data.colors);
  } else {
    store(data.texture_coordinates);
  }
  return zamErrSuccess;
}

ZAMError E3DPolygonModel::ComputeMeshNormals(const ModelPrimitive& mesh) {
  const auto* shape = std::get_if<ModelMesh>(&mesh.shape);
  if (!shape || !shape->HasNormals()) return zamErrGeneral;

  // Face indices count from the mesh's first vertex, so they index this range directly.
  const auto positions = ClippedRange(RestVertices(), shape->first_vertex, shape->VertexCount());
  std::vector<E3DVertex> normals(positions.size());
  ForEachFace(shape->faces, positions.size(), [&](std::span<const uint32_t> corners) {
    const E3DVector first = positions[corners[0]];
    // The first three corners decide the face's normal, and their order decides its side. It is
    // brought to unit length before being added, so a large face weighs no more than a small one
    // at a shared vertex.
    const E3DVector normal =
        NormalizeVector(CrossVector(positions[corners[1]] - first, positions[corners[2]] - first));
    for (const uint32_t corner : corners) normals[corner] += normal;
  });
  for (E3DVertex& normal : normals) normal = NormalizeVector(normal);
  SetNormals(shape->first_normal, normals);
  return zamErrSuccess;
}

}  // namespace pimora
