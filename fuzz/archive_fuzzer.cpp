// Walks an archive, and with it the container, reading every entry both ways.
#include <array>

#include "base/io/memory_file.h"
#include "codec/archive/archive.h"

namespace pimora {
namespace {

// Entries may share records and a few bytes may decode to megabytes, so the work is rationed.
class Walker : public TOVAKArchive {
 public:
  void Walk() {
    for (const TOVAKFileEntry& entry : GetCurrentDirectory()->GetEntries()) {
      if (--entries_left_ < 0) return;
      if (DescendDirectory(entry.name).Succeeded()) {
        Walk();
        AscendDirectory().Ignore();
      }
      for (const Access access : {Access::kWhole, Access::kStreamed}) {
        std::array<uint8_t, 4096> piece;
        if (OpenFile(entry.name, "key", access).Succeeded()) Read(piece.data(), piece.size());
        OpenRelatedFile(u"raw", kOpenForReading);
      }
    }
  }

  ZAMError OnDecodeProgress(uint64_t done, uint64_t /*total*/) override {
    return SuccessIf(done < 100'000);
  }

 private:
  int entries_left_ = 16;
};

}  // namespace
}  // namespace pimora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pimora::EMemoryFile file;
  file.Open(data, size);
  pimora::Walker archive;
  if (archive.Open(file).Succeeded()) archive.Walk();
  return 0;
}
