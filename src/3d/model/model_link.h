// A pointer to a model that turns null when the model is destroyed. Joints, particles and queued
// work hold models this way, because a script may delete a model that is still on screen.
//
// It is not a lock: whoever destroys a model keeps out the threads that might be following a link.
#pragma once

#include <memory>

namespace pimora {

class E3DPolygonModel;

class ModelLink {
 public:
  ModelLink() = default;
  ModelLink(E3DPolygonModel* model);  // May be null.

  E3DPolygonModel* get() const { return anchor_ ? *anchor_ : nullptr; }

 private:
  std::shared_ptr<E3DPolygonModel*> anchor_;
};

}  // namespace pimora
