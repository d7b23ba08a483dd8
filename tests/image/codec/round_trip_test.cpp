/*
 * Encodes generated pictures and decodes them again, comparing lossless results byte for byte and
 * lossy ones by their signal-to-noise ratio. The helpers Encode, DecodeInto and Decode make a new
 * codec and context for each call, so that the header and the payload are all that passes between
 * the two sides. Further tests pin fingerprints of streams and pixels, and check truncated input,
 * aborted decoding and refused headers. Those that depend on reusing or overriding a decoder build
 * their own.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"
#include "image/codec/decoder.h"
#include "image/codec/encoder.h"
#include "support/fingerprint.h"
#include "support/printers.h"
#include "test_pictures.h"

namespace pimora::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Info = YAVImageInfoHeader;

struct Kind {
  uint32_t format;
  int bits;
};

// Uses EXPECT because the ASSERT macros need a function that returns void. After a failure the
// test therefore goes on with whatever bytes were written. The result is a copy, since the file
// ends with this call.
Bytes Encode(const Info& info, const PIXImageBuffer& image, uint32_t flags = 0,
             const TOVAKEncodeParameters& parameters = {}) {
  EMemoryFile file;
  TOVAKEncodeContext context(256);
  context.AttachOutputFile(&file);
  TOVAKEncoder encoder;
  encoder.SetParameters(parameters);
  EXPECT_EQ(encoder.Initialize(info), zamErrSuccess);
  EXPECT_EQ(encoder.EncodeImage(image, context, flags), zamErrSuccess);
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

// Returns the error instead of checking it, and leaves the buffer to the caller, who can pass a
// part of a larger image or one that already holds a picture.
ZAMError DecodeInto(const PIXImageBuffer& image, const Info& info, const Bytes& payload,
                    uint32_t flags = 0) {
  EMemoryFile file(payload);
  TOVAKDecodeContext context(256);
  context.AttachInputFile(&file);
  TOVAKDecoder decoder;
  RETURN_IF_ERROR(decoder.Initialize(info));
  return decoder.DecodeImage(image, context, flags);
}

ImageRef Decode(const Info& info, const Bytes& payload, uint32_t flags = 0) {
  // A double-width header counts two for each pixel of the buffer: a width of 66 needs a buffer 33
  // wide. The height comes from LineCount, as the field itself may be negative.
  const int width = (info.format & kImageDoubleWidth) ? info.width / 2 : info.width;
  ImageRef image = CreateImageBuffer(info.format, width, info.LineCount(),
                                     static_cast<int>(info.bits_per_pixel));
  EXPECT_EQ(DecodeInto(*image, info, payload, flags), zamErrSuccess);
  return image;
}

// Noise in a few channels of a few blocks makes every kind of block code win somewhere.
void AddPatchesOfNoise(const FrameView& view) {
  std::minstd_rand random(1);
  for (int y = 0; y < view.height; ++y) {
    for (size_t i = 0; i < view.RowBytes(); ++i) {
      if ((y / 8 + i / 24) % 3 == 0 && view.Row(y)[i] != 0) view.Row(y)[i] ^= random() & 0x1F;
    }
  }
}

TEST(LosslessImage, EveryFormatCoderAndEffortRoundTrips) {
  const Kind kinds[] = {{kImageRgb, 32},
                        {kImageRgba, 32},
                        {kImageRgb, 24},
                        {kImageRgb, 16},
                        {kImageGrey, 8},
                        {kImageRgb | kImagePalette, 8},
                        {kImageRgba | kImageDoubleWidth, 32}};
  for (const Kind& kind : kinds) {
    // Neither 33 nor 19 is a multiple of a block side used here, so the right and bottom blocks
    // are cut off by the edge.
    const ImageRef image = WavyPicture(kind.format, 33, 19, kind.bits);
    AddPatchesOfNoise(FrameView::WholeLines(*image));
    for (const int32_t coder : {Info::kGammaCoder, Info::kHuffmanCoder, Info::kArithmeticCoder}) {
      for (uint32_t effort = 0; effort < 4; ++effort) {
        SCOPED_TRACE(testing::Message()
                     << kind.format << " " << kind.bits << " " << coder << " " << effort);
        Info info = LosslessInfo(*image, coder);
        // Efforts 0 to 3 use the degrees 3, 3, 1 and 4. The case below 2 is kept apart because the
        // arithmetic is unsigned, and 3 * 0 - 5 would wrap.
        info.blocking_degree = effort < 2 ? 3 : 3 * effort - 5;
        EXPECT_EQ(PixelBytes(*Decode(info, Encode(info, *image, effort << 4))), PixelBytes(*image));
      }
    }
  }
}

TEST(LosslessImage, NegativeHeightAndInversionEachReverseTheRows) {
  const ImageRef image = WavyPicture(kImageRgb, 5, 11, 32);
  Info info = LosslessInfo(*image);
  // Written with a positive height and then read with a negative one, which shows that the row
  // order comes from the header and not from the payload.
  const Bytes upright = Encode(info, *image);
  info.height = -info.height;
  EXPECT_EQ(PixelBytes(*Decode(info, Encode(info, *image))), PixelBytes(*image));
  // Two reversals cancel: the negative height turns the rows over and the flag turns them back.
  EXPECT_EQ(PixelBytes(*Decode(info, upright, TOVAKDecoder::kInvertRowOrder)), PixelBytes(*image));

  // With the negative height alone the rows come out reversed, so one flip restores the picture.
  const ImageRef reversed = Decode(info, upright);
  FlipImageBuffer(*reversed);
  EXPECT_EQ(PixelBytes(*reversed), PixelBytes(*image));
}

TEST(LosslessImage, ReducedDecodingStaysInsideARoundedDownBuffer) {
  const ImageRef image = WavyPicture(kImageRgb, 20, 20, 32);
  const Info info = LosslessInfo(*image);
  const ImageRef canvas = CreateImageBuffer(kImageRgb, 3, 3, 32);
  // Blocks of 8 cover 20 pixels in three steps, but 20 / 8 rounded down leaves room for two. The
  // buffer is a corner of a 3 by 3 canvas, so a third block written by mistake would land in the
  // last row or column, which must remain 0.
  ASSERT_EQ(DecodeInto(*CreateSubImage(*canvas, {0, 0, 2, 2}), info, Encode(info, *image),
                       TOVAKDecoder::kOnePixelPerBlock),
            zamErrSuccess);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // The one pixel kept for a block is its top left one.
      const uint32_t expected = x < 2 && y < 2 ? GetImagePixel(*image, 8 * x, 8 * y) : 0;
      EXPECT_EQ(GetImagePixel(*canvas, x, y), expected);
    }
  }
}

TEST(LossyImageThreads, EveryLayoutAndTransformKeepsItsQuality) {
  for (const Kind& kind :
       {Kind{kImageRgb, 32}, {kImageRgb, 24}, {kImageRgba, 32}, {kImageGrey, 8}}) {
    // The size of 53 by 37 leaves partial macroblocks on the right and at the bottom.
    const ImageRef image = WavyPicture(kind.format, 53, 37, kind.bits);
    for (const uint32_t transformation : {Info::kCosineTransform, Info::kLappedTransform}) {
      for (const uint32_t sampling : {Info::kSampling444, Info::kSampling411}) {
        SCOPED_TRACE(testing::Message() << kind.format << " " << kind.bits << " " << transformation
                                        << " " << sampling);
        const Info info = LossyInfo(*image, transformation, sampling);
        const Bytes payload = Encode(info, *image);
        // The floor is lower for 4:1:1, which stores fewer colour samples, and lower again for
        // fast decoding.
        EXPECT_GT(PeakSignalToNoise(*image, *Decode(info, payload)),
                  sampling == Info::kSampling444 ? 37 : 35);
        EXPECT_GT(PeakSignalToNoise(*image, *Decode(info, payload, TOVAKDecoder::kFast)), 30);
      }
    }
  }
}

// Noise reaches every frequency, so a wrong rotation anywhere in the lapped pair shows.
TEST(LossyImage, FineStepsReproduceNoise) {
  const ImageRef image = CreateImageBuffer(kImageGrey, 48, 32, 8);
  std::minstd_rand random(2);
  // Grey noise over the full range of a byte, so that no block is smooth.
  for (int i = 0; i < 48 * 32; ++i) SetImagePixel(*image, i % 48, i / 48, random() % 256);
  const TOVAKEncodeParameters finest = {
      .lowest_scale = {8, 8}, .middle_scale = {8, 8}, .highest_scale = {8, 8}};
  for (const uint32_t transformation : {Info::kCosineTransform, Info::kLappedTransform}) {
    const Info info = LossyInfo(*image, transformation);
    EXPECT_GT(PeakSignalToNoise(*image, *Decode(info, Encode(info, *image, 0, finest))), 36);
  }
}

// One noisy block gives the macroblock an odd exponent, from which a half step is not a half.
TEST(LossyImage, DetailDoesNotClipTheMeanOfANeighbouringBlock) {
  // Runs through 52 levels from 100 to 253, so that the means fall at different places between two
  // quantizer steps.
  for (uint32_t level = 100; level < 256; level += 3) {
    const ImageRef image = CreateImageBuffer(kImageGrey, 16, 16, 8);
    std::minstd_rand random(3);
    for (int i = 0; i < 256; ++i) {
      // The picture is a single macroblock. Its top left block gets scattered pixels of 255 on 0,
      // and the other three are flat.
      SetImagePixel(*image, i % 16, i / 16,
                    i % 16 < 8 && i / 16 < 8 ? random() % 2 * 255 * (random() % 4 == 0) : level);
    }
    const Info info = LossyInfo(*image);
    // The point (12, 12) lies in the bottom right block, which is flat, so an error there comes
    // from the exponent that it shares with the noisy block.
    EXPECT_NEAR(GetImagePixel(*Decode(info, Encode(info, *image)), 12, 12), level, 3);
  }
}

TEST(LossyImage, RateControlAndPresetsSteerTheSize) {
  const ImageRef image = WavyPicture(kImageRgb, 64, 64, 32);
  AddPatchesOfNoise(*image);
  Info info = LossyInfo(*image);
  // The size without any bounds, against which the other sizes are compared.
  const size_t natural = Encode(info, *image).size();
  EXPECT_LT(Encode(info, *image, 0, {.upper_bound = 400, .lower_bound = 300}).size(),
            natural * 0.9);
  EXPECT_GT(Encode(info, *image, 0, {.upper_bound = 90000, .lower_bound = 80000}).size(), natural);

  TOVAKEncodeParameters parameters;
  // The header is passed along with the parameters, and both sides then use it as it stands after
  // the call. Encoding with one header and decoding with another would not match.
  ASSERT_EQ(TOVAKEncoder::ApplyPreset(2, parameters, info), zamErrSuccess);
  const Bytes payload = Encode(info, *image, 0, parameters);
  EXPECT_LT(payload.size(), natural * 0.9);
  EXPECT_GT(PeakSignalToNoise(*image, *Decode(info, payload)), 26);
  // An unknown preset number is an error.
  EXPECT_EQ(TOVAKEncoder::ApplyPreset(7, parameters, info), zamErrGeneral);
}

// A round trip cannot show a change that both sides make, so these pin what each code stores and
// what decoding it gives, on a picture large enough to make the adaptive trees halve and reorder.
TEST(ImageCodec, StreamsAndDecodedPixelsKeepTheirFingerprints) {
  struct Case {
    Kind kind;
    uint32_t transformation;
    int32_t coder;
    uint32_t sampling;
    uint32_t flags;  // Of decoding; a difference frame is also coded as one.
    // The fingerprint of the encoded payload, whereas pixels is that of the decoded image. If
    // stream alone changes, the encoder writes something else that decodes to the same picture.
    // Two lossless cases share 0x4AC16276, because the same picture must come back from either
    // coder.
    uint32_t stream;
    uint32_t pixels;
  };
  constexpr uint32_t kFast = TOVAKDecoder::kFast;
  constexpr uint32_t kDifference = TOVAKDecoder::kDifferenceFrame;
  constexpr uint32_t kLapped = Info::kLappedTransform;
  constexpr uint32_t k411 = Info::kSampling411;
  constexpr uint32_t k444 = Info::kSampling444;
  const Case cases[] = {
      {{kImageRgb, 32}, Info::kLossless, Info::kHuffmanCoder, 0, 0, 0x86743691, 0x4AC16276},
      {{kImageGrey, 8}, Info::kLossless, Info::kHuffmanCoder, 0, 0, 0x74427CAA, 0x15ED63B4},
      {{kImageRgb, 32}, Info::kLossless, Info::kGammaCoder, 0, 0, 0x13500E77, 0x4AC16276},
      {{kImageRgba, 32}, Info::kLossless, Info::kArithmeticCoder, 0, 0, 0x7219CE57, 0x54A0FB81},
      {{kImageRgb, 32}, Info::kCosineTransform, Info::kGammaCoder, k411, 0, 0xEFD2661A, 0x1C2804C4},
      {{kImageRgb, 32}, kLapped, Info::kGammaCoder, k411, 0, 0x9F9E5760, 0x7A44DD5B},
      {{kImageRgb, 24}, kLapped, Info::kGammaCoder, k444, 0, 0xB60F52D7, 0xE66F42DF},
      {{kImageRgba, 32}, kLapped, Info::kGammaCoder, k411, kFast, 0x64D8BFD7, 0xC610416D},
      {{kImageGrey, 8}, kLapped, Info::kGammaCoder, k444, 0, 0xBC294214, 0xB1747C92},
      {{kImageRgb, 32}, kLapped, Info::kGammaCoder, k411, kDifference, 0x8D838D10, 0xC3A9EEE8},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message()
                 << test.kind.format << " " << test.kind.bits << " " << test.transformation << " "
                 << test.coder << " " << test.flags);
    const ImageRef image = WavyPicture(test.kind.format, 160, 120, test.kind.bits);
    AddPatchesOfNoise(FrameView::WholeLines(*image));
    Info info = LosslessInfo(*image, test.coder);
    if (test.transformation != Info::kLossless) {
      info = LossyInfo(*image, test.transformation, test.sampling);
    }
    // The encoder gets just the difference flag out of the decoding flags. The fast flag is for
    // the decoder alone.
    const Bytes payload = Encode(info, *image, test.flags & kDifference);
    EXPECT_EQ(Fingerprint(payload), test.stream);

    // Decoding starts from a different picture, not an empty buffer. A difference frame is added
    // to it, while in the other cases it must be overwritten completely.
    const ImageRef decoded = WavyPicture(test.kind.format, 160, 120, test.kind.bits, 5);
    ASSERT_EQ(DecodeInto(*decoded, info, payload, test.flags), zamErrSuccess);
    EXPECT_EQ(Fingerprint(PixelBytes(*decoded)), test.pixels);
  }
}

TEST(ImageCodecThreads, TruncatedFramesFailAndLeaveTheContextUsable) {
  const ImageRef image = WavyPicture(kImageRgb, 40, 40, 32);
  for (const Info& info : {LosslessInfo(*image), LosslessInfo(*image, Info::kGammaCoder),
                           LossyInfo(*image, Info::kLappedTransform)}) {
    const Bytes payload = Encode(info, *image);
    const ImageRef decoded = CreateImageBuffer(kImageRgb, 40, 40, 32);
    // One context and one decoder serve all four sizes, so that anything left behind by a failed
    // frame would disturb the next.
    TOVAKDecodeContext context(256);
    TOVAKDecoder decoder;
    ASSERT_EQ(decoder.Initialize(info), zamErrSuccess);
    // The full size has to come last: after three failures the same objects must still decode the
    // whole payload.
    for (const size_t size : {size_t{0}, size_t{8}, payload.size() / 2, payload.size()}) {
      EMemoryFile file;
      file.Open(payload.data(), size);
      context.AttachInputFile(&file);
      EXPECT_EQ(decoder.DecodeImage(*decoded, context).Succeeded(), size == payload.size());
    }
    // Compared with a decoder that has never failed, since success alone would not show wrong
    // pixels.
    EXPECT_EQ(PixelBytes(*decoded), PixelBytes(*Decode(info, payload)));
  }
}

TEST(ImageCodecThreads, ProgressCanAbortWithItsOwnResult) {
  struct Aborting : TOVAKDecoder {
    ZAMError OnDecodedBlock(int line, int column) override {
      return line * GetBlocksPerLine() + column == 2 ? ZAMError::FromCode(7) : zamErrSuccess;
    }
  };
  const ImageRef image = WavyPicture(kImageRgb, 16, 64, 32);
  for (const Info& info : {LosslessInfo(*image), LossyInfo(*image)}) {
    TOVAKDecodeContext context(16);
    EMemoryFile file(Encode(info, *image));
    context.AttachInputFile(&file);
    Aborting decoder;
    ASSERT_EQ(decoder.Initialize(info), zamErrSuccess);
    // The code 7 must come out unchanged, not turned into a general error of the decoder.
    EXPECT_EQ(decoder.DecodeImage(*image, context).Code(), 7);
  }
}

TEST(ImageCodec, RefusesUnsupportedHeaders) {
  const ImageRef image = WavyPicture(kImageRgb, 4, 4, 32);
  // Degree 4 is valid for lossless images, as the round trips show, so the lossless header gets 0
  // instead. INT32_MIN has no positive counterpart in 32 bits. Sides of 60000 are fine one by one,
  // but their product of 3.6 billion exceeds the signed 32-bit range.
  void (*const damages[])(Info&) = {
      [](Info& info) { info.format = 3; },
      [](Info& info) { info.transformation = 2; },
      [](Info& info) { info.blocking_degree = info.IsLossy() ? 4 : 0; },
      [](Info& info) { info.blocking_degree = 31; },
      [](Info& info) { info.version = info.sampling = 0x20300; },
      [](Info& info) { info.width = 0; },
      [](Info& info) { info.height = INT32_MIN; },
      [](Info& info) { info.width = info.height = 60000; },
  };
  for (const auto damage : damages) {
    // Each header is copied by value, so that the damages do not add up and each must be refused
    // on its own.
    for (Info info : {LosslessInfo(*image), LossyInfo(*image)}) {
      damage(info);
      EXPECT_EQ(TOVAKDecoder().Initialize(info), zamErrGeneral);
      EXPECT_EQ(TOVAKEncoder().Initialize(info), zamErrGeneral);
    }
  }
}

}  // namespace
}  // namespace pimora::test
