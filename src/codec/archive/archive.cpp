/*
 * Reads and writes a tree of directories whose entries may be compressed or enciphered, stored as
 * nested records of one container. A stack of levels follows the directories entered, and one
 * entry at a time can be open in the innermost. Opening an entry decides where file calls go: to a
 * decoded copy in memory, a streaming decoder or encoder, or the record itself. A writer stores
 * each directory on entering it, to reserve its place, and again on leaving, when sizes and
 * offsets are known. Entries are therefore closed before any move, and levels are left innermost
 * first.
 */
#include "codec/archive/archive.h"

#include <algorithm>
#include <utility>

#include "base/io/binary_reader.h"
#include "base/io/memory_file.h"
#include "base/text/characters.h"
#include "codec/archive/archive_path.h"
#include "codec/archive/entry_coders.h"
#include "platform/text/cp932.h"

namespace pimora {
namespace {

constexpr UXCRecordId kDirectoryRecord = "DirEntry";
constexpr UXCRecordId kEntryRecord = "filedata";
constexpr size_t kDecodePieceSize = 16 * 1024;
// Keeps a damaged archive from overflowing the stack of a caller that walks the tree.
constexpr size_t kMaxLevels = 256;

// Coded entries need an encoder or decoder; the others are read and written directly in their
// record.
bool IsCoded(TOVAKEncoding encoding) { return IsCompressed(encoding) || IsEnciphered(encoding); }

// An entry that was listed but never written has offset 0, where the directory's record is.
ZAMError EnterStoredRecord(UXCFile& container, const TOVAKFileEntry& entry) {
  if (entry.offset >= container.GetRecordLength()) return zamErrGeneral;
  // Offsets count from the start of the directory's record. The qualified call reaches the
  // container itself, past the override in TOVAKArchive that may redirect a seek to an open entry.
  container.UXCFile::LargeSeek(static_cast<int64_t>(entry.offset));
  RETURN_IF_ERROR(container.DescendRecord());
  if (container.GetRecordId() == kEntryRecord) return zamErrSuccess;
  // Steps back out, so that after a failure the container is in the directory's record again.
  container.AscendRecord().Ignore();
  return zamErrGeneral;
}

}  // namespace

TOVAKArchive::TOVAKArchive() = default;

// Errors are lost here; a writer that needs to know whether the archive is complete has to call
// Close itself.
TOVAKArchive::~TOVAKArchive() { Close().Ignore(); }

ZAMError TOVAKArchive::Open(ZAMFileObject& file, const TOVAKDirectory* entries) {
  Close().Ignore();
  const UXCFileHeader header = MakeFileHeader(kArchiveFileId);
  // A list of entries asks for writing, and only then is a file header passed.
  RETURN_IF_ERROR(UXCFile::Open(file, entries != nullptr ? &header : nullptr));
  return PushLevel({}, IsWriting() ? entries : nullptr);
}

// Each step runs even if an earlier one failed, since the calls stand to the right of &=. The
// order matters: an entry's size must reach its directory, and a directory must be written while
// the container is still in its record.
ZAMError TOVAKArchive::Close() {
  bool complete = CloseFileBeforeMoving().Succeeded();
  while (!levels_.empty()) complete &= PopLevel().Succeeded();
  complete &= UXCFile::Close().Succeeded();
  return SuccessIf(complete);
}

ZAMError TOVAKArchive::DescendDirectory(std::string_view name, const TOVAKDirectory* entries) {
  RETURN_IF_ERROR(CloseFileBeforeMoving());
  TOVAKFileEntry* entry = FindEntry(name);
  if (entry == nullptr || !entry->IsDirectory()) return zamErrGeneral;
  // A writer has to supply the list for the new directory and a reader must not. This is checked
  // before the record is entered, so a refusal leaves the container where it was.
  if (IsWriting() != (entries != nullptr) || levels_.size() == kMaxLevels) return zamErrGeneral;
  RETURN_IF_ERROR(EnterEntryRecord(*entry));
  return PushLevel(entry->name, entries);
}

ZAMError TOVAKArchive::AscendDirectory() {
  RETURN_IF_ERROR(CloseFileBeforeMoving());
  // The root level is not left this way; only Close pops it.
  return levels_.size() > 1 ? PopLevel() : zamErrGeneral;
}

ZAMError TOVAKArchive::ChangeDirectory(std::string_view path) {
  RETURN_IF_ERROR(CloseFileBeforeMoving());
  if (levels_.empty()) return zamErrGeneral;

  const std::vector<std::string_view> names = SplitArchivePath(path);
  const size_t depth = levels_.size() - 1;
  size_t shared = 0;
  // Level 0 is the root, hence the shift by one. Going from a/b/c to a/x shares one level, pops c
  // and b, and descends into x.
  while (shared < std::min(depth, names.size()) &&
         EqualsNoCase(levels_[shared + 1]->name, names[shared])) {
    ++shared;
  }
  // Leaving a level writes its directory for the last time, so a path must not take a writer out
  // of one.
  if (IsWriting() && shared < depth) return zamErrGeneral;

  for (size_t level = shared; level < depth; ++level) RETURN_IF_ERROR(PopLevel());
  // If a name cannot be entered, the archive stays in the last directory it reached, not in the
  // one it came from.
  for (size_t level = shared; level < names.size(); ++level) {
    RETURN_IF_ERROR(DescendDirectory(names[level]));
  }
  return zamErrSuccess;
}

const TOVAKDirectory* TOVAKArchive::GetCurrentDirectory() const {
  return levels_.empty() ? nullptr : &levels_.back()->directory;
}

ZAMError TOVAKArchive::GetFileEntries(TOVAKDirectory& entries) const {
  if (levels_.empty()) return zamErrGeneral;
  entries.MergeFileEntries(levels_.back()->directory);
  return zamErrSuccess;
}

// A level owns the record that the container is in, and leaves it when it fails or is popped.
ZAMError TOVAKArchive::PushLevel(std::string_view name, const TOVAKDirectory* entries) {
  auto level = std::make_unique<Level>();
  level->name = name;
  if (entries != nullptr) {
    level->directory.MergeFileEntries(*entries);
    // A list taken from another archive still has that one's places.
    for (const TOVAKFileEntry& listed : entries->GetEntries()) {
      TOVAKFileEntry& entry = *level->directory.FindFileEntry(listed.name);
      // Offset 0 also marks the entry as not yet written, until EnterEntryRecord gives it a place.
      entry.size = 0;
      entry.offset = 0;
    }
  }

  const ZAMError result =
      entries != nullptr ? WriteDirectory(level->directory) : ReadDirectory(level->directory);
  if (result.Failed()) {
    AscendRecord().Ignore();
    return result;
  }
  levels_.push_back(std::move(level));
  return zamErrSuccess;
}

ZAMError TOVAKArchive::PopLevel() {
  // The directory is written while its level and record are still current. The level is dropped
  // even if that fails, or the loop in Close would never end.
  const ZAMError written = IsWriting() ? WriteDirectory(levels_.back()->directory) : zamErrSuccess;
  levels_.pop_back();
  RETURN_IF_ERROR(AscendRecord());
  return written;
}

ZAMError TOVAKArchive::WriteDirectory(const TOVAKDirectory& directory) {
  const std::vector<uint8_t> record = directory.Serialize();
  // The directory stands at the start of its level's record with the entries behind it, so the
  // second version has to serialize to the length of the first.
  if (UXCFile::LargeSeek(0) != 0) return zamErrGeneral;
  RETURN_IF_ERROR(DescendRecord(kDirectoryRecord));
  // The result is held back until the record is left, so that a short write does not strand the
  // container inside it.
  const bool written = UXCFile::Write(record.data(), record.size()) == record.size();
  RETURN_IF_ERROR(AscendRecord());
  return SuccessIf(written);
}

ZAMError TOVAKArchive::ReadDirectory(TOVAKDirectory& directory) {
  RETURN_IF_ERROR(DescendRecord(kDirectoryRecord));
  const std::vector<uint8_t> record = BinaryReader(*this).ReadBlock(GetRecordLength());
  RETURN_IF_ERROR(AscendRecord());
  // Parsed after leaving the record, so that on any parse error PushLevel has just the directory's
  // own record to leave.
  return directory.Parse(record);
}

// A reader may walk away from half an entry, whose check word then cannot fit; a writer must not
// lose the end of one unnoticed.
ZAMError TOVAKArchive::CloseFileBeforeMoving() {
  const ZAMError result = CloseFile();
  return IsWriting() ? result : zamErrSuccess;
}

TOVAKFileEntry* TOVAKArchive::FindEntry(std::string_view name) {
  return levels_.empty() ? nullptr : levels_.back()->directory.FindFileEntry(name);
}

ZAMError TOVAKArchive::EnterEntryRecord(TOVAKFileEntry& entry) {
  if (!IsWriting()) return EnterStoredRecord(*this, entry);
  // New records go to the end, so opening a name again while writing appends a second record, and
  // the directory then points to that one.
  const uint64_t offset = UXCFile::LargeSeek(0, SeekOrigin::kEnd);
  RETURN_IF_ERROR(DescendRecord(kEntryRecord));
  // Set only once the record exists, so that an entry whose record could not be started keeps its
  // old offset.
  entry.offset = offset;
  return zamErrSuccess;
}

ZAMError TOVAKArchive::OpenFile(std::string_view name, std::string_view password, Access access) {
  RETURN_IF_ERROR(CloseFileBeforeMoving());
  TOVAKFileEntry* entry = FindEntry(name);
  if (entry == nullptr || entry->IsDirectory()) return zamErrGeneral;
  // Without this check, an unknown encoding would pass for raw, because IsCoded is false for it
  // too.
  if (entry->encoding != TOVAKEncoding::kRaw && !IsCoded(entry->encoding)) return zamErrGeneral;
  RETURN_IF_ERROR(EnterEntryRecord(*entry));
  // Points into the directory of the current level, so the entry has to be closed before that
  // level is popped. It is set before reading begins because CloseFile does nothing without it,
  // and the failure path below relies on CloseFile to leave the record.
  open_entry_ = entry;

  if (IsWriting()) {
    if (IsCoded(entry->encoding)) {
      encoder_ = std::make_unique<EntryEncoder>(*GetUnderlyingFile(), entry->encoding, password);
    }
    return zamErrSuccess;
  }
  const ZAMError result = BeginReadingEntry(password, access);
  if (result.Failed()) CloseFile().Ignore();
  return result;
}

ZAMError TOVAKArchive::BeginReadingEntry(std::string_view password, Access access) {
  // A raw entry must lie wholly within its record. For a coded one the two lengths are not
  // comparable, since the size counts decoded bytes.
  if (!IsCoded(open_entry_->encoding)) return SuccessIf(open_entry_->size <= GetRecordLength());
  auto decoder = std::make_unique<EntryDecoder>(*GetUnderlyingFile(), GetRecordLength(),
                                                *open_entry_, password);
  // Whole access decodes and verifies everything before the first read and allows seeking.
  // Otherwise the data is decoded as it is read, and a wrong check word shows only when the entry
  // is closed.
  if (access == Access::kWhole) return DecodeWholeEntry(*decoder);
  decoder_ = std::move(decoder);
  return zamErrSuccess;
}

// The size in the directory is only a claim, so memory grows with what really comes.
ZAMError TOVAKArchive::DecodeWholeEntry(EntryDecoder& decoder) {
  auto contents = std::make_unique<EMemoryFile>();
  std::vector<uint8_t> piece(kDecodePieceSize);
  // Contents of 40000 bytes take at least three rounds with pieces of 16384. Data that runs out
  // before the listed size is an error, not a shorter entry.
  while (decoder.GetPosition() < open_entry_->size) {
    const size_t count = decoder.Read(piece.data(), piece.size());
    if (count == 0 || !contents->WriteExactly(piece.data(), count)) return zamErrGeneral;
    RETURN_IF_ERROR(OnDecodeProgress(decoder.GetPosition(), open_entry_->size));
  }
  RETURN_IF_ERROR(decoder.Verify());
  // Writing has left the position at the end, where a reader would get nothing.
  contents->Seek(0);
  // Handed over only after verification; from here on the file calls go to this copy.
  whole_entry_ = std::move(contents);
  return zamErrSuccess;
}

ZAMError TOVAKArchive::OpenFileByPath(std::string_view path, std::string_view password,
                                      Access access) {
  const size_t name_start = FindArchiveFileName(path);
  RETURN_IF_ERROR(ChangeDirectory(path.substr(0, name_start)));
  return OpenFile(path.substr(name_start), password, access);
}

ZAMError TOVAKArchive::FinishEntry() {
  // Only streamed reading still has something to verify here, since a whole entry was verified on
  // opening.
  if (decoder_) return decoder_->Verify();
  // With an encoder this is the encoder's position, the count that DecodeWholeEntry later reads up
  // to.
  if (IsWriting()) open_entry_->size = TOVAKArchive::GetLargeLength();
  return encoder_ ? encoder_->Finish() : zamErrSuccess;
}

ZAMError TOVAKArchive::CloseFile() {
  // Makes a second call harmless, which lets the methods that move about close the file without
  // asking first.
  if (open_entry_ == nullptr) return zamErrSuccess;
  const ZAMError finished = FinishEntry();
  // Everything is reset even if finishing failed, so that file calls reach the container again;
  // the earlier error is returned only after the record has been left.
  open_entry_ = nullptr;
  whole_entry_.reset();
  decoder_.reset();
  encoder_.reset();
  RETURN_IF_ERROR(AscendRecord());
  return finished;
}

std::unique_ptr<ZAMFileObject> TOVAKArchive::Duplicate() {
  return whole_entry_ ? whole_entry_->Duplicate() : UXCFile::Duplicate();
}

size_t TOVAKArchive::Read(void* buffer, size_t size) {
  if (whole_entry_) return whole_entry_->Read(buffer, size);
  if (decoder_) return decoder_->Read(buffer, size);
  return UXCFile::Read(buffer, size);
}

size_t TOVAKArchive::Write(const void* buffer, size_t size) {
  if (encoder_) return encoder_->Write(buffer, size);
  if (whole_entry_ || decoder_) return 0;
  return UXCFile::Write(buffer, size);
}

uint64_t TOVAKArchive::GetLargeLength() {
  if (encoder_) return encoder_->GetPosition();
  // The position can be past the recorded length, or a raw writer may have gone back to an earlier
  // place; the larger of the two covers both.
  if (IsWriting()) return std::max(GetRecordLength(), UXCFile::GetLargePosition());
  // The listed size, because the record of a coded entry has the length of the coded data.
  return open_entry_ != nullptr ? open_entry_->size : GetRecordLength();
}

uint64_t TOVAKArchive::LargeSeek(int64_t offset, SeekOrigin origin) {
  if (whole_entry_) return whole_entry_->LargeSeek(offset, origin);
  // Coders run only forward, so the seek is ignored. The unchanged position is returned, and a
  // caller can tell by comparing it with the one it asked for.
  if (decoder_ || encoder_) return GetLargePosition();
  return UXCFile::LargeSeek(offset, origin);
}

uint64_t TOVAKArchive::GetLargePosition() {
  if (whole_entry_) return whole_entry_->GetLargePosition();
  if (decoder_) return decoder_->GetPosition();
  if (encoder_) return encoder_->GetPosition();
  return UXCFile::GetLargePosition();
}

std::unique_ptr<ZAMFileObject> TOVAKArchive::OpenRelatedFile(std::u16string_view name,
                                                             ZAMFileOpenFlags /*mode*/) {
  const TOVAKFileEntry* entry = FindEntry(platform::EncodeCp932(name));
  if (entry == nullptr) return nullptr;
  std::unique_ptr<UXCFile> related = DuplicateContainer();
  if (!related) return nullptr;
  // With an entry open, the duplicate is in that entry's record and must go up one, since offsets
  // count from the directory's record.
  if (open_entry_ != nullptr) related->AscendRecord().Ignore();
  if (EnterStoredRecord(*related, *entry).Failed()) return nullptr;
  return related;
}

// Does nothing by default. An override that returns an error stops DecodeWholeEntry, and OpenFile
// then fails with that error.
ZAMError TOVAKArchive::OnDecodeProgress(uint64_t /*done*/, uint64_t /*total*/) {
  return zamErrSuccess;
}

}  // namespace pimora
