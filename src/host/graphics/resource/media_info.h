// What GetImageInfo and GetSoundInfo tell a script.
#pragma once

#include "host/graphics/script_structures.h"

namespace pimora {

// The members start at zero, so whatever is not filled in reads as 0 in the script.
struct ImageInfo {
  uint32_t nFormatType = 0;
  int32_t nImageWidth = 0;
  int32_t nImageHeight = 0;
  int32_t nBitsPerPixel = 0;
  uint32_t nFrameCount = 0;
  int32_t xHotSpot = 0;
  int32_t yHotSpot = 0;
  // Signed here but unsigned in SoundInfo, so code that handles both has to convert.
  int64_t nResourceBytes = 0;
};

template <>
struct ScriptLayout<ImageInfo> {
  static constexpr std::u16string_view kName = u"ImageInfo";
  // Both parameters are deduced, so one list serves const and mutable structures and any visitor.
  // A new field needs its own visit here, or visitors never see it.
  static void Members(auto& info, auto visit) {
    visit(u"nFormatType", info.nFormatType);
    visit(u"nImageWidth", info.nImageWidth);
    visit(u"nImageHeight", info.nImageHeight);
    visit(u"nBitsPerPixel", info.nBitsPerPixel);
    visit(u"nFrameCount", info.nFrameCount);
    visit(u"xHotSpot", info.xHotSpot);
    visit(u"yHotSpot", info.yHotSpot);
    visit(u"nResourceBytes", info.nResourceBytes);
  }
};

struct SoundInfo {
  uint32_t nSamplesPerSec = 0;
  uint32_t nChannelCount = 0;
  uint32_t nBitsPerSample = 0;
  uint64_t nResourceBytes = 0;
  // At 44100 samples per second, 32 bits would run out after about 27 hours of sound.
  uint64_t nSampleCount = 0;
  uint32_t nRewoundPosition = 0;
};

template <>
struct ScriptLayout<SoundInfo> {
  static constexpr std::u16string_view kName = u"SoundInfo";
  static void Members(auto& info, auto visit) {
    visit(u"nSamplesPerSec", info.nSamplesPerSec);
    visit(u"nChannelCount", info.nChannelCount);
    visit(u"nBitsPerSample", info.nBitsPerSample);
    visit(u"nResourceBytes", info.nResourceBytes);
    visit(u"nSampleCount", info.nSampleCount);
    visit(u"nRewoundPosition", info.nRewoundPosition);
  }
};

}  // namespace pimora
