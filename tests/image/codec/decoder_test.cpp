// Frames written field by field, with the pixels worked out by hand. They cover the forms that the
// encoder never writes, and mistakes that it could share with the decoder.
#include "image/codec/decoder.h"

#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <numbers>
#include <random>

#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"
#include "image/codec/cosine_kernel.h"
#include "image/codec/inverse_transform.h"
#include "image/codec/lapping_kernel.h"
#include "support/printers.h"
#include "test_pictures.h"

namespace pimora::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Info = YAVImageInfoHeader;

// Builds a frame field by field in a memory file and decodes it again. The order of the writes is
// the layout of the frame, so a test must finish them before it calls Decode. References or a
// smoothing target are set on the decoder before that call as well.
class HandBuiltFrame : public testing::Test {
 protected:
  HandBuiltFrame() { out.AttachOutputFile(&file); }

  // WriteBits takes its bits from the top of the word, so the value is moved up first: Bits(0x7,
  // 4) passes 0x70000000. The count must lie between 1 and 32, because a shift by 32 is undefined.
  void Bits(uint32_t value, int count) { out.WriteBits(value << (32 - count), count).Ignore(); }
  void Gamma(const Bytes& bytes) { out.EncodeGammaBytes(bytes.data(), bytes.size()); }

  // Every table entry is 0, so with exponent 0 a coefficient byte is its own value.
  void BeginLossy(uint8_t flags, const Bytes& exponents) {
    // The flags fill bits 16 to 23, so flags of 3 make the word 0x28030108.
    Bits(40u << 24 | flags << 16 | 0x0108, 32);
    Bits(0, 1);
    out.PrepareHuffmanEncoder(false);
    TOVAKHuffmanTree tree;
    for (int i = 0; i < 128; ++i) out.EncodeHuffmanSymbol(tree, 0).Ignore();
    Gamma(exponents);
  }
  // Takes its bytes by value, because resize pads them with zeros up to the count. There are 64
  // coefficients to a block, so a colour macroblock needs 6 * 64 and a grey one 4 * 64. The means
  // of a macroblock's blocks come before its other coefficients.
  void Coefficients(Bytes leading, size_t count) {
    leading.resize(count);
    out.EncodeHuffmanBytes(leading.data(), count);
  }

  // The flush has to come first, or the last bits would still be in the encoder when the file is
  // read. Initialize runs after the test has set its references or smoothing target, so the
  // decoder must keep them through it.
  ZAMError Decode(const Info& info, const PIXImageBuffer& image, uint32_t flags = 0) {
    RETURN_IF_ERROR(out.FlushBits());
    file.Seek(0);
    TOVAKDecodeContext in(64);
    in.AttachInputFile(&file);
    RETURN_IF_ERROR(decoder.Initialize(info));
    return decoder.DecodeImage(image, in, flags);
  }

  // Degree 1 gives blocks of 2 by 2 pixels, small enough to write out by hand.
  static Info TinyBlocks(const PIXImageBuffer& image, int32_t coder) {
    Info info = LosslessInfo(image, coder);
    info.blocking_degree = 1;
    return info;
  }

  // Declared before the encoder, which holds its address, and so destroyed after it.
  EMemoryFile file;
  TOVAKEncodeContext out{64};
  TOVAKDecoder decoder;
};

// With each stored difference 1, a pixel is (x + 1) * (y + 1), but only if the sums run on across
// block borders: the pixel at (2, 2) is 9. The picture is 3 wide, so the right blocks carry a
// column that has no place in it.
TEST_F(HandBuiltFrame, GreyBlocksContinueBothPredictions) {
  Bits(0x01000000, 32);
  Bits(0, 1);
  for (int block = 0; block < 4; ++block) Gamma({1, 1, 1, 1});
  const ImageRef image = CreateImageBuffer(kImageGrey, 3, 4, 8);
  ASSERT_EQ(Decode(TinyBlocks(*image, Info::kGammaCoder), *image), zamErrSuccess);
  EXPECT_EQ(PixelBytes(*image), (Bytes{1, 2, 3, 2, 4, 6, 3, 6, 9, 4, 8, 12}));
}

