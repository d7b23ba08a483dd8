// What the holders share in reading and writing YAV files.
#pragma once

#include "image/codec/decoder.h"
#include "image/codec/image_info.h"
#include "image/holder/image.h"

namespace pimora {

class YAVAnimationWriter;

inline constexpr char16_t kCannotOpenImageFile[] = u"画像ファイルを開けませんでした。";
inline constexpr char16_t kNoRoomForImage[] = u"展開する画像バッファを確保できませんでした。";
inline constexpr char16_t kImageDecodingFailed[] = u"画像の展開に失敗しました。";

inline constexpr uint32_t kSavedReferenceSpacing = 3;

// Reports each block to a holder's callback, which may be empty. Both are borrowed.
class ProgressDecoder : public TOVAKDecoder {
 public:
  ProgressDecoder(PIXImage& holder, const ImageProgress& progress)
      : holder_(holder), progress_(progress) {}

 protected:
  ZAMError OnDecodedBlock(int line, int column) override;

 private:
  PIXImage& holder_;
  const ImageProgress& progress_;
};

YAVImageInfoHeader DescribeLossless(const PIXImageBuffer& image, ImageCoder coder, uint32_t flags);
void MakeLossy(YAVImageInfoHeader& info, uint32_t transformation);

// The frame's palette, if it has one, and then the frame.
ZAMError WriteYAVFrame(YAVAnimationWriter& writer, const PIXImageBuffer& frame, uint32_t flags);

}  // namespace pimora
