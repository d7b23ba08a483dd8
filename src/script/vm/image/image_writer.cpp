// Writes the format described in image_format.h.
//
// All records are put together in memory first, so an image that the format cannot hold fails
// before the file is touched.
#include <utility>

#include "base/io/binary_writer.h"
#include "script/object/types/function.h"
#include "script/object/values/hash.h"
#include "script/object/values/integer.h"
#include "script/object/values/real.h"
#include "script/vm/image/execution_image.h"
#include "script/vm/image/image_format.h"

namespace pimora {
namespace {

using Tag = RTMImageObjectTag;

Tag ChooseTag(const RTMObject* object) {
  if (!object) return Tag::kNone;
  if (const auto* integer = As<RTMInteger>(object)) return Tag(integer->GetStorageTypeCode());
  if (const auto* array = As<RTMArray>(object); array && array->GetInnermostPrototype()) {
    return Tag::kTypedArray;
  }
  return IsTypedHashPrototype(object) ? Tag::kTypedHash : Tag(object->Type());
}

}  // namespace

class ImageWriter {
 public:
  ImageWriter(const RTMExecutionImage& image, std::vector<uint8_t>& record)
      : image_(image), out_(record) {}

  static ZAMError WriteFile(const RTMExecutionImage& image, ZAMFileObject& file);

 private:
  void WriteHeader();
  void WriteCode() { out_.WriteBytes(image_.GetCode()); }
  void WriteClasses();
  void WriteEntryPoints();
  void WriteFunctions();
  void WriteGlobals() { WriteVariables(image_.globals_.prototypes); }
  void WriteData();
  void WriteConstants();
  void WriteVariableLinks();
  void WriteFunctionLinks() { WriteReferenceMap(image_.function_references_); }
  void WriteClassLinks() { WriteIntegerList(image_.class_references_); }

  void WriteClassInfo(const RTMClassInfo& class_info);
  void WriteFunctionInfo(const RTMFunctionInfo& function);
  void WritePrototype(const RTMPrototypeInfo& prototype);
  void WriteWindow(const ObjectWindow& window);
  void WriteTypeDescriptor(const RTMTypeDescriptor& type);

  void WriteVariables(const RTMGlobal& table);
  void WriteObject(const RTMObject* object);
  void WriteObject64(const RTMObject* object, int depth = 0);
  void WriteArray(const RTMArray& array, int depth);
  void WriteOlderObject(const RTMObject* object, int depth = 0);

  void WriteCount(size_t count) { out_.WriteU32(static_cast<uint32_t>(count)); }
  void WriteString(std::u16string_view text) { out_.WriteCountedWideText(text); }
  void WriteIntegerList(std::span<const uint32_t> list);
  void WriteReferenceMap(const RTMReferenceMap& references);

