// Restores a sprite from a saved game's bytes, and then lets it move and be drawn.
#include "base/io/memory_file.h"
#include "host/graphics/sprite/sprite.h"
#include "script/object/value_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  EMemoryFile file;
  file.Open(data, size);
  RTMValueContext context;
  RTMSprite sprite;
  if (sprite.Load(file, context).Failed() || sprite.CommitAllReference(context).Failed()) return 0;

  RTMSprite stage;
  stage.CreateSprite({kImageRgb, 16, 16});
  stage.AddSprite(0, &sprite);
  for (const uint32_t milliseconds : {16, 1000}) {
    stage.AdvanceTime(milliseconds);
    stage.Update();
    sprite.SetTransparencyTarget(0);
  }
  sprite.FinishActivation();
  return 0;
}
