// A tree of files in one container, each stored raw, compressed, enciphered or both.
//
// A directory is a "DirEntry" record followed by one "filedata" record for each entry, and the
// record of a subdirectory holds the same again. The archive has a current directory and at most
// one open entry, and is itself the file through which that entry's plain bytes pass. Any change of
// directory closes the entry.
//
// A writer names all entries of a directory on entering it, so that the "DirEntry" record can go
// first and get its sizes and offsets on leaving. Names, paths and passwords are CP932.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/archive/archive_directory.h"
#include "codec/container/container_file.h"

namespace pimora {

class EntryDecoder;
class EntryEncoder;

class TOVAKArchive : public UXCFile {
  ZAM_CLASS(TOVAKArchive, UXCFile);

  // How a coded entry is read. A raw one is always read in place.
  enum class Access {
    kWhole,     // Decoded and checked when opened; can seek and be duplicated.
    kStreamed,  // Decoded as it is read and checked by CloseFile(); cannot seek.
  };

  TOVAKArchive();
  ~TOVAKArchive() override;

  // Writes when the file was created and the root's entries are given, and reads otherwise.
  ZAMError Open(ZAMFileObject& file, const TOVAKDirectory* entries = nullptr);
  // Completes what was written. Only a writer has to look at the result.
  ZAMError Close();

  // A writer gives the directory's entries and a reader does not.
  ZAMError DescendDirectory(std::string_view name, const TOVAKDirectory* entries = nullptr);
  ZAMError AscendDirectory();
  // The path starts at the root. A writer can only name the directory it is in.
  ZAMError ChangeDirectory(std::string_view path);

  // Null when the archive is closed. Valid until the directory is left.
  const TOVAKDirectory* GetCurrentDirectory() const;
  ZAMError GetFileEntries(TOVAKDirectory& entries) const;

  ZAMError OpenFile(std::string_view name, std::string_view password = {},
                    Access access = Access::kWhole);
  ZAMError OpenFileByPath(std::string_view path, std::string_view password = {},
                          Access access = Access::kWhole);
  ZAMError CloseFile();

  // The plain bytes of a raw or whole entry; of a streamed one, the stored bytes.
  std::unique_ptr<ZAMFileObject> Duplicate() override;
  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* buffer, size_t size) override;
  uint64_t GetLargeLength() override;
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  uint64_t GetLargePosition() override;
  // The stored bytes of an entry of the current directory, so only useful for raw ones.
  std::unique_ptr<ZAMFileObject> OpenRelatedFile(std::u16string_view name,
                                                 ZAMFileOpenFlags mode) override;

  // Called while an entry is decoded whole. A failure stops that, and OpenFile() returns it.
  virtual ZAMError OnDecodeProgress(uint64_t done, uint64_t total);

 private:
  struct Level {
    std::string name;
    TOVAKDirectory directory;
  };

  ZAMError PushLevel(std::string_view name, const TOVAKDirectory* entries);
  ZAMError PopLevel();
  ZAMError WriteDirectory(const TOVAKDirectory& directory);
  ZAMError ReadDirectory(TOVAKDirectory& directory);
  ZAMError CloseFileBeforeMoving();
  TOVAKFileEntry* FindEntry(std::string_view name);
  ZAMError EnterEntryRecord(TOVAKFileEntry& entry);
  ZAMError BeginReadingEntry(std::string_view password, Access access);
  ZAMError DecodeWholeEntry(EntryDecoder& decoder);
  ZAMError FinishEntry();

  std::vector<std::unique_ptr<Level>> levels_;  // The root first.
  TOVAKFileEntry* open_entry_ = nullptr;

  // A coded entry that is open has exactly one of these.
  std::unique_ptr<ZAMFileObject> whole_entry_;
  std::unique_ptr<EntryDecoder> decoder_;
  std::unique_ptr<EntryEncoder> encoder_;
};

}  // namespace pimora
