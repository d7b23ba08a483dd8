/*
 * Packs a save into a container and unpacks it again. Writing builds the title and body records in
 * a memory file and copies that out in one call. Reading goes through OpenSaveContainer(), which
 * steps over a thumbnail, and then ReadSaveTitle() or ReadSaveBody(), which each look up their
 * record by its id. The body alone is compressed, and its stored length tells the decoder when to
 * stop.
 */
#include "host/system/files/save_file.h"

#include <algorithm>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/memory_file.h"
#include "codec/entropy/decode_context.h"
#include "codec/entropy/encode_context.h"
#include "script/object/value_context.h"

namespace pimora {
namespace {

// Ids are padded with spaces to eight characters. Writer and reader share them, so a changed id
// makes existing saves unreadable.
constexpr UXCRecordId kTitleRecord = "title   ";
constexpr UXCRecordId kObjectRecord = "object  ";
constexpr UXCRecordId kContextRecord = "context ";

constexpr size_t kCoderBufferSize = 64 * 1024;
// Holds for writing as well as reading, so no save is made that ReadSaveBody() would refuse, and
// the length fits its 32 bits.
constexpr size_t kMaxBodySize = size_t{1} << 30;

constexpr uint16_t kBitmapMagic = 0x4D42;  // "BM"
constexpr size_t kBitmapHeaderRest = 8;    // After the magic and the file's size.

constexpr ZAMError kExpansionFailed = u"ファイルの展開に失敗しました。";

ZAMError WriteTitleRecord(UXCFile& container, std::span<const uint8_t> title) {
  RETURN_IF_ERROR(container.DescendRecord(kTitleRecord));
  if (!container.WriteExactly(title.data(), title.size())) return zamErrGeneral;
  return container.AscendRecord();
}

ZAMError WriteBodyRecord(UXCFile& container, SaveKind kind, std::span<const uint8_t> body) {
  if (body.size() > kMaxBodySize) return zamErrGeneral;
  RETURN_IF_ERROR(
      container.DescendRecord(kind == SaveKind::kObject ? kObjectRecord : kContextRecord));
  BinaryWriter out(container);
  out.WriteU32(static_cast<uint32_t>(body.size()));
  RETURN_IF_ERROR(out.Result());

  TOVAKEncodeContext encoder(kCoderBufferSize);
  encoder.AttachOutputFile(&container);
  encoder.PrepareDictionaryEncoder(kDictionaryCopies);
  if (encoder.EncodeDictionaryBytes(body.data(), body.size()) != body.size()) return zamErrGeneral;
  // The coder must be finished while the record is still open, so that its last bytes belong to
  // the record.
  RETURN_IF_ERROR(encoder.FinishArithmeticEncoder());
  return container.AscendRecord();
}

ZAMError EnterBodyRecord(UXCFile& container, SaveKind kind) {
  if (kind == SaveKind::kObject) {
    if (container.DescendRecord(kObjectRecord).Succeeded()) return zamErrSuccess;
    return u"セーブファイルにデータレコードが見つかりませんでした。";
  }
  if (container.DescendRecord(kContextRecord).Succeeded()) return zamErrSuccess;
  return u"セーブファイルにコンテキストレコードが見つかりませんでした。";
}

// 0 when no thumbnail starts at the position.
uint32_t ReadThumbnailSize(ZAMFileObject& file) {
  BinaryReader in(file);
  const uint16_t magic = in.ReadU16();
  const uint32_t size = in.ReadU32();
  // Read only to prove that the whole 14-byte header is there: a shorter file fails and counts as
  // having no thumbnail.
  in.ReadBlock(kBitmapHeaderRest);
  return !in.Failed() && magic == kBitmapMagic ? size : 0;
}

}  // namespace

ZAMError WriteSaveContainer(ZAMFileObject& file, std::span<const uint8_t> title, SaveKind kind,
                            std::span<const uint8_t> body) {
  EMemoryFile save;
  UXCFile container;
  const UXCFileHeader header = UXCFile::MakeFileHeader(kUnregisteredFileId, "pimora context file");
  if (container.Open(save, &header).Failed()) return u"セーブファイルを開けませんでした。";
  RETURN_IF_ERROR(WriteTitleRecord(container, title));
  RETURN_IF_ERROR(WriteBodyRecord(container, kind, body));
  // Must come before GetBytes(), so that the bytes copied out are those of a finished container.
  RETURN_IF_ERROR(container.Close());
  return SuccessIf(file.WriteExactly(save.GetBytes().data(), save.GetBytes().size()));
}

ZAMError OpenSaveContainer(UXCFile& container, ZAMFileObject& file) {
  const auto start = static_cast<int64_t>(file.GetLargePosition());
  // Measured before the thumbnail's header is read, because that moves the position.
  const uint64_t available = file.GetRemainingLength();
  const uint32_t thumbnail_size = ReadThumbnailSize(file);
  // A memory file would grow to wherever a damaged size points.
  if (thumbnail_size <= available) {
    // From a start of 100, a thumbnail of 1078 bytes puts the container at 1178. With none, the
    // size is 0 and this undoes the header read.
    file.LargeSeek(start + thumbnail_size);
    if (container.Open(file).Succeeded()) return zamErrSuccess;
  }
  file.LargeSeek(start);
  return zamErrGeneral;
}

ZAMError ReadSaveTitle(UXCFile& container, RTMValueContext& context, ValuePtr& title) {
  if (container.DescendRecord(kTitleRecord).Failed()) {
    return u"セーブファイルに見出しレコードが見つかりませんでした。";
  }
  if (context.LoadObject(container, title).Failed()) return u"見出しの読み込みに失敗しました。";
  return zamErrSuccess;
}

ZAMError ReadSaveBody(UXCFile& container, SaveKind kind, std::vector<uint8_t>& body) {
  RETURN_IF_ERROR(EnterBodyRecord(container, kind));
  BinaryReader in(container);
  const size_t length = in.ReadU32();
  if (in.Failed() || container.IsRecordCutShort() || length > kMaxBodySize) return kExpansionFailed;

  TOVAKDecodeContext decoder(kCoderBufferSize);
  decoder.AttachInputFile(&container);
  decoder.PrepareDictionaryDecoder();
  // The length is only a claim, so memory grows with what really comes.
  body.clear();
  // A length of 150000 is decoded in pieces of 65536, 65536 and 18928 bytes. Data that ends early
  // fails at the first short piece, so a false length costs at most one piece too much. A length
  // of 0 gives an empty body and succeeds.
  while (body.size() < length) {
    const size_t done = body.size();
    const size_t piece = std::min(length - done, kCoderBufferSize);
    body.resize(done + piece);
    if (decoder.DecodeDictionaryBytes(&body[done], piece) != piece) return kExpansionFailed;
  }
  return zamErrSuccess;
}

}  // namespace pimora
