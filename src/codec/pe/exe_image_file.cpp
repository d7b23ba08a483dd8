#include "codec/pe/exe_image_file.h"

#include <algorithm>
#include <array>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/memory_file.h"

namespace pimora {
namespace {

constexpr char16_t kNoResourceSection[] = u"リソースセクションがありません。";
constexpr char16_t kResourceUnreadable[] = u"リソースデータが見つかりませんでした。";
constexpr char16_t kImageNotWritten[] = u"PE イメージの書き出し中に失敗しました。";
constexpr char16_t kDirectoryNotWritten[] = u"リソースデータの書き出しに失敗しました。";

constexpr uint16_t kAnyLanguage = 0;
constexpr size_t kCopyPieceSize = 4096;

ZAMError FindPlace(const ResourceDirectory& resources, const ResourceId& type,
                   const ResourceId& name, uint16_t language, ResourcePlace& place) {
  const auto names = resources.find(type);
  if (names == resources.end()) return u"リソースタイプが見つかりません。";
  const auto named = names->second.find(name);
  if (named == names->second.end()) return u"リソース識別子が見つかりません。";
  const ResourceLanguages& languages = named->second;
  const auto found = language == kAnyLanguage ? languages.begin() : languages.find(language);
  if (found == languages.end()) return u"言語識別子が見つかりません。";
  place = found->second;
  return zamErrSuccess;
}

}  // namespace

ZAMError EXEImageFileObject::OpenPEImage(ZAMFileObject& file) {
  Close();
  file.LargeSeek(0);
  auto image = std::make_unique<EMemoryFile>(BinaryReader(file).ReadBlock(file.GetLargeLength()));
  RETURN_IF_ERROR(ReadImage(*image));
  image_in_memory_ = std::move(image);
  return zamErrSuccess;
}

ZAMError EXEImageFileObject::OpenPEImageFile(ZAMFileObject& stream) {
  Close();
  if (ReadImage(stream).Succeeded() && resources_) return zamErrSuccess;
  Close();
  return kInvalidPEImage;
}

ZAMError EXEImageFileObject::ReadImage(ZAMFileObject& file) {
  PEHeaders headers;
  RETURN_IF_ERROR(headers.Read(file));
  headers_ = std::move(headers);
  source_ = &file;
  const PESection* section = headers_.FindResourceSection();
  resources_ = section != nullptr
                   ? ReadResourceDirectory(file, section->raw_offset, section->raw_size)
                   : ResourceDirectory{};
  return zamErrSuccess;
}

void EXEImageFileObject::Close() {
  ClearResourceEntries();
  CloseResource();
  source_ = nullptr;
  image_in_memory_.reset();
  headers_ = {};
  resources_.reset();
}

ZAMError EXEImageFileObject::CheckDirectory() const {
  if (headers_.FindResourceSection() == nullptr) return kNoResourceSection;
  return resources_ ? zamErrSuccess : kResourceUnreadable;
}

ZAMError EXEImageFileObject::Locate(const ResourceId& type, const ResourceId& name,
                                    uint16_t language, Window& window) const {
  RETURN_IF_ERROR(CheckDirectory());
  ResourcePlace place;
  RETURN_IF_ERROR(FindPlace(*resources_, type, name, language, place));
  return ToWindow(place, window);
}

ZAMError EXEImageFileObject::ToWindow(ResourcePlace place, Window& window) const {
  const PESection& section = *headers_.FindResourceSection();
  const uint32_t offset = place.address - section.address;
  if (place.address < section.address || uint64_t{offset} + place.size > section.raw_size) {
    return u"データエントリが不正です。";
  }
  window = {section.raw_offset + offset, place.size};
  return zamErrSuccess;
}

ZAMError EXEImageFileObject::ReadWindow(const Window& window, std::vector<uint8_t>& data) {
  source_->LargeSeek(window.offset);
  BinaryReader in(*source_);
  data = in.ReadBlock(window.size);
  return in.Result(kResourceUnreadable);
}

ZAMError EXEImageFileObject::FindResource(const ResourceId& type, const ResourceId& name,
                                          uint16_t language, std::vector<uint8_t>& data) {
  Window window;
  RETURN_IF_ERROR(Locate(type, name, language, window));
  return ReadWindow(window, data);
}

ZAMError EXEImageFileObject::EnumResources(const std::optional<ResourceId>& type,
                                           const std::optional<ResourceId>& name,
                                           uint16_t language) {
  RETURN_IF_ERROR(CheckDirectory());
  for (const auto& [found_type, names] : *resources_) {
    if (type && found_type != *type) continue;
    for (const auto& [found_name, languages] : names) {
      if (name && found_name != *name) continue;
      for (const auto& [found_language, place] : languages) {
        if (language != kAnyLanguage && found_language != language) continue;
        Window window;
        std::vector<uint8_t> data;
        RETURN_IF_ERROR(ToWindow(place, window));
        RETURN_IF_ERROR(ReadWindow(window, data));
        RETURN_IF_ERROR(OnEnumResource(found_type, found_name, found_language, data));
      }
    }
  }
  return zamErrSuccess;
}

ZAMError EXEImageFileObject::OnEnumResource(const ResourceId& /*type*/, const ResourceId& /*name*/,
                                            uint16_t /*language*/,
                                            std::span<const uint8_t> /*data*/) {
  return zamErrSuccess;
}

ZAMError EXEImageFileObject::OpenResource(const ResourceId& type, const ResourceId& name,
                                          uint16_t language) {
  if (source_ == nullptr || image_in_memory_) {
    return u"OpenPEImageFile 関数でイメージファイルが開かれていません。";
  }
  return Locate(type, name, language, window_);
}

size_t EXEImageFileObject::Read(void* buffer, size_t size) {
  size = std::min<size_t>(size, window_.size - window_.position);
  if (size == 0) return 0;
  source_->LargeSeek(window_.offset + window_.position);
  const size_t count = source_->Read(buffer, size);
  window_.position += static_cast<uint32_t>(count);
  return count;
}

uint64_t EXEImageFileObject::LargeSeek(int64_t offset, SeekOrigin origin) {
  const uint64_t target = ResolveSeek(offset, origin, window_.position, window_.size);
  window_.position = static_cast<uint32_t>(std::min<uint64_t>(target, window_.size));
  return window_.position;
}

void EXEImageFileObject::AddResourceEntry(const ResourceId& type, const ResourceId& name,
                                          uint16_t language, uint32_t size) {
  new_resources_[type][name][language] = {.size = size};
  output_ = nullptr;  // What has been written has no room for this one.
}

void EXEImageFileObject::ClearResourceEntries() {
  new_resources_.clear();
  output_ = nullptr;
}

ZAMError EXEImageFileObject::BeginWritingPEImage(ZAMFileObject& output) {
  output_ = nullptr;
  const PESection* section = headers_.FindResourceSection();
  if (section == nullptr) return kNoResourceSection;
  if (!headers_.IsLast(*section)) return u"リソースセクションの位置がファイルの末端にありません。";
  const auto layout = LayOutResourceSection(new_resources_, section->address);
  if (!layout) return kDirectoryNotWritten;

  std::vector<uint8_t> front;
  if (ReadWindow({0, section->raw_offset}, front).Failed()) return kImageNotWritten;
  const uint32_t raw_size = headers_.ResizeResourceSection(front, layout->section_size);

  output.LargeSeek(0);
  BinaryWriter out(output);
  out.WriteBytes(front);
  RETURN_IF_ERROR(out.Result(kImageNotWritten));
  out.WriteBytes(layout->directory);
  out.WriteZeros(raw_size - layout->directory.size());
  RETURN_IF_ERROR(out.Result(kDirectoryNotWritten));
  if (output.GetRemainingLength() > 0 && output.SetEndOfFile().Failed()) return kImageNotWritten;
  output_ = &output;
  return zamErrSuccess;
}

ZAMError EXEImageFileObject::WriteResourceData(const ResourceId& type, const ResourceId& name,
                                               uint16_t language, std::span<const uint8_t> data) {
  EMemoryFile file;
  file.Open(data);
  return WriteResourceFromFile(type, name, language, file);
}

ZAMError EXEImageFileObject::WriteResourceFromFile(const ResourceId& type, const ResourceId& name,
                                                   uint16_t language, ZAMFileObject& file) {
  if (output_ == nullptr) return u"BeginWritingPEImage 関数が呼び出されていません。";
  ResourcePlace place;
  if (FindPlace(new_resources_, type, name, language, place).Failed()) {
    return u"リソースデータエントリが見つかりません。";
  }

  const PESection& section = *headers_.FindResourceSection();
  output_->LargeSeek(int64_t{section.raw_offset} + (place.address - section.address));
  std::array<uint8_t, kCopyPieceSize> piece;
  for (size_t left = place.size; left > 0;) {
    const size_t count = file.Read(piece.data(), std::min(left, piece.size()));
    if (count == 0) break;
    if (!output_->WriteExactly(piece.data(), count)) return u"ファイルへの書き出しに失敗しました。";
    left -= count;
  }
  return zamErrSuccess;
}

}  // namespace pimora
