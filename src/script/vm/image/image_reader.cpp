// Reads the format described in image_format.h.
//
// Each record is taken into memory and parsed through one BinaryReader. Its failure is sticky, so
// the functions here only have to stop their loops; the record is judged once, at its end.
#include <utility>

#include "base/io/binary_reader.h"
#include "script/object/types/function.h"
#include "script/object/values/hash.h"
#include "script/object/values/integer.h"
#include "script/object/values/real.h"
#include "script/vm/image/class_info_object.h"
#include "script/vm/image/execution_image.h"
#include "script/vm/image/image_format.h"

namespace pimora {
namespace {

using Tag = RTMImageObjectTag;

constexpr uint64_t kMaxRecordSize = 0x7FFFFFFF;

int CountNestingLevels(const RTMObject* prototype) {
  int levels = 0;
  for (; prototype; prototype = GetNestedPrototype(prototype)) ++levels;
  return levels;
}

}  // namespace

class ImageReader {
 public:
  ImageReader(RTMExecutionImage& image, std::span<const uint8_t> record)
      : image_(image), in_(record) {}

  static ZAMError ReadFile(RTMExecutionImage& image, ZAMFileObject& file);

 private:
  using RecordReader = void (ImageReader::*)();
  static RecordReader FindRecordReader(UXCRecordId id);

  void ReadHeader();
  void ReadCode();
  void ReadClasses();
  void ReadEntryPoints();
  void ReadFunctions();
  void ReadGlobals();
  void ReadData();
  void ReadConstants();
  void ReadVariableLinks();
  void ReadFunctionLinks() { ReadReferenceMap(image_.function_references_); }
  void ReadClassLinks() { image_.class_references_ = ReadIntegerList(); }

  void ReadClassInfo(RTMClassInfo& class_info);
  void ReadBaseClass(RTMClassInfo& class_info);
  void ReadCastInfo(RTMClassInfo& class_info);
  void ReadFunctionInfo(RTMClassInfo& class_info);
  void ReadPrototype(RTMPrototypeInfo& prototype);
  ObjectWindow ReadWindow();
  RTMTypeDescriptor ReadTypeDescriptor();

  void ReadVariables(RTMGlobal& table, uint32_t count);
  ValuePtr ReadObject();
  ValuePtr ReadObject64(int depth = 0);
  ValuePtr ReadOlderObject(int depth = 0);
  ValuePtr ReadTypedArray(int depth);
  ValuePtr ReadClassInstance();
  ValuePtr Reject();

  std::u16string ReadString() { return in_.ReadCountedWideText(); }
  RTMOffsetList ReadIntegerList();
  void ReadReferenceMap(RTMReferenceMap& references);

  // Every item takes some bytes, so a false count soon runs into the end of the record.
  template <class ReadItem>
  void Repeat(uint32_t count, ReadItem read_item) {
    for (uint32_t item = 0; item < count && !in_.Failed(); ++item) read_item();
  }
  template <class ReadItem>
  void ReadList(ReadItem read_item) {
    Repeat(in_.ReadU32(), read_item);
  }