  const RTMExecutionImage& image_;
  BinaryWriter out_;
};

ZAMError RTMExecutionImage::WriteImage(ZAMFileObject& file) const {
  return ImageWriter::WriteFile(*this, file);
}

// ---- Records ----

ZAMError ImageWriter::WriteFile(const RTMExecutionImage& image, ZAMFileObject& file) {
  static constexpr std::pair<UXCRecordId, void (ImageWriter::*)()> kWriters[] = {
      {kImageHeaderRecord, &ImageWriter::WriteHeader},
      {kImageCodeRecord, &ImageWriter::WriteCode},
      {kImageClassesRecord, &ImageWriter::WriteClasses},
      {kImageEntryPointsRecord, &ImageWriter::WriteEntryPoints},
      {kImageFunctionsRecord, &ImageWriter::WriteFunctions},
      {kImageGlobalsRecord, &ImageWriter::WriteGlobals},
      {kImageDataRecord, &ImageWriter::WriteData},
      {kImageConstantsRecord, &ImageWriter::WriteConstants},
      {kImageVariableLinksRecord, &ImageWriter::WriteVariableLinks},
      {kImageFunctionLinksRecord, &ImageWriter::WriteFunctionLinks},
      {kImageClassLinksRecord, &ImageWriter::WriteClassLinks},
  };

  std::vector<std::pair<UXCRecordId, std::vector<uint8_t>>> records;
  for (const auto& [id, write_record] : kWriters) {
    ImageWriter writer(image, records.emplace_back(id, std::vector<uint8_t>()).second);
    (writer.*write_record)();
    RETURN_IF_ERROR(writer.out_.Result());
  }

  const UXCFileHeader header = UXCFile::MakeFileHeader(kUnregisteredFileId, kImageFileDescription);
  UXCFile container;
  RETURN_IF_ERROR(container.Open(file, &header));
  if (!container.IsWriting()) return zamErrGeneral;
  for (const auto& [id, bytes] : records) {
    RETURN_IF_ERROR(container.DescendRecord(id));
    RETURN_IF_ERROR(SuccessIf(container.WriteExactly(bytes.data(), bytes.size())));
    RETURN_IF_ERROR(container.AscendRecord());
  }
  return container.Close();
}

void ImageWriter::WriteHeader() {
  out_.WriteU32(image_.header_.first_word);
  out_.WriteU32(image_.header_.object_encoding);
  out_.WriteU32(image_.header_.last_word);
}

void ImageWriter::WriteClasses() {
  WriteCount(image_.classes_.size());
  for (const auto& class_info : image_.classes_) WriteString(class_info->GetFullName());
  for (const auto& class_info : image_.classes_) WriteClassInfo(*class_info);
}

void ImageWriter::WriteEntryPoints() {
  WriteIntegerList(image_.initializers_);
  WriteIntegerList(image_.second_addresses_);
  WriteCount(0);
}

void ImageWriter::WriteFunctions() {
  WriteCount(image_.functions_.size());
  for (const auto& [name, function] : image_.functions_) {
    out_.WriteU32(function.flags);
    out_.WriteU32(function.start_address);
    out_.WriteU32(function.code_size);
    out_.WriteU32(function.reserved);
    WriteString(name);
  }
}

void ImageWriter::WriteData() {
  const RTMGlobal& entries = image_.data_.prototypes;
  WriteCount(entries.Elements().size());
  for (size_t index = 0; index < entries.Elements().size(); ++index) {
    WriteString(entries.Names().At(index).View());
    if (const auto* table = CastTo<RTMGlobal>(entries.Elements()[index])) {
      WriteVariables(*table);
    } else {
      out_.WriteU32(kSingleDataObject);
      WriteObject(entries.Elements()[index]);
    }
  }
}

void ImageWriter::WriteConstants() {
  WriteCount(image_.constants_.size());
  for (const auto& constant : image_.constants_) {
    WriteString(constant->value.View());
    WriteIntegerList(constant->references);
  }
}

void ImageWriter::WriteVariableLinks() {
  WriteIntegerList(image_.globals_.resolved_references);
  WriteIntegerList(image_.data_.resolved_references);
  WriteReferenceMap(image_.globals_.unresolved_references);
  WriteReferenceMap(image_.data_.unresolved_references);
}

// ---- Classes ----

void ImageWriter::WriteClassInfo(const RTMClassInfo& class_info) {
  out_.WriteU32(class_info.GetFlags());
  WriteString(class_info.GetName());
  WriteString(class_info.GetFullName());

  WriteCount(class_info.GetBaseClasses().size());
  for (const RTMBaseClass& base : class_info.GetBaseClasses()) {
    out_.WriteU32(base.access);
    WriteString(base.class_info->GetFullName());
  }

  WriteCount(class_info.GetCastTable().size());
  for (const auto& [name, cast] : class_info.GetCastTable()) {
    WriteString(name);
    out_.WriteU32(cast.native_slot);
    WriteWindow(cast.window);
    out_.WriteU32(cast.access);
  }

  WriteCount(class_info.GetMemberCount());
  for (size_t slot = 0; slot < class_info.GetMemberCount(); ++slot) {
    WriteString(class_info.GetMemberName(slot));
    WriteTypeDescriptor(class_info.GetMembers()[slot]);
  }

  WriteCount(class_info.GetFunctionCount());
  for (size_t index = 0; index < class_info.GetFunctionCount(); ++index) {
    WriteFunctionInfo(*class_info.GetFunction(index));
  }
  out_.WriteU32(0);
}

void ImageWriter::WriteFunctionInfo(const RTMFunctionInfo& function) {
  WritePrototype(function);
  WriteString(function.owner);

  out_.WriteU32(static_cast<uint32_t>(function.entry.kind));
  out_.WriteU32(function.native_slot);
  WriteWindow(function.entry.window);
  out_.WriteU32(0);
  out_.WriteI32(HasNativeTarget(function.entry) ? 0 : static_cast<int32_t>(function.entry.target));
  out_.WriteZeros(3 * sizeof(uint32_t));
}

void ImageWriter::WritePrototype(const RTMPrototypeInfo& prototype) {
  out_.WriteU32(prototype.GetFlags());
  WriteString(prototype.GetName());
  WriteString(prototype.GetFullName());
  WriteTypeDescriptor(prototype.GetReturnType());
  WriteCount(prototype.GetArgumentCount());
  for (const RTMTypeDescriptor& type : prototype.GetArgumentTypes()) WriteTypeDescriptor(type);
}

void ImageWriter::WriteWindow(const ObjectWindow& window) {
  out_.WriteI32(window.element_offset);
  out_.WriteI32(window.element_count);
  out_.WriteI32(window.function_offset);
}

void ImageWriter::WriteTypeDescriptor(const RTMTypeDescriptor& type) {
  out_.WriteU32(type.flags);
  WriteObject64(type.prototype.get());
}

// ---- Objects ----

void ImageWriter::WriteVariables(const RTMGlobal& table) {
  WriteCount(table.Elements().size());
  for (size_t index = 0; index < table.Elements().size(); ++index) {
    WriteString(table.Names().At(index).View());
    WriteObject(table.Elements()[index]);
  }
}

void ImageWriter::WriteObject(const RTMObject* object) {
  if (image_.header_.object_encoding == RTMImageHeader::kCurrentObjectEncoding) {
    WriteObject64(object);
  } else {
    WriteOlderObject(object);
  }
}

void ImageWriter::WriteObject64(const RTMObject* object, int depth) {
  if (depth >= kMaxImageObjectDepth || out_.Failed()) return out_.Fail();
  const Tag tag = ChooseTag(object);
  out_.WriteU32(static_cast<uint32_t>(tag));

  switch (tag) {
    case Tag::kNone:
    case Tag::kHash:
    case Tag::kFunction:
      return;
    case Tag::kClassInstance:
      return WriteString(object->GetTypeName());
    case Tag::kReference:
    case Tag::kTypedHash:
      return WriteObject64(GetNestedPrototype(object), depth + 1);
    case Tag::kArray:
    case Tag::kTypedArray:
      return WriteArray(*As<RTMArray>(object), depth);
    case Tag::kInteger:
    case Tag::kInteger64:
    case Tag::kBoolean:
    case Tag::kInt8:
    case Tag::kUint8:
    case Tag::kInt16:
    case Tag::kUint16:
    case Tag::kInt32:
    case Tag::kUint32:
      return out_.WriteI64(As<RTMInteger>(object)->Value());
    case Tag::kReal:
      return out_.WriteF64(As<RTMReal>(object)->Value());
    case Tag::kString:
      return WriteString(As<RTMString>(object)->View());
  }
  out_.Fail();
}

void ImageWriter::WriteArray(const RTMArray& array, int depth) {
  if (const RTMObject* element = array.GetInnermostPrototype()) {
    const std::vector<uint32_t> bounds = array.GetDimensions();
    WriteObject64(element, depth + static_cast<int>(bounds.size()));
    WriteIntegerList(bounds);
  }
  WriteCount(array.Elements().size());
  for (const RTMObject* element : array.Elements()) WriteObject64(element, depth + 1);
}

// This encoding has no way to write a missing object or a Function.
void ImageWriter::WriteOlderObject(const RTMObject* object, int depth) {
  if (!object || depth >= kMaxImageObjectDepth) return out_.Fail();
  const auto tag = static_cast<Tag>(object->Type());
  out_.WriteU32(static_cast<uint32_t>(tag));

  switch (tag) {
    case Tag::kReference:
    case Tag::kHash:
      return;
    case Tag::kClassInstance:
      return WriteString(object->GetTypeName());
    case Tag::kArray: {
      const RTMArray& array = *As<RTMArray>(object);
      WriteCount(array.Elements().size());
      for (const RTMObject* element : array.Elements()) WriteOlderObject(element, depth + 1);
      return;
    }
    case Tag::kInteger:
      return out_.WriteI32(static_cast<int32_t>(As<RTMInteger>(object)->Value()));
    case Tag::kReal:
      return out_.WriteF64(As<RTMReal>(object)->Value());
    case Tag::kString:
      return WriteString(As<RTMString>(object)->View());
    default:
      return out_.Fail();
  }
}

// ---- Lists ----

void ImageWriter::WriteIntegerList(std::span<const uint32_t> list) {
  WriteCount(list.size());
  for (const uint32_t word : list) out_.WriteU32(word);
}

void ImageWriter::WriteReferenceMap(const RTMReferenceMap& references) {
  WriteCount(references.size());
  for (const auto& [name, offsets] : references) {
    WriteString(name);
    WriteIntegerList(offsets);
  }
}

}  // namespace pimora
