// Files cross to plug-ins as RTMStreamInterface, whose lengths and positions are 32-bit. There is
// one adapter for each direction.
#pragma once

#include "base/io/file_object.h"
#include "base/text/narrow_string.h"
#include "pimora/plugin.h"

namespace pimora {

// An engine file as a plug-in sees it.
class EngineStream : private RTMStreamInterface {
 public:
  // Lent for the length of one call. Its Release does nothing.
  explicit EngineStream(ZAMFileObject& file);
  EngineStream(const EngineStream&) = delete;
  EngineStream& operator=(const EngineStream&) = delete;

  RTMStreamInterface* Handle() { return this; }

  // Streams that last until the plug-in releases them. Both give null for null.
  // `origin` is what `file` reads through, or `file` itself, and gives the stream its name.
  static RTMStreamInterface* NewBorrowing(ZAMFileObject* file, ZAMFileObject* origin);
  static RTMStreamInterface* NewOwning(std::unique_ptr<ZAMFileObject> file);

 private:
  static EngineStream& Of(RTMStreamInterface* self) { return *static_cast<EngineStream*>(self); }
  const char* FileName();

  ZAMFileObject& file_;
  ZAMFileObject* origin_ = &file_;
  std::unique_ptr<ZAMFileObject> owned_file_;
  EString file_name_;
};

// A plug-in's stream as the engine sees it. The stream is borrowed, and an entry that faults counts
// as one that failed.
class RTMPluginStreamFile final : public ZAMFileObject {
 public:
  explicit RTMPluginStreamFile(RTMStreamInterface* stream, ZAMFileOpenFlags mode = kOpenForUpdate)
      : stream_(stream) {
    mode_ = mode;
  }

  // Shares the stream, and so its position.
  std::unique_ptr<ZAMFileObject> Duplicate() override;
  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* buffer, size_t size) override;
  uint64_t GetLargeLength() override;
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  uint64_t GetLargePosition() override;
  ZAMError SetEndOfFile() override;

 private:
  RTMStreamInterface* const stream_;
};

}  // namespace pimora
