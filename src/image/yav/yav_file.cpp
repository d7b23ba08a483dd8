/*
 * Opens a container as a YAV file and reads as far into it as the caller asks. Open() clears
 * contents_, reads the header section and may then go on into the stream, up to the first key
 * frame. The file header has to be the first header record; the others are taken in whatever order
 * they come. A record that is taken in sets its bit in contents_.found, which tells an absent
 * record from an empty one.
 */
#include "image/yav/yav_file.h"

#include <string>

#include "base/io/binary_reader.h"

namespace pimora {

ZAMError YAVFile::Open(ZAMFileObject& file, Depth depth) {
  contents_ = {};
  RETURN_IF_ERROR(UXCFile::Open(file));
  if (depth == Depth::kContainer) return zamErrSuccess;

  RETURN_IF_ERROR(ReadHeaderSection());
  // A preview alone does not do: there must be picture or sound information.
  if (!Has(kFoundImageInfo) && !Has(kFoundSoundInfo)) {
    return u"画像情報ヘッダが見つかりませんでした。";
  }
  if (depth == Depth::kHeader) return zamErrSuccess;

  RETURN_IF_ERROR(DescendRecord(yav::kStreamSection));
  return depth == Depth::kStream ? zamErrSuccess : DescendFirstFrame();
}

ZAMError YAVFile::ReadHeaderSection() {
  RETURN_IF_ERROR(DescendRecord(yav::kHeaderSection));
  RETURN_IF_ERROR(DescendRecord(yav::kFileHeader));
  ReadInfo(contents_.header, kFoundFileHeader);
  if (!Has(kFoundFileHeader)) return u"YAV ファイルヘッダを読み込めませんでした。";
  RETURN_IF_ERROR(AscendRecord());
  // Version 0x20100 and older ones pass, 0x20101 is refused.
  if (contents_.header.version > YAVFileHeader::kVersion) {
    return u"YAV ファイルバージョンが不正です。";
  }

  // The first descent that fails ends the loop. Records with an unknown id are passed over by
  // ascending again.
  while (DescendRecord().Succeeded()) {
    ReadHeaderRecord();
    RETURN_IF_ERROR(AscendRecord());
  }
  return AscendRecord();
}

void YAVFile::ReadHeaderRecord() {
  const UXCRecordId id = GetRecordId();
  if (id == yav::kPreviewInfo) {
    ReadInfo(contents_.preview_info, kFoundPreviewInfo);
  } else if (id == yav::kImageInfo) {
    ReadInfo(contents_.image_info, kFoundImageInfo);
  } else if (id == yav::kSoundInfo) {
    ReadInfo(contents_.sound_info, kFoundSoundInfo);
  } else if (id == yav::kRightsText) {
    ReadText(contents_.rights_text, kFoundRightsText);
  } else if (id == yav::kDescription) {
    ReadText(contents_.description, kFoundDescription);
  } else if (id == yav::kSequence) {
    ReadSequence();
  }
}

// A short record counts as absent.
template <class Info>
void YAVFile::ReadInfo(Info& info, Record record) {
  BinaryReader in(*this);
  // Read into a copy, so that a record that breaks off leaves the member as it was.
  Info stored;
  stored.Read(in);
  if (in.Failed()) return;
  info = stored;
  contents_.found |= record;
}

// UTF-16 after a byte-order mark, otherwise narrow; either kind ends at its first zero.
void YAVFile::ReadText(EWideString& text, Record record) {
  constexpr uint16_t kByteOrderMark = 0xFEFF;
  contents_.found |= record;

  const std::vector<uint8_t> bytes = BinaryReader(*this).ReadBlock(GetRecordLength());
  // A marked record of 10 bytes gives (10 - 2) / 2 = 4 units. Without the mark, the two bytes
  // tested here belong to the text, so the narrow branch starts again from the first byte.
  BinaryReader in(bytes);
  if (in.ReadU16() == kByteOrderMark) {
    text = in.ReadWideText(in.Remaining() / sizeof(char16_t)).c_str();
  } else {
    text = std::string(bytes.begin(), bytes.end()).c_str();
  }
}

void YAVFile::ReadSequence() {
  // A record of 20 bytes gives two entries, and the last 4 bytes are ignored.
  const uint64_t count = GetRecordLength() / YAVSequenceEntry::kStoredSize;
  BinaryReader in(*this);
  std::vector<YAVSequenceEntry> sequence;
  while (sequence.size() < count) {
    // A braced list is evaluated from left to right, so the frame is read before its repeat count.
    sequence.push_back({.frame = in.ReadU32(), .repeat_count = in.ReadU32()});
    if (in.Failed()) return;
  }
  contents_.sequence = std::move(sequence);
  contents_.found |= kFoundSequence;
}

void YAVFile::ReadPaletteRecord() {
  contents_.palette = {};
  ReadFully(contents_.palette.data(), sizeof contents_.palette);
  contents_.found |= kFoundPalette;
}

ZAMError YAVFile::DescendFirstFrame() {
  while (DescendRecord().Succeeded()) {
    // Returning without ascending leaves the caller inside the key frame.
    if (GetRecordId() == yav::kKeyFrame) return zamErrSuccess;
    if (GetRecordId() == yav::kPalette) ReadPaletteRecord();
    RETURN_IF_ERROR(AscendRecord());
  }
  return zamErrGeneral;
}

}  // namespace pimora