TEST_F(HandBuiltFrame, GammaCodesUpFrontShareOneSegment) {
  Bits(0x01000100, 32);
  Bits(0x7, 4);  // Green and red are stored minus blue.
  Bits(0xC, 4);  // Nothing.
  Bits(0, 1);
  // One call holds both blocks, 12 bytes each, in the order blue, green, red. In the first, blue
  // is 10, green 20 + 10 = 0x1E and red 30 + 10 = 0x28. The second adds 1 to red alone, which
  // gives 0x29.
  Gamma({10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  const ImageRef image = CreateImageBuffer(kImageRgb, 4, 2, 32);
  ASSERT_EQ(Decode(TinyBlocks(*image, Info::kGammaCoder), *image), zamErrSuccess);
  EXPECT_EQ(GetImagePixel(*image, 1, 1), 0x281E0Au);
  EXPECT_EQ(GetImagePixel(*image, 3, 1), 0x291E0Au);
}

// Serves bytes, and counts the times that it is asked for more once they are gone.
class EndingInput : public TOVAKDecodeContext {
 public:
  // The bytes are not copied, so their owner must outlive this object.
  explicit EndingInput(std::span<const uint8_t> bytes) : TOVAKDecodeContext(64), rest_(bytes) {}

  size_t ReadNextData(void* buffer, size_t size) override {
    const size_t count = std::min(size, rest_.size());
    // A read that is partly served does not count, only one that returns nothing.
    if (count == 0) ++reads_past_end;
    std::ranges::copy(rest_.first(count), static_cast<uint8_t*>(buffer));
    rest_ = rest_.subspan(count);
    return count;
  }

  int reads_past_end = 0;

 private:
  std::span<const uint8_t> rest_;
};

// The header promises 131072 blocks of colour, and the input holds the code of one.
TEST_F(HandBuiltFrame, GammaCodesUpFrontStopAtTheEndOfTheInput) {
  Bits(0x01000100, 32);
  Bits(0x7, 4);
  ASSERT_OK(out.FlushBits());
  const ImageRef image = CreateImageBuffer(kImageRgb, 1024, 512, 32);
  EndingInput in(file.GetBytes());
  ASSERT_OK(decoder.Initialize(TinyBlocks(*image, Info::kGammaCoder)));
  EXPECT_EQ(decoder.DecodeImage(*image, in, 0), zamErrGeneral);
  // One failed read must end the frame. A decoder that went on through the promised blocks would
  // ask again and again.
  EXPECT_LE(in.reads_past_end, 1);
}

TEST_F(HandBuiltFrame, HuffmanCodesUpFrontWithoutVerticalPrediction) {
  const uint8_t codes[] = {0x00, 0x10, 0x20, 0x3E, 0x49};
  // The top right pixel tells the symbol orders apart. By rows and channel by channel it is
  // symbols 2, 6 and 10, by columns 3, 7 and 11. With the channels interleaved by rows it is 4, 5
  // and 6. The fourth block interleaves by columns, giving 7, 8 and 9, and adds red to green: 8 +
  // 9 = 0x11. The last continues from that pixel: green is 17 + 5 + 6 = 28, red 9 + 9 + 10 = 28,
  // and blue, which has green added, 7 + 6 + 8 = 21.
  const uint32_t top_right[] = {0x0A0602, 0x0B0703, 0x060504, 0x091107, 0x1C1C15};
  Bits(0x08000108, 32);
  TOVAKHuffmanTree tree;
  for (const uint8_t code : codes) out.EncodeHuffmanSymbol(tree, code).Ignore();
  Bits(0, 1);
  out.PrepareHuffmanEncoder(true);
  const Bytes symbols = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (size_t i = 0; i < std::size(codes); ++i) out.Encode(symbols.data(), symbols.size());

  const ImageRef image = CreateImageBuffer(kImageRgb, 10, 2, 32);
  ASSERT_EQ(Decode(TinyBlocks(*image, Info::kHuffmanCoder), *image), zamErrSuccess);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetImagePixel(*image, 2 * i + 1, 0), top_right[i]) << i;
}

TEST_F(HandBuiltFrame, ArithmeticFramesCannotHaveCodesUpFront) {
  Bits(0x10000108, 32);
  // Plenty of zero bits follow, so that the refusal need not come from input that is too short.
  for (int i = 0; i < 16; ++i) Bits(0, 32);
  const ImageRef image = CreateImageBuffer(kImageGrey, 2, 2, 8);
  EXPECT_EQ(Decode(TinyBlocks(*image, Info::kArithmeticCoder), *image), zamErrGeneral);
}

TEST_F(HandBuiltFrame, LossyMeansAreScaledChainedAndConverted) {
  BeginLossy(0, {5, 0});  // Steps of 6 and 1.
  // The transform divides by 4, so the first mean is 60 * 6 / 4 = 90. The second is stored as a
  // difference: (60 + 10) * 6 / 4 = 105. Blue-difference has a step of 1 and gives 80 / 4 = 20.
  Coefficients({60, 10, 0, 0, 80, 216}, 6 * 64);
  const ImageRef image = CreateImageBuffer(kImageRgb, 16, 16, 32);
  // The expected pixels have a fourth byte of 0, so the decoder must overwrite this fill there
  // too.
  ASSERT_EQ(FillImageBuffer(*image, 0xFFFFFFFF), zamErrSuccess);
  // The frame says that it is not lapped. Y = 90 and 105, Cb = 20, Cr = -11 after rounding down.
  ASSERT_EQ(Decode(LossyInfo(*image, Info::kLappedTransform), *image), zamErrSuccess);
  EXPECT_EQ(GetImagePixel(*image, 0, 0), 73u << 16 | 91 << 8 | 125);
  EXPECT_EQ(GetImagePixel(*image, 15, 0), 88u << 16 | 106 << 8 | 140);
}

TEST_F(HandBuiltFrame, GreyDifferenceAddsTwiceTheResidualInPlace) {
  BeginLossy(0, {0, 0});
  Coefficients({40}, 4 * 64);
  const ImageRef image = CreateImageBuffer(kImageGrey, 2, 1, 8);
  SetImagePixel(*image, 0, 0, 100);
  SetImagePixel(*image, 1, 0, 250);
  ASSERT_EQ(Decode(LossyInfo(*image), *image, TOVAKDecoder::kDifferenceFrame), zamErrSuccess);
  // The residual is 40 / 4 = 10 and counts twice: 100 + 20 = 120, while 250 + 20 is clamped to
  // 255.
  EXPECT_EQ(PixelBytes(*image), (Bytes{120, 255}));
}

TEST_F(HandBuiltFrame, VectorsAccumulateInterpolateAndStayInside) {
  BeginLossy(0x03, Bytes(12));
  // One signed byte for each of the 3 by 2 macroblocks: 1 takes the earlier frame, 0xFF the later
  // one, 2 the mean of both and 0 neither.
  Gamma({1, 2, 1, 0, 0xFF, 1});
  // Top line: (3, 0), (-4, 2) and (0, 0), (1, 0). Bottom line: unused, unused, (1, 1).
  Gamma({3, 0, 0, 0, 249, 2, 0, 0, 5, 254, 0, 0, /**/ 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0});
  Coefficients({}, 6 * 6 * 64);

  const ImageRef earlier = CreateImageBuffer(kImageRgb, 35, 20, 32);
  const ImageRef later = CreateImageBuffer(kImageRgb, 35, 20, 32);
  const ImageRef image = CreateImageBuffer(kImageRgb, 35, 20, 32);
  for (int i = 0; i < 35 * 20; ++i)
    SetImagePixel(*earlier, i % 35, i / 35, i % 35 * 3 + i / 35 * 5);
  ASSERT_EQ(FillImageBuffer(*later, 200), zamErrSuccess);
  // None of the expected values is 77, so a pixel left over from this fill would show.
  ASSERT_EQ(FillImageBuffer(*image, 77), zamErrSuccess);
  decoder.SetReferenceFrames(earlier.get(), later.get());
  ASSERT_EQ(Decode(LossyInfo(*image), *image, TOVAKDecoder::kDifferenceFrame), zamErrSuccess);

  EXPECT_EQ(GetImagePixel(*image, 0, 0), 5u);      // Between 3 and 6.
  EXPECT_EQ(GetImagePixel(*image, 16, 0), 124u);   // Between 47 and 200.
  EXPECT_EQ(GetImagePixel(*image, 32, 0), 98u);    // Falls back, but is still between 96 and 99.
  EXPECT_EQ(GetImagePixel(*image, 0, 16), 0u);     // No reference.
  EXPECT_EQ(GetImagePixel(*image, 16, 16), 200u);  // The later one.
  EXPECT_EQ(GetImagePixel(*image, 32, 16), 181u);  // Between 178 and 183.
  EXPECT_EQ(GetImagePixel(*image, 34, 19), 197u);  // The corner has no neighbours.
}

TEST_F(HandBuiltFrame, SmoothingTargetStaysSetOnlyWhenItWasFilled) {
  BeginLossy(0x04, {4, 0});
  // Exponent 4 is a step of 4, so the second block has the mean 100 * 4 / 4 = 100 beside a block
  // of 0. At x = 8 smoothing gives (0 + 2 * 100 + 100) / 4 = 75, or 0x4B.
  Coefficients({0, 100}, 6 * 64);
  const ImageRef image = CreateImageBuffer(kImageRgb, 16, 16, 32);
  const ImageRef smoothed = CreateImageBuffer(kImageRgb, 16, 16, 32);
  decoder.SetSmoothingTarget(smoothed.get());
  ASSERT_EQ(Decode(LossyInfo(*image), *image), zamErrSuccess);
  EXPECT_EQ(decoder.GetSmoothingTarget(), smoothed.get());
  EXPECT_EQ(GetImagePixel(*image, 8, 2), 0x646464u);
  EXPECT_EQ(GetImagePixel(*smoothed, 8, 2), 0x4B4B4Bu);

  ASSERT_EQ(Decode(LossyInfo(*image), *image, TOVAKDecoder::kNoSmoothing), zamErrSuccess);
  EXPECT_EQ(decoder.GetSmoothingTarget(), nullptr);
}

TEST(InverseTransform, EveryFrequencyFollowsTheDefiningSum) {
  const auto wave = [](int sample, int frequency) {
    return std::cos((2 * sample + 1) * frequency * std::numbers::pi / 16);
  };
  for (int frequency = 0; frequency < 64; ++frequency) {
    SampleBlock block{};
    block[frequency] = 4000;
    SampleBlock fast = block;
    InverseDCTBlock(block, false);
    InverseDCTBlock(fast, true);
    for (int i = 0; i < 64; ++i) {
      // The result is a quarter of the coefficient times both waves, with no extra factor for
      // frequency 0. The tolerance leaves room for integer rounding.
      ASSERT_NEAR(block[i], 1000 * wave(i % 8, frequency % 8) * wave(i / 8, frequency / 8), 1.5);
    }
    // The fast form ignores frequencies from 4 up in either direction, but must match the full one
    // exactly below that.
    EXPECT_EQ(fast, frequency % 8 < 4 && frequency / 8 < 4 ? block : SampleBlock{});
  }
}

TEST(InverseTransform, EveryInstructionSetGivesTheScalarResult) {
  std::minstd_rand random(4);
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    for (int round = 0; round < 64; ++round) {
      SampleBlock block;
      // The shift grows from 0 to 7 over the rounds, so that both full 16-bit values, which may
      // overflow, and small ones are compared.
      for (int16_t& value : block) value = static_cast<int16_t>(random()) >> round / 8;
      SampleBlock expected = block;
      InverseCosine(block, {14, 16}, round % 2);
      InverseCosineScalar(expected, {14, 16}, round % 2);
      EXPECT_EQ(block, expected) << hwy::TargetName(target);
    }
  }
  // Passing 0 lifts the restriction, so that later tests choose their instruction set as usual.
  hwy::SetSupportedTargetsForTest(0);
}

// The contexts carry each block's share into the next, so a run of blocks shows a wrong one too.
TEST(InverseTransform, EveryInstructionSetLapsAsTheScalarCode) {
  for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    // Seeded anew for each target, so that they all lap the same blocks.
    std::minstd_rand random(5);
    SampleBlock left{}, above{}, expected_left{}, expected_above{};
    for (int round = 0; round < 256; ++round) {
      SampleBlock block;
      for (int16_t& value : block) value = static_cast<int16_t>(random()) >> round % 16;
      SampleBlock expected = block;
      LapBlock(block, left, above);
      LapBlockScalar(expected, expected_left, expected_above);
      ASSERT_EQ(block, expected) << hwy::TargetName(target) << " " << round;
    }
    EXPECT_EQ(left, expected_left);
    EXPECT_EQ(above, expected_above);
  }
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace
}  // namespace pimora::test
