// Reads the resources of a Windows executable, and writes a copy of it with new ones.
//
// After OpenResource() the object is itself a file that reads that resource. To rewrite, announce
// every resource of the new section with AddResourceEntry(), call BeginWritingPEImage(), and then
// supply the data of each. Language 0 stands for any language.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/io/file_object.h"
#include "codec/pe/pe_headers.h"
#include "codec/pe/resource_directory.h"

namespace pimora {

class EXEImageFileObject : public ZAMFileObject {
  ZAM_CLASS(EXEImageFileObject, ZAMFileObject);

  // Takes the whole image into memory; the file is not needed afterwards.
  ZAMError OpenPEImage(ZAMFileObject& file);
  // Leaves the resources' data in the stream, which is borrowed until Close().
  ZAMError OpenPEImageFile(ZAMFileObject& stream);
  void Close();

  ZAMError FindResource(const ResourceId& type, const ResourceId& name, uint16_t language,
                        std::vector<uint8_t>& data);
  // Calls OnEnumResource() for each match, until that fails. No type or name matches all.
  ZAMError EnumResources(const std::optional<ResourceId>& type = std::nullopt,
                         const std::optional<ResourceId>& name = std::nullopt,
                         uint16_t language = 0);
  virtual ZAMError OnEnumResource(const ResourceId& type, const ResourceId& name, uint16_t language,
                                  std::span<const uint8_t> data);

  // Only after OpenPEImageFile().
  ZAMError OpenResource(const ResourceId& type, const ResourceId& name, uint16_t language);
  void CloseResource() { window_ = {}; }

  void AddResourceEntry(const ResourceId& type, const ResourceId& name, uint16_t language,
                        uint32_t size);
  void ClearResourceEntries();
  // Writes the whole image with zeros for the resources' data. `output` is borrowed until the
  // entries change or are cleared.
  ZAMError BeginWritingPEImage(ZAMFileObject& output);
  // Both write no more than the announced size.
  ZAMError WriteResourceData(const ResourceId& type, const ResourceId& name, uint16_t language,
                             std::span<const uint8_t> data);
  ZAMError WriteResourceFromFile(const ResourceId& type, const ResourceId& name, uint16_t language,
                                 ZAMFileObject& file);

  std::unique_ptr<ZAMFileObject> Duplicate() override { return nullptr; }
  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* /*buffer*/, size_t /*size*/) override { return 0; }
  uint64_t GetLargeLength() override { return window_.size; }
  uint64_t LargeSeek(int64_t offset, SeekOrigin origin = SeekOrigin::kBegin) override;
  uint64_t GetLargePosition() override { return window_.position; }

 private:
  // A resource's bytes in the file.
  struct Window {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t position = 0;
  };

  ZAMError ReadImage(ZAMFileObject& file);
  ZAMError CheckDirectory() const;
  ZAMError Locate(const ResourceId& type, const ResourceId& name, uint16_t language,
                  Window& window) const;
  ZAMError ToWindow(ResourcePlace place, Window& window) const;
  ZAMError ReadWindow(const Window& window, std::vector<uint8_t>& data);

  ZAMFileObject* source_ = nullptr;
  std::unique_ptr<ZAMFileObject> image_in_memory_;
  PEHeaders headers_;
  std::optional<ResourceDirectory> resources_;  // Empty when damaged.
  Window window_;

  ResourceDirectory new_resources_;
  ZAMFileObject* output_ = nullptr;
};

}  // namespace pimora
