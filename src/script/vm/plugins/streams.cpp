/*
 * Adapts files in both directions between the engine and plug-ins. EngineStream fills in a C table
 * whose entries cast self back to the object and forward to an engine file. RTMPluginStreamFile
 * does the reverse: it calls the plug-in's entries through AskPlugin, with a fallback result for
 * each, and fits sizes and distances into 32 bits.
 */
#include "script/vm/plugins/streams.h"

#include <algorithm>

#include "base/io/raw_file.h"
#include "script/vm/plugins/guard.h"

namespace pimora {
namespace {

// With a 64-bit size_t, a request for 5000000000 bytes becomes 4294967295, and the caller sees a
// short count.
uint32_t LimitTransfer(size_t size) {
  return static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
}

}  // namespace

// ---- EngineStream.

EngineStream::EngineStream(ZAMFileObject& file) : file_(file) {
  // A lent stream belongs to the caller and may be on its stack, so it must not delete itself.
  // NewBorrowing replaces this entry for streams made with new.
  Release = [](auto*) {};
  Read = [](auto* self, void* buffer, uint32_t size) {
    return static_cast<uint32_t>(Of(self).file_.Read(buffer, size));
  };
  Write = [](auto* self, const void* buffer, uint32_t size) {
    return static_cast<uint32_t>(Of(self).file_.Write(buffer, size));
  };
  GetLength = [](auto* self) { return Of(self).file_.GetLength(); };
  Seek = [](auto* self, int32_t offset, int32_t origin) {
    return Of(self).file_.Seek(offset, SeekOrigin{origin});
  };
  GetPosition = [](auto* self) { return Of(self).file_.GetPosition(); };
  SetEndOfFile = [](auto* self) { return Of(self).file_.SetEndOfFile().Word(); };
  GetFileName = [](auto* self) { return Of(self).FileName(); };
}

RTMStreamInterface* EngineStream::NewBorrowing(ZAMFileObject* file, ZAMFileObject* origin) {
  if (!file) return nullptr;
  auto* stream = new EngineStream(*file);
  stream->origin_ = origin;
  stream->Release = [](auto* self) { delete &Of(self); };
  return stream;
}

RTMStreamInterface* EngineStream::NewOwning(std::unique_ptr<ZAMFileObject> file) {
  RTMStreamInterface* stream = NewBorrowing(file.get(), file.get());
  // Moving the pointer leaves the file where it is, so the reference stored by the constructor
  // stays valid.
  if (stream) Of(stream).owned_file_ = std::move(file);
  return stream;
}

const char* EngineStream::FileName() {
  const auto* disk_file = CastTo<ERawFile>(origin_);
  if (!disk_file) return nullptr;
  // Converted on the first request and kept in the stream, so the returned pointer lasts as long
  // as the stream does.
  if (file_name_.view().empty()) file_name_ = EString(disk_file->GetFilePath());
  return file_name_.c_str();
}

// ---- RTMPluginStreamFile. A count is never believed beyond what was asked for.

std::unique_ptr<ZAMFileObject> RTMPluginStreamFile::Duplicate() {
  return std::make_unique<RTMPluginStreamFile>(stream_, mode_);
}

size_t RTMPluginStreamFile::Read(void* buffer, size_t size) {
  const uint32_t wanted = LimitTransfer(size);
  // If 100 bytes were wanted and the plug-in reports 4000, the result is 100.
  return std::min(wanted, AskPlugin(0U, [&] { return stream_->Read(stream_, buffer, wanted); }));
}

size_t RTMPluginStreamFile::Write(const void* buffer, size_t size) {
  const uint32_t wanted = LimitTransfer(size);
  return std::min(wanted, AskPlugin(0U, [&] { return stream_->Write(stream_, buffer, wanted); }));
}

uint64_t RTMPluginStreamFile::GetLargeLength() {
  return AskPlugin(0U, [&] { return stream_->GetLength(stream_); });
}

uint64_t RTMPluginStreamFile::LargeSeek(int64_t offset, SeekOrigin origin) {
  // Clamping keeps the direction: 3000000000 becomes 2147483647, where a plain cast would give
  // -1294967296 and seek backwards.
  const auto distance = static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
  const auto method = static_cast<int32_t>(origin);
  return AskPlugin(0U, [&] { return stream_->Seek(stream_, distance, method); });
}

uint64_t RTMPluginStreamFile::GetLargePosition() {
  return AskPlugin(0U, [&] { return stream_->GetPosition(stream_); });
}

ZAMError RTMPluginStreamFile::SetEndOfFile() {
  return ZAMError::FromWord(
      AskPlugin(zamErrGeneral.Word(), [&] { return stream_->SetEndOfFile(stream_); }));
}

}  // namespace pimora
