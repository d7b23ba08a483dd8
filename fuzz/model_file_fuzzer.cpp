// Reads any bytes as a model file. What loads is posed, run as cloth, drawn and saved.

#include "3d/bone/bone_model.h"
#include "3d/cloth/cloth_parameters.h"
#include "3d/render/render_polygon.h"
#include "base/io/memory_file.h"

namespace pimora {
namespace {

// Errors are ignored throughout, so each step also meets the state that a failed one leaves
// behind.
void Draw(E3DPolygonModel& model) {
  const ImageRef image = CreateImageBuffer(kImageRgb, 32, 32, 32);
  const ImageRef depth = CreateImageBuffer(kImageZBuffer, 32, 32, 32);
  // A new depth buffer has to be cleared before the first frame is tested against it.
  FillImageBuffer(*depth, kClearDepth).Ignore();
  // The first two numbers are the middle of the 32 by 32 image.
  const E3DVector projection = {16, 16, 32};
  const E3DLightEntry light = {kLightPoint, kColorMask, 10};

  E3DRenderPolygon renderer;
  renderer.Initialize(image.get(), nullptr, depth.get(), &projection, 0, 0, kRenderOnOneThread)
      .Ignore();
  renderer.SetLights({&light, 1}).Ignore();
  E3DModelJoint joint(&model);
  renderer.AddModel(joint).Ignore();
  renderer.SetContextView().Ignore();
  renderer.RenderFrame().Ignore();
}

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  EMemoryFile file;
  file.Open(data, size);
  E3DBonePolygonModel model;
  if (model.ReadModelFile(file).Failed()) return 0;

  model.TransformBones();
  model.BindClothMorphs().Ignore();
  // Cloth moves after the bones are posed and the morphs are bound, even if binding failed.
  model.StepClothMorphs({.wind = {1, 0, 0}, .time_step = 0.1F, .air = 1});
  Draw(model);

  // Saved last, so the writer gets the model as posing, cloth and drawing left it.
  EMemoryFile saved;
  model.SaveModelFile(saved).Ignore();
  return 0;
}