  RTMExecutionImage& image_;
  BinaryReader in_;
};

ZAMError RTMExecutionImage::ReadImage(ZAMFileObject& file) {
  Clear();
  if (ImageReader::ReadFile(*this, file).Failed()) {
    Clear();
    return zamErrGeneral;
  }
  return zamErrSuccess;
}

// ---- Records ----

ZAMError ImageReader::ReadFile(RTMExecutionImage& image, ZAMFileObject& file) {
  UXCFile container;
  RETURN_IF_ERROR(container.Open(file));
  image.header_ = {0, 0, 0};

  while (container.DescendRecord().Succeeded()) {
    if (const RecordReader read_record = FindRecordReader(container.GetRecordId())) {
      const uint64_t size = container.GetRecordLength();
      if (container.IsRecordCutShort() || size > kMaxRecordSize) return zamErrGeneral;

      BinaryReader whole_record(container);
      const std::vector<uint8_t> bytes = whole_record.ReadBlock(size);
      RETURN_IF_ERROR(whole_record.Result());

      ImageReader reader(image, bytes);
      (reader.*read_record)();
      RETURN_IF_ERROR(reader.in_.Result());
    }
    RETURN_IF_ERROR(container.AscendRecord());
  }
  return zamErrSuccess;
}

ImageReader::RecordReader ImageReader::FindRecordReader(UXCRecordId id) {
  static constexpr std::pair<UXCRecordId, RecordReader> kReaders[] = {
      {kImageHeaderRecord, &ImageReader::ReadHeader},
      {kImageCodeRecord, &ImageReader::ReadCode},
      {kImageClassesRecord, &ImageReader::ReadClasses},
      {kImageEntryPointsRecord, &ImageReader::ReadEntryPoints},
      {kImageFunctionsRecord, &ImageReader::ReadFunctions},
      {kImageGlobalsRecord, &ImageReader::ReadGlobals},
      {kImageDataRecord, &ImageReader::ReadData},
      {kImageConstantsRecord, &ImageReader::ReadConstants},
      {kImageVariableLinksRecord, &ImageReader::ReadVariableLinks},
      {kImageFunctionLinksRecord, &ImageReader::ReadFunctionLinks},
      {kImageClassLinksRecord, &ImageReader::ReadClassLinks},
  };
  for (const auto& [known_id, reader] : kReaders) {
    if (id == known_id) return reader;
  }
  return nullptr;
}

void ImageReader::ReadHeader() {
  RTMImageHeader& header = image_.header_;
  for (uint32_t* word : {&header.first_word, &header.object_encoding, &header.last_word}) {
    if (in_.CanHold(1, sizeof *word)) *word = in_.ReadU32();
  }
}

void ImageReader::ReadCode() {
  image_.code_ = in_.ReadBlock(in_.Remaining());
  image_.CommitCode();
}

void ImageReader::ReadClasses() {
  std::vector<RTMClassInfo*> classes;
  ReadList([&] {
    auto class_info = std::make_unique<RTMClassInfo>();
    class_info->SetFullName(ReadString());
    if (image_.FindClass(class_info->GetFullName())) return in_.Fail();
    classes.push_back(class_info.get());
    image_.AddClass(std::move(class_info));
  });
  for (RTMClassInfo* class_info : classes) ReadClassInfo(*class_info);
}

void ImageReader::ReadEntryPoints() {
  image_.initializers_ = ReadIntegerList();
  image_.second_addresses_ = ReadIntegerList();
  ReadList([&] {
    const RTMImageFunction function{.start_address = in_.ReadU32()};
    image_.functions_[ReadString()] = function;
  });
}

void ImageReader::ReadFunctions() {
  ReadList([&] {
    RTMImageFunction function;
    function.flags = in_.ReadU32();
    function.start_address = in_.ReadU32();
    function.code_size = in_.ReadU32();
    function.reserved = in_.ReadU32();
    image_.functions_[ReadString()] = function;
  });
}

void ImageReader::ReadGlobals() { ReadVariables(image_.globals_.prototypes, in_.ReadU32()); }

void ImageReader::ReadData() {
  ReadList([&] {
    const std::u16string name = ReadString();
    const uint32_t count = in_.ReadU32();
    if (count & kSingleDataObject) {
      image_.data_.prototypes.AddVariable(name, ReadObject());
    } else {
      auto table = std::make_unique<RTMGlobal>();
      ReadVariables(*table, count);
      image_.data_.prototypes.AddVariable(name, std::move(table));
    }
  });
}

void ImageReader::ReadConstants() {
  ReadList([&] {
    auto constant = std::make_unique<RTMExecutionImage::ConstantString>(ReadString());
    constant->references = ReadIntegerList();
    image_.constants_.push_back(std::move(constant));
  });
}

void ImageReader::ReadVariableLinks() {
  image_.globals_.resolved_references = ReadIntegerList();
  image_.data_.resolved_references = ReadIntegerList();
  ReadReferenceMap(image_.globals_.unresolved_references);
  ReadReferenceMap(image_.data_.unresolved_references);
}

// ---- Classes ----

void ImageReader::ReadClassInfo(RTMClassInfo& class_info) {
  class_info.SetFlags(in_.ReadU32());
  class_info.SetName(ReadString());
  // The image finds the class by the name it was listed under.
  if (ReadString() != class_info.GetFullName()) in_.Fail();

  ReadList([&] { ReadBaseClass(class_info); });
  ReadList([&] { ReadCastInfo(class_info); });
  ReadList([&] {
    const std::u16string name = ReadString();
    class_info.AddMemberVariable(name, ReadTypeDescriptor());
  });
  ReadList([&] { ReadFunctionInfo(class_info); });
  in_.Skip(sizeof(uint32_t));
}

void ImageReader::ReadBaseClass(RTMClassInfo& class_info) {
  RTMBaseClass base;
  base.access = in_.ReadU32();
  base.class_info = image_.FindClass(ReadString());
  if (!base.class_info) return in_.Fail();
  class_info.AddBaseClass(base);
}

void ImageReader::ReadCastInfo(RTMClassInfo& class_info) {
  const std::u16string name = ReadString();
  RTMCastInfo cast;
  cast.native_slot = in_.ReadU32();
  cast.window = ReadWindow();
  cast.access = in_.ReadU32();
  cast.class_info = image_.FindClass(name);
  if (!cast.class_info) return in_.Fail();
  class_info.AddCastInfo(name, cast);
}

void ImageReader::ReadFunctionInfo(RTMClassInfo& class_info) {
  auto function = std::make_unique<RTMFunctionInfo>();
  ReadPrototype(*function);
  function->owner = ReadString();
  function->cast_info = class_info.FindCastInfo(function->owner);

  function->entry.kind = static_cast<FunctionKind>(in_.ReadU32());
  function->native_slot = in_.ReadU32();
  function->entry.window = ReadWindow();
  in_.Skip(sizeof(uint32_t));
  function->entry.target = in_.ReadI32();
  in_.Skip(3 * sizeof(uint32_t));

  // No address in this process may come from a file. The machine refuses to call such an entry.
  if (HasNativeTarget(function->entry)) function->entry.target = 0;
  // A file need not repeat the slot that the cast table gives.
  if (function->native_slot == 0 && function->cast_info) {
    function->native_slot = function->cast_info->native_slot;
  }
  class_info.AddFunctionInfo(std::move(function));
}

void ImageReader::ReadPrototype(RTMPrototypeInfo& prototype) {
  prototype.SetFlags(in_.ReadU32());
  prototype.SetName(ReadString());
  prototype.SetFullName(ReadString());
  prototype.SetReturnType(ReadTypeDescriptor());
  ReadList([&] { prototype.AddArgument(ReadTypeDescriptor()); });
}

ObjectWindow ImageReader::ReadWindow() {
  ObjectWindow window;
  window.element_offset = in_.ReadI32();
  window.element_count = in_.ReadI32();
  window.function_offset = in_.ReadI32();
  return window;
}

RTMTypeDescriptor ImageReader::ReadTypeDescriptor() {
  const uint32_t flags = in_.ReadU32();
  return {flags, ReadObject64()};
}

// ---- Objects ----

void ImageReader::ReadVariables(RTMGlobal& table, uint32_t count) {
  Repeat(count, [&] {
    const std::u16string name = ReadString();
    table.AddVariable(name, ReadObject());
  });
}

ValuePtr ImageReader::ReadObject() {
  const bool current = image_.header_.object_encoding == RTMImageHeader::kCurrentObjectEncoding;
  return current ? ReadObject64() : ReadOlderObject();
}

ValuePtr ImageReader::ReadObject64(int depth) {
  const auto tag = static_cast<Tag>(in_.ReadU32());
  if (in_.Failed() || depth >= kMaxImageObjectDepth) return Reject();

  switch (tag) {
    case Tag::kNone:
      return nullptr;
    case Tag::kClassInstance:
      return ReadClassInstance();
    case Tag::kReference:
      return RTMReference::Owning(ReadObject64(depth + 1));
    case Tag::kArray: {
      auto array = std::make_unique<RTMArray>();
      ReadList([&] { array->Elements().Push(ReadObject64(depth + 1)); });
      return array;
    }
    case Tag::kTypedArray:
      return ReadTypedArray(depth);
    case Tag::kHash:
      return std::make_unique<RTMHash>();
    case Tag::kTypedHash: {
      auto hash = std::make_unique<RTMHash>();
      hash->SetElementPrototype(ReadObject64(depth + 1));
      return hash;
    }
    case Tag::kInteger:
    case Tag::kInteger64:
    case Tag::kBoolean:
    case Tag::kInt8:
    case Tag::kUint8:
    case Tag::kInt16:
    case Tag::kUint16:
    case Tag::kInt32:
    case Tag::kUint32:
      return std::make_unique<RTMInteger>(in_.ReadI64(), RTMInteger::MaskOfTypeCode(TypeCode(tag)));
    case Tag::kReal:
      return std::make_unique<RTMReal>(in_.ReadF64());
    case Tag::kString:
      return std::make_unique<RTMString>(ReadString());
    case Tag::kFunction:
      return std::make_unique<RTMFunction>();
  }
  return Reject();
}

ValuePtr ImageReader::ReadOlderObject(int depth) {
  const auto tag = static_cast<Tag>(in_.ReadU32());
  if (in_.Failed() || depth >= kMaxImageObjectDepth) return Reject();

  switch (tag) {
    case Tag::kClassInstance:
      return ReadClassInstance();
    case Tag::kReference:
      return std::make_unique<RTMReference>();
    case Tag::kArray: {
      auto array = std::make_unique<RTMArray>();
      ReadList([&] { array->Elements().Push(ReadOlderObject(depth + 1)); });
      return array;
    }
    case Tag::kHash:
      return std::make_unique<RTMHash>();
    case Tag::kInteger:
      return std::make_unique<RTMInteger>(in_.ReadI32());
    case Tag::kReal:
      return std::make_unique<RTMReal>(in_.ReadF64());
    case Tag::kString:
      return std::make_unique<RTMString>(ReadString());
    default:
      return Reject();
  }
}

ValuePtr ImageReader::ReadTypedArray(int depth) {
  ValuePtr element = ReadObject64(depth + 1);
  const std::vector<uint32_t> bounds = ReadIntegerList();
  // Every dimension is one more level of nesting.
  if (bounds.size() + size_t(depth + CountNestingLevels(element.get())) > kMaxImageObjectDepth) {
    return Reject();
  }

  auto array = std::make_unique<RTMArray>();
  array->SetDimensions(bounds, std::move(element));
  ReadList([&] { array->Elements().Push(ReadObject64(depth + 1)); });
  return array;
}

ValuePtr ImageReader::ReadClassInstance() {
  const std::u16string name = ReadString();
  return std::make_unique<RTMExecutionImage::RTMClassInfoObject>(name, image_.FindClass(name));
}

ValuePtr ImageReader::Reject() {
  in_.Fail();
  return nullptr;
}

// ---- Lists ----

RTMOffsetList ImageReader::ReadIntegerList() {
  RTMOffsetList list;
  ReadList([&] { list.push_back(in_.ReadU32()); });
  return list;
}

void ImageReader::ReadReferenceMap(RTMReferenceMap& references) {
  ReadList([&] {
    const std::u16string name = ReadString();
    references[name] = ReadIntegerList();
  });
}

}  // namespace pimora
