// How an EWaveSound is read from and written to a RIFF/WAVE file.
#include <algorithm>
#include <optional>
#include <string>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/file_object.h"
#include "sound/wave/wave_sound.h"

namespace pimora {
namespace {

constexpr ZAMError kInvalidHeader = u"無効な音声ヘッダです。";
constexpr ZAMError kUnreadableFormat = u"音声フォーマットの読み込みに失敗しました。";

constexpr uint32_t kChunkHeaderSize = 8;

// An odd-sized chunk should be followed by a pad byte, but not every writer adds it. No id starts
// with a zero, which tells the two apart.
void SkipPadding(ZAMFileObject& file, uint32_t chunk_size) {
  uint8_t next = 0;
  if (chunk_size % 2 != 0 && file.ReadExactly(&next, 1) && next != 0) {
    file.LargeSeek(-1, SeekOrigin::kCurrent);
  }
}

// Moves to the data of the next chunk with this id, and gives its size.
std::optional<uint32_t> FindChunk(ZAMFileObject& file, std::string_view id) {
  BinaryReader in(file);
  while (true) {
    const std::string found = in.ReadText(id.size());
    const uint32_t size = in.ReadU32();
    if (in.Failed()) return std::nullopt;
    if (found == id) return size;
    in.Skip(size);
    SkipPadding(file, size);
  }
}

}  // namespace

ZAMError EWaveSound::ReadWave(ZAMFileObject& file) {
  Close();
  BinaryReader in(file);
  const std::string header = in.ReadText(12);
  if (in.Failed()) return u"音声ヘッダの読みこみに失敗しました。";
  if (!header.starts_with("RIFF") || !header.ends_with("WAVE")) return kInvalidHeader;

  const std::optional<uint32_t> format_size = FindChunk(file, "fmt ");
  if (!format_size) return kInvalidHeader;
  const SoundFormat format = SoundFormat::FromChunk(in.ReadBlock(*format_size));
  if (in.Failed() || !format.IsPlayable()) return kUnreadableFormat;
  SkipPadding(file, *format_size);

  const std::optional<uint32_t> data_size = FindChunk(file, "data");
  if (!data_size) return u"無効な音声データヘッダです。";

  // What there is of a file that is cut short stays playable.
  const uint64_t present = std::min<uint64_t>(*data_size, in.Remaining());
  RETURN_IF_ERROR(TakeData(format, in.ReadBlock(present)));
  return data_.size() == *data_size ? zamErrSuccess : u"音声データの読み込みに失敗しました。";
}

ZAMError EWaveSound::WriteWave(ZAMFileObject& file) const {
  const std::scoped_lock lock(mutex_);
  if (!GetFormat()) return zamErrGeneral;
  const std::vector<uint8_t> format = GetFormat()->ToChunk();

  BinaryWriter out(file);
  out.WriteText("RIFF");
  out.WriteU32(static_cast<uint32_t>(4 + 2 * kChunkHeaderSize + format.size() + data_.size()));
  out.WriteText("WAVE");
  out.WriteText("fmt ");
  out.WriteU32(static_cast<uint32_t>(format.size()));
  out.WriteBytes(format);
  out.WriteText("data");
  out.WriteU32(static_cast<uint32_t>(data_.size()));
  out.WriteBytes(data_);
  return out.Result();
}

}  // namespace pimora
