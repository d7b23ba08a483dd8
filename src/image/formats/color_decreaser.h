// Turns a true-colour image into a palette image: a histogram of the source, a palette chosen from
// it, then an index for each pixel, with optional error diffusion and transparency.
//
// A palette starts with the eight corners of the colour cube, so that diffusion can reach any
// colour. The merging method then keeps the popular colours; the spread method takes, again and
// again, the colour that is popular and far from those it has.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/object.h"
#include "image/image_buffer.h"

namespace pimora {

class PIXColorDecreaser : public ZAMObject {
  ZAM_CLASS(PIXColorDecreaser, ZAMObject);

  // Options.
  static constexpr uint32_t kErrorDiffusion = 0x1;
  static constexpr uint32_t kTransparencyFromAlpha = 0x2;  // The entry after the colours.
  static constexpr uint32_t kFixedAlphaThreshold = 0x4;    // Instead of noise.
  static constexpr uint32_t kMethodMask = 0xF0000;
  static constexpr uint32_t kSpreadMethod = 0x10000;

  struct Parameters {
    PIXImageBuffer* destination = nullptr;  // With a palette, and at most 8 bits.
    const PIXImageBuffer* source = nullptr;
    uint32_t options = 0;
    uint32_t color_count = 0;  // Counts when it is from 8 up to what the destination can hold.
    double exponent = 1;       // The spread method's liking for popular colours.
    int alpha_threshold = 128;
  };

  enum class Phase { kHistogram, kPalette, kMapping };

  // Shortens the destination's palette to the entries that it uses.
  ZAMError Decrease(const Parameters& parameters);

  void SetBuffers(PIXImageBuffer* destination, const PIXImageBuffer* source) {
    destination_ = destination;
    source_ = source;
  }
  void ClearHistogram() { bins_.assign(kBinCount, {}); }

  // Chooses colours for the source. `count` comes in as the most that are wanted.
  ZAMError GeneratePalette(std::span<Pixel> palette, uint32_t& count, uint32_t options,
                           double exponent);

  // The first on ties; -1 when there is none.
  int FindMostPopularBin() const;
  int FindFarthestBin() const;  // From the colours that the spread method has chosen so far.

 protected:
  // A failure stops the work and becomes its result.
  virtual ZAMError OnProgress(Phase, uint32_t /*done*/, uint32_t /*total*/) {
    return zamErrSuccess;
  }

 private:
  static constexpr size_t kBinCount = 8192;

  struct Bin {
    uint64_t blue = 0;
    uint64_t green = 0;
    uint64_t red = 0;
    uint64_t count = 0;
    Pixel color = 0;  // The average, as of the last call to Average().
    float weight = 0;
    double distance_sum = 0;

    void Add(const Bin& other);
    void Average();
  };

  struct Tolerances;

  ZAMError BuildHistogram(bool with_alpha);
  ZAMError SpreadColors(std::vector<Pixel>& colors, size_t wanted, double exponent);
  ZAMError MergeColors(std::vector<Pixel>& colors, size_t wanted);
  void RankBins();
  Bin* FindPartner(size_t rank, size_t target, const Tolerances& tolerances);

  // color_mapping.cpp
  ZAMError MapPixels(uint32_t options, int alpha_threshold);

  PIXImageBuffer* destination_ = nullptr;
  const PIXImageBuffer* source_ = nullptr;
  std::vector<Bin> bins_;
};

// Pixels of less alpha have no colour worth keeping.
inline constexpr int kLeastVisibleAlpha = 16;

}  // namespace pimora
