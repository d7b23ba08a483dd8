// The one place that knows which fields of each kind of primitive are indices. Visitors are called
// with (first index, number of elements); the index can be changed if the primitive can.
#pragma once

#include "3d/model/model_primitive.h"

namespace pimora {

template <class Primitive, class Visitor>
void ForEachVertexRange(Primitive& primitive, Visitor visit) {
  if (auto* polygon = std::get_if<ModelPolygon>(&primitive.shape)) {
    for (auto& corner : polygon->corners) visit(corner.vertex, size_t{1});
  } else if (auto* mesh = std::get_if<ModelMesh>(&primitive.shape)) {
    visit(mesh->first_vertex, mesh->VertexCount());
  } else if (auto* plane = std::get_if<ModelPlane>(&primitive.shape)) {
    visit(plane->vertex, size_t{1});
  } else if (auto* sprite = std::get_if<ModelSprite>(&primitive.shape)) {
    visit(sprite->vertex, size_t{1});
  }
}

template <class Primitive, class Visitor>
void ForEachNormalRange(Primitive& primitive, Visitor visit) {
  if (auto* polygon = std::get_if<ModelPolygon>(&primitive.shape)) {
    if ((polygon->contents & kPrimitiveNormals) == 0) return;
    for (auto& corner : polygon->corners) visit(corner.normal, size_t{1});
  } else if (auto* mesh = std::get_if<ModelMesh>(&primitive.shape)) {
    if (mesh->HasNormals()) visit(mesh->first_normal, mesh->VertexCount());
  } else if (auto* plane = std::get_if<ModelPlane>(&primitive.shape)) {
    visit(plane->u_axis, size_t{1});
    visit(plane->v_axis, size_t{1});
  } else if (auto* sprite = std::get_if<ModelSprite>(&primitive.shape)) {
    if (!sprite->scale_is_auxiliary) visit(sprite->scale, size_t{1});
  }
}

}  // namespace pimora
