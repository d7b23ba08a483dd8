// The vocabulary of a coded frame, shared by the encoder and the decoder.
//
// A frame is one bit stream, most significant bit first, that opens with four header bytes.
//
// Lossless: [coder, 0, flags, 0 or 8], the block codes when they come up front, a zero bit, then
// for each square block its code (colour images only) and side * side * channels entropy-coded
// bytes.
//
// Lossy: [40, flags, transformation, 8], a zero bit, two quantisation tables, a pair of step
// exponents for each macroblock, optionally a mode and two vectors for each macroblock, and the
// coefficients. A macroblock's coefficients are 64 groups in zig-zag order, each group holding one
// signed byte for every block.
#pragma once

#include <array>
#include <cstdint>

namespace pimora {

struct YAVImageInfoHeader;

namespace payload {

constexpr int kMaxChannels = 4;

constexpr int DivideRoundingUp(int value, int divisor) { return (value + divisor - 1) / divisor; }

// Whether 32-bit pixels of this format have a fourth byte that is coded.
bool HasCodedAlpha(uint32_t format);

// --- Lossless frames

constexpr uint8_t kGammaFrame = 1;
constexpr uint8_t kHuffmanFrame = 8;
constexpr uint8_t kArithmeticFrame = 16;
constexpr uint8_t kCodesUpFront = 0x01;

// A block code. The colour operation names a source plane in bits 2-3 (1 to 3 for planes 0 to 2)
// and, in bits 0-1, which of the other two planes are stored as their difference from it.
constexpr unsigned kColorOperationMask = 0x0F;
constexpr unsigned kArrangementShift = 4;
constexpr unsigned kHorizontalPrediction = 0x40;
constexpr unsigned kVerticalPrediction = 0x80;
constexpr unsigned kBothPredictions = kHorizontalPrediction | kVerticalPrediction;

enum Arrangement : unsigned {
  kPlanarRows,
  kPlanarColumns,
  kInterleavedRows,
  kInterleavedColumns,
};

// --- Lossy frames

constexpr uint8_t kLossyFrame = 40;

constexpr uint8_t kHasMotionTables = 0x01;
constexpr uint8_t kBidirectional = 0x02;
constexpr uint8_t kSmoothIntoTarget = 0x04;
constexpr uint8_t kSmoothInPlace = 0x08;

constexpr int kBlockSide = 8;
constexpr int kBlockArea = kBlockSide * kBlockSide;
constexpr int kMacroblockSide = 16;
constexpr int kMaxBlocksPerMacroblock = 16;

// What a macroblock of a difference frame is predicted from.
enum Mode : uint8_t {
  kNoReference = 0,
  kEarlierReference = 1,
  kBothReferences = 2,
  kLaterReference = 0xFF,
};

// x and y towards the earlier reference, then towards the later one; signed half pixels.
constexpr int kVectorBytes = 4;

// Scan index to 8 * vertical frequency + horizontal frequency.
constexpr std::array<uint8_t, kBlockArea> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The blocks of one macroblock, in stream order. Planes are Y, Cb, Cr and alpha; a full-resolution
// plane has four blocks in reading order, a halved one has one.
struct MacroblockLayout {
  struct Block {
    int plane = 0;
    int column = 0;
    int row = 0;
    bool halved = false;

    // Luminance and alpha share table 0, the colour differences table 1.
    int Table() const { return plane == 1 || plane == 2 ? 1 : 0; }
    // How far before this one its plane's first block lies.
    int IndexInPlane() const { return 2 * row + column; }
  };

  explicit MacroblockLayout(const YAVImageInfoHeader& info);

  int CoefficientCount() const { return block_count * kBlockArea; }

  std::array<Block, kMaxBlocksPerMacroblock> blocks;
  int block_count = 0;
};

// A lapped frame has one more line and column of macroblocks than the picture, because a block of
// samples needs the coefficients of the blocks on both sides of it.
struct MacroblockGrid {
  MacroblockGrid(const YAVImageInfoHeader& info, bool lapped);

  int Count() const { return columns * lines; }

  int columns;
  int lines;
};

}  // namespace payload
}  // namespace pimora
