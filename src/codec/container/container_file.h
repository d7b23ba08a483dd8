// The container under all of the engine's own file formats: a 64-byte header, then records, each an
// 8-character id, a 64-bit length and data that may be records again.
//
// A UXCFile lies over another file and is itself a file: it shows the data of the innermost open
// record, so the code that reads a record need not know where it is.
//
//   while (container.DescendRecord().Succeeded()) {
//     if (container.GetRecordId() == "Palette ") RETURN_IF_ERROR(ReadPalette(container));
//     RETURN_IF_ERROR(container.AscendRecord());
//   }
//
// It belongs to one thread at a time; other readers take a Duplicate().
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/io/file_object.h"

namespace pimora {

// Eight characters, padded with blanks. Made from a literal of exactly that length.
struct UXCRecordId {
  constexpr UXCRecordId() = default;
  constexpr UXCRecordId(const char (&text)[9]) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = text[i];
  }

  std::string_view View() const { return {bytes.data(), bytes.size()}; }
  friend constexpr bool operator==(const UXCRecordId&, const UXCRecordId&) = default;

  std::array<char, 8> bytes{};
};

struct UXCRecordHeader {
  static constexpr size_t kSize = 16;
  // Stored by writers that cannot come back: the record runs to the end of the file.
  static constexpr uint64_t kOpenEnded = ~uint64_t{0};

  UXCRecordId id;
  uint64_t length = 0;
};

using UXCFileSignature = std::array<char, 8>;

inline constexpr uint32_t kArchiveFileId = 0x02000400;
inline constexpr uint32_t kRasterImageFileId = 0x03000100;
inline constexpr uint32_t kSurfaceFileId = 0x03001100;
inline constexpr uint32_t kModelFileId = 0x03001200;
inline constexpr uint32_t kUnregisteredFileId = 0xFFFFFFFF;

struct UXCFileHeader {
  static constexpr size_t kSize = 64;

  UXCFileSignature signature{};
  uint32_t file_id = 0;
  uint32_t reserved = 0;
  // In a finished file the last 16 bytes are the record header of everything that follows.
  std::array<char, 48> description{};
};

class UXCFile : public ZAMFileObject {
  ZAM_CLASS(UXCFile, ZAMFileObject);

  UXCFile() = default;
  ~UXCFile() override;

  // Without a description the header gets the usual one for the id.
  static UXCFileHeader MakeFileHeader(uint32_t file_id, const char* description = nullptr);
  static UXCFileSignature GetFileSignature();
  static void SetFileSignature(const UXCFileSignature& signature);

  // Starts at the file's position; the file is borrowed until Close(). Writes when the file was
  // created (kFileCreate) and a header is given, and reads otherwise.
  ZAMError Open(ZAMFileObject& file, const UXCFileHeader* header = nullptr);
  // Leaves every open record. Only a writer has to look at the result.
  ZAMError Close();

  bool IsOpen() const { return !records_.empty(); }
  bool IsWriting() const { return (mode_ & kFileCreate) != 0; }
  // As it was read; nothing checks the id or the description.
  const UXCFileHeader& GetFileHeader() const { return header_; }

  // Writing: begins a record. Reading: enters the next record with this id, never searching
  // backwards, and fails when there is none. A record cut short by the end of the one around it is
  // as long as what is there.
  ZAMError DescendRecord(UXCRecordId id);
  // Enters the next record whatever its id. Fails after the last.
  ZAMError DescendRecord();
  // Moves behind the current record. Fails only when a written record's length cannot be stored.
  ZAMError AscendRecord();

  UXCRecordId GetRecordId() const { return IsOpen() ? records_.back().header.id : UXCRecordId{}; }
  uint64_t GetRecordLength() const { return IsOpen() ? records_.back().header.length : 0; }
  // Whether the header of the record last entered promised more than is there.
  bool IsRecordCutShort() const { return IsOpen() && record_cut_short_; }
  // 0 at the top level.
  size_t GetRecordDepth() const { return IsOpen() ? records_.size() - 1 : 0; }

  std::unique_ptr<ZAMFileObject> Duplicate() override { return DuplicateContainer(); }
  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* buffer, size_t size) override;
  // While writing, this grows at a seek and not with each write.
  uint64_t GetLargeLength() override { return GetRecordLength(); }
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  uint64_t GetLargePosition() override { return PositionInRecord(); }
  ZAMError SetEndOfFile() override;

  // A plain container at the same place, over its own duplicate of the file; null if that fails.
  std::unique_ptr<UXCFile> DuplicateContainer();

 protected:
  ZAMFileObject* GetUnderlyingFile() const { return file_; }

 private:
  struct UXCRecordNode {
    uint64_t start;  // Of the data, in the underlying file.
    UXCRecordHeader header;
  };

  ZAMError BeginWriting(const UXCFileHeader& header);
  ZAMError BeginReading();
  bool ReadRecordHeader(UXCRecordHeader& header);
  bool WriteRecordHeader(const UXCRecordHeader& header);
  uint64_t PositionInRecord();
  uint64_t RestOfRecord();
  bool SeekUnderlying(uint64_t position);

  ZAMFileObject* file_ = nullptr;
  std::unique_ptr<ZAMFileObject> owned_file_;
  std::vector<UXCRecordNode> records_;  // The first is the whole file.
  bool record_cut_short_ = false;
  UXCFileHeader header_;
};

inline UXCFile* CastToUXCFile(ZAMObject* object) { return CastTo<UXCFile>(object); }

}  // namespace pimora
