// A container that has read the header section of a YAV file (see yav_format.h). Opening can go on
// into the stream, and the caller then continues there with the container's own operations.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/text/wide_string.h"
#include "codec/container/container_file.h"
#include "codec/hux/hux_info.h"
#include "image/codec/image_info.h"
#include "image/pixel.h"
#include "image/yav/yav_format.h"

namespace pimora {

class YAVFile : public UXCFile {
  ZAM_CLASS(YAVFile, ZAMFileObject, UXCFile);

  // How far Open() reads.
  enum class Depth {
    kContainer,
    kHeader,
    kStream,      // Left before the stream's first record.
    kFirstFrame,  // Left inside the first key frame, with the palette before it read.
  };

  enum Record : uint32_t {
    kFoundFileHeader = 0x01,
    kFoundPreviewInfo = 0x02,
    kFoundImageInfo = 0x04,
    kFoundSoundInfo = 0x08,
    kFoundRightsText = 0x10,
    kFoundDescription = 0x20,
    kFoundPalette = 0x40,
    kFoundSequence = 0x80,
  };

  using Palette = std::array<Pixel, 256>;

  // The file is borrowed until Close().
  ZAMError Open(ZAMFileObject& file, Depth depth);

  // Takes the palette from the current record, for a caller that walks the stream itself.
  void ReadPaletteRecord();

  // What was not found is empty. All of it stays readable after Close().
  bool Has(Record record) const { return contents_.found & record; }
  const YAVFileHeader& GetHeader() const { return contents_.header; }
  const YAVImageInfoHeader& GetPreviewInfo() const { return contents_.preview_info; }
  const YAVImageInfoHeader& GetImageInfo() const { return contents_.image_info; }
  const HUXSoundInfoHeader& GetSoundInfo() const { return contents_.sound_info; }
  const Palette& GetPalette() const { return contents_.palette; }
  const EWideString& GetRightsText() const { return contents_.rights_text; }
  const EWideString& GetDescription() const { return contents_.description; }
  std::span<const YAVSequenceEntry> GetSequenceTable() const { return contents_.sequence; }

 private:
  struct Contents {
    uint32_t found = 0;
    YAVFileHeader header;
    YAVImageInfoHeader preview_info;
    YAVImageInfoHeader image_info;
    HUXSoundInfoHeader sound_info;
    Palette palette{};
    EWideString rights_text;
    EWideString description;
    std::vector<YAVSequenceEntry> sequence;
  };

  ZAMError ReadHeaderSection();
  void ReadHeaderRecord();
  template <class Info>
  void ReadInfo(Info& info, Record record);
  void ReadText(EWideString& text, Record record);
  void ReadSequence();
  ZAMError DescendFirstFrame();

  Contents contents_;
};

}  // namespace pimora
