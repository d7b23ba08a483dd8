/*
 * Reads and writes a file header followed by nested records, each with an id and a length ahead of
 * its data. records_ is a stack of the records entered so far, with the file's whole body at the
 * bottom, and reading, writing and seeking are relative to the top one. A writer does not know a
 * length in advance, so it first stores 0 and puts the real length in when it ascends. Records
 * therefore have to be left from the inside out, which Close() does for those still entered.
 */
#include "codec/container/container_file.h"

#include <algorithm>

#include "base/diagnostics/trace.h"
#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"

namespace pimora {
namespace {

constexpr size_t kMaxDescriptionLength = 41;

// Shared by all containers in the process: new headers are made with it and files being read are
// checked against it.
UXCFileSignature current_signature = {'D', 'a', 'w', 'k', 'o', 0x1A, 0, 0};

const char* DefaultDescription(uint32_t file_id) {
  switch (file_id) {
    case kArchiveFileId:
      return "TOVAK-Archive file";
    case kRasterImageFileId:
      return "Dawko Rasterized Image format";
    case kSurfaceFileId:
      return "PIX-3D surface attribute file";
    case kModelFileId:
      return "PIX-3D model object file";
    default:
      return "undefined UXC file";
  }
}

// A subtraction that stops at 0 where the unsigned result would wrap: Excess(5, 8) is 0.
uint64_t Excess(uint64_t value, uint64_t limit) { return value > limit ? value - limit : 0; }

}  // namespace

// The result is lost here, so a writer that needs it calls Close() first.
UXCFile::~UXCFile() { Close().Ignore(); }

UXCFileHeader UXCFile::MakeFileHeader(uint32_t file_id, const char* description) {
  UXCFileHeader header{.signature = current_signature, .file_id = file_id};
  const std::string_view text = description != nullptr ? description : DefaultDescription(file_id);
  text.copy(header.description.data(), kMaxDescriptionLength);
  return header;
}

UXCFileSignature UXCFile::GetFileSignature() { return current_signature; }

void UXCFile::SetFileSignature(const UXCFileSignature& signature) { current_signature = signature; }

ZAMError UXCFile::Open(ZAMFileObject& file, const UXCFileHeader* header) {
  Close().Ignore();
  file_ = &file;
  mode_ = file.GetMode();
  // Without a header there is nothing to begin writing with, so even a newly created file is then
  // read.
  if (header == nullptr) mode_ &= ~kFileCreate;
  return header != nullptr && IsWriting() ? BeginWriting(*header) : BeginReading();
}

ZAMError UXCFile::BeginWriting(const UXCFileHeader& header) {
  BinaryWriter out(*file_);
  out.WriteBytes(header.signature.data(), header.signature.size());
  out.WriteU32(header.file_id);
  out.WriteU32(header.reserved);
  out.WriteBytes(header.description.data(), header.description.size());
  if (out.Failed()) {
    zamDebugTrace("ファイルヘッダの書き出しに失敗しました。\n");
    return zamErrGeneral;
  }
  records_.push_back({file_->GetLargePosition(), {}});
  return zamErrSuccess;
}

ZAMError UXCFile::BeginReading() {
  BinaryReader in(*file_);
  in.ReadBytes(header_.signature.data(), header_.signature.size());
  header_.file_id = in.ReadU32();
  header_.reserved = in.ReadU32();
  in.ReadBytes(header_.description.data(), header_.description.size());
  if (in.Failed()) {
    zamDebugTrace("ファイルヘッダの読み込みに失敗しました。\n");
    return zamErrGeneral;
  }
  // The file id is not looked at, so telling an archive from an image is left to the caller.
  if (header_.reserved != 0 || header_.signature != current_signature) {
    zamDebugTrace("不正なファイルヘッダです。\n");
    return zamErrGeneral;
  }
  // The bottom level spans the rest of the file and so limits the records in it.
  records_.push_back({file_->GetLargePosition(), {{}, file_->GetRemainingLength()}});
  return zamErrSuccess;
}

ZAMError UXCFile::Close() {
  // A failure is remembered but does not stop the loop, so the outer records still get their
  // lengths.
  bool complete = true;
  while (IsOpen()) complete &= AscendRecord().Succeeded();
  file_ = nullptr;
  owned_file_.reset();
  return SuccessIf(complete);
}

ZAMError UXCFile::DescendRecord(UXCRecordId id) {
  if (!IsOpen()) return zamErrGeneral;
  if (IsWriting()) {
    if (!WriteRecordHeader({id, 0})) return zamErrGeneral;
    records_.push_back({file_->GetLargePosition(), {id, 0}});
    return zamErrSuccess;
  }
  // Looks only forward from the current position, skipping records with other ids, and fails when
  // no further header can be read within the current record.
  for (;;) {
    RETURN_IF_ERROR(DescendRecord());
    if (GetRecordId() == id) return zamErrSuccess;
    RETURN_IF_ERROR(AscendRecord());
  }
}

ZAMError UXCFile::DescendRecord() {
  UXCRecordHeader header;
  if (IsWriting() || !ReadRecordHeader(header)) return zamErrGeneral;
  // Noted before the length is cut: with 50 bytes left in the parent, a stated 80 becomes 50 and
  // sets the flag.
  record_cut_short_ =
      header.length != UXCRecordHeader::kOpenEnded && header.length > RestOfRecord();
  header.length = header.length == UXCRecordHeader::kOpenEnded
                      ? file_->GetRemainingLength()
                      : std::min(header.length, RestOfRecord());
  records_.push_back({file_->GetLargePosition(), header});
  return zamErrSuccess;
}

ZAMError UXCFile::AscendRecord() {
  if (!IsOpen()) return zamErrSuccess;
  auto& [start, header] = records_.back();
  bool stored = true;
  if (IsWriting()) {
    // Write() does not update the length, so the position counts too. The larger of the two wins,
    // as the writer may have gone back.
    header.length = std::max(header.length, PositionInRecord());
    stored = SeekUnderlying(start - UXCRecordHeader::kSize) && WriteRecordHeader(header);
  }
  // Leaves the file where the next record starts. It must come before the pop, because `start` and
  // `header` refer into records_.
  const bool at_end = SeekUnderlying(start + header.length);
  records_.pop_back();
  return SuccessIf(!IsWriting() || (stored && at_end));
}

size_t UXCFile::Read(void* buffer, size_t size) {
  size = std::min<uint64_t>(size, RestOfRecord());
  return size > 0 ? file_->ReadFully(buffer, size) : 0;
}

size_t UXCFile::Write(const void* buffer, size_t size) {
  if (!IsOpen()) return 0;
  // A writer may extend the record; otherwise its bytes can only be overwritten up to its end.
  return file_->Write(buffer, IsWriting() ? size : std::min<uint64_t>(size, RestOfRecord()));
}

uint64_t UXCFile::LargeSeek(int64_t offset, SeekOrigin origin) {
  if (!IsOpen()) return 0;
  auto& [start, header] = records_.back();
  const uint64_t position = PositionInRecord();
  // Keeps what was written before moving away: after 10 bytes, a seek back to 4 leaves the length
  // at 10.
  if (IsWriting()) header.length = std::max(header.length, position);
  const uint64_t target = ResolveSeek(offset, origin, position, header.length);
  // A writer's seek past the end lengthens the record, while a reader is held at the end.
  if (IsWriting()) header.length = std::max(header.length, target);
  SeekUnderlying(start + std::min(target, header.length));
  return PositionInRecord();
}

ZAMError UXCFile::SetEndOfFile() {
  if (!IsOpen()) return zamErrGeneral;
  records_.back().header.length = PositionInRecord();
  return file_->SetEndOfFile();
}

std::unique_ptr<UXCFile> UXCFile::DuplicateContainer() {
  auto copy = std::make_unique<UXCFile>();
  copy->mode_ = GetMode();
  copy->header_ = header_;
  if (!IsOpen()) return copy;

  copy->owned_file_ = file_->Duplicate();
  copy->file_ = copy->owned_file_.get();
  if (copy->file_ == nullptr || !copy->SeekUnderlying(file_->GetLargePosition())) return nullptr;
  // Copied only once the file is in place, since the destructor of a failed copy would otherwise
  // ascend through these records.
  copy->records_ = records_;

  // A second writer would put its stale lengths back into the record headers when it closed.
  if (IsWriting()) {
    copy->mode_ &= ~kFileCreate;
    const uint64_t position = file_->GetLargePosition();
    for (auto& [start, header] : copy->records_) {
      // A record that starts at 100 and still has length 0 gets 30 when the file is at 130.
      header.length = std::max(header.length, Excess(position, start));
    }
  }
  return copy;
}

bool UXCFile::ReadRecordHeader(UXCRecordHeader& header) {
  std::array<uint8_t, UXCRecordHeader::kSize> bytes;
  // Named in full to bypass overrides of Read(), which may deliver something other than the
  // record's own bytes.
  if (UXCFile::Read(bytes.data(), bytes.size()) != bytes.size()) return false;
  BinaryReader in(bytes);
  in.ReadBytes(header.id.bytes.data(), header.id.bytes.size());
  header.length = in.ReadU64();
  return true;
}

bool UXCFile::WriteRecordHeader(const UXCRecordHeader& header) {
  BinaryWriter out(*file_);
  out.WriteText(header.id.View());
  out.WriteU64(header.length);
  return !out.Failed();
}

uint64_t UXCFile::PositionInRecord() {
  return IsOpen() ? Excess(file_->GetLargePosition(), records_.back().start) : 0;
}

uint64_t UXCFile::RestOfRecord() { return Excess(GetRecordLength(), PositionInRecord()); }

bool UXCFile::SeekUnderlying(uint64_t position) {
  return file_->LargeSeek(static_cast<int64_t>(position)) == position;
}

}  // namespace pimora
