// Loads any bytes as an image file of whatever kind they turn out to be, and by the readers that
// loading by content does not reach.

#include "base/io/file_media_stream.h"
#include "base/io/memory_file.h"
#include "image/formats/icon_file.h"
#include "image/holder/media_loader.h"

namespace {

void ReadAvi(pimora::ZAMFileObject& file) {
  constexpr uint32_t kMostFrames = 8;
  pimora::FileMediaStream stream(file);
  const auto reader = pimora::platform::MediaLibrary::Get()->OpenAvi(stream);
  for (uint32_t i = 0; reader && i < std::min(reader->FrameCount(), kMostFrames); ++i) {
    reader->ReadFrame();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pimora;
  EMemoryFile file;
  const auto from_start = [&]() -> ZAMFileObject& {
    file.Open(data, size);
    return file;
  };

  PIXMediaLoader loader;
  if (loader.LoadImageStream(from_start()).Succeeded() && !loader.GetImage()) __builtin_trap();
  loader.ReadPSDFile(from_start(), 0, 0, PIXMediaLoader::kMergedImageOnly).Ignore();
  loader
      .LoadImageToFit(from_start(), {4, 4}, PIXImage::kFitAcceptFullImage | PIXImage::kFitScaleDown)
      .Ignore();
  loader.ReadPackedDIB({data, size}).Ignore();
  EWin32IconFile().ReadIconFile(from_start()).Ignore();
  if (size > 0 && data[0] == 'R') ReadAvi(from_start());
  return 0;
}
