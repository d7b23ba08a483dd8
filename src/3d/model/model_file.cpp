// The model file, a container with these records:
//
//   "texture "   "txt_name" (a count and the names), then a "txtimage" for each name
//   "surface "   "surfname" likewise, then a "surfattr" for each name
//   "model   "   "vertexes" and "normals " (four floats each), "primitiv" (a count, sized records)
//
// Names are resolved as they are read, so what is named must come before what names it. Subclasses
// add records of their own, and unknown ones are skipped.

#include "3d/model/polygon_model.h"
#include "3d/model/stored_records.h"
#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "codec/container/container_file.h"

namespace pimora {
namespace {

constexpr UXCRecordId kTextureRecord = "texture ";
constexpr UXCRecordId kTextureNamesRecord = "txt_name";
constexpr UXCRecordId kTextureImageRecord = "txtimage";
constexpr UXCRecordId kSurfaceRecord = "surface ";
constexpr UXCRecordId kSurfaceNamesRecord = "surfname";
constexpr UXCRecordId kSurfaceDataRecord = "surfattr";
constexpr UXCRecordId kModelRecord = "model   ";
constexpr UXCRecordId kVerticesRecord = "vertexes";
constexpr UXCRecordId kNormalsRecord = "normals ";
constexpr UXCRecordId kPrimitivesRecord = "primitiv";

// Four floats of four bytes each.
constexpr size_t kStoredVertexSize = 16;

constexpr char16_t kBadPrimitives[] = u"プリミティブデータレコードが不正です。";
constexpr char16_t kCannotWriteHeader[] = u"UXC ファイルヘッダの書き出しに失敗しました。";
constexpr char16_t kCannotWritePrimitive[] = u"プリミティブデータの書き出しに失敗しました。";

// The data of the next record with this id; nothing when there is none.
std::optional<std::vector<uint8_t>> ReadRecord(UXCFile& container, UXCRecordId id) {
  if (container.DescendRecord(id).Failed()) return std::nullopt;
  BinaryReader in(container);
  // The whole record is taken into memory, so whatever decodes it cannot run on into the next
  // record.
  std::vector<uint8_t> bytes = in.ReadBlock(container.GetRecordLength());
  if (in.Failed() || container.AscendRecord().Failed()) return std::nullopt;
  return bytes;
}

// `failure` is the result when the record itself cannot be begun or ended.
template <class Body>
ZAMError WriteRecord(UXCFile& container, UXCRecordId id, ZAMError failure, Body write_body) {
  if (container.DescendRecord(id).Failed()) return failure;
  // An error from the body is passed on as it is, and the record stays open; the callers then
  // abandon the whole file.
  RETURN_IF_ERROR(write_body());
  return container.AscendRecord().Failed() ? failure : zamErrSuccess;
}

ZAMError WriteBytes(UXCFile& container, std::span<const uint8_t> bytes, ZAMError failure) {
  BinaryWriter out(container);
  out.WriteBytes(bytes);
  return out.Result(failure);
}

std::optional<std::vector<std::u16string>> DecodeNames(std::span<const uint8_t> record) {
  BinaryReader in(record);
  std::vector<std::u16string> names;
  // The count comes from the file, so the loop also ends at the first failed read. A huge count
  // over a short record stops early, and the names read until then are discarded.
  for (uint32_t count = in.ReadU32(); count > 0 && !in.Failed(); --count) {
    names.push_back(in.ReadCountedWideText());
  }
  if (in.Failed()) return std::nullopt;
  return names;
}

template <class Library>
ZAMError WriteNames(UXCFile& container, UXCRecordId id, const Library& library, ZAMError failure) {
  return WriteRecord(container, id, failure, [&] {
    BinaryWriter out(container);
    out.WriteU32(static_cast<uint32_t>(library.size()));
    // The names go out in the table's own order. The data records that follow are written in the
    // same order, which is all that pairs them with their names.
    for (const auto& [name, value] : library) out.WriteCountedWideText(name);
    return out.Result(failure);
  });
}

std::vector<E3DVertex> DecodeVertices(std::span<const uint8_t> record) {
  BinaryReader in(record);
  // A partial vertex at the end is dropped: 40 bytes give 2 vertices and leave 8 bytes unread. The
  // floats read below therefore always fit in the record.
  std::vector<E3DVertex> vertices(record.size() / kStoredVertexSize);
  for (E3DVertex& vertex : vertices) {
    for (float* field : {&vertex.x, &vertex.y, &vertex.z, &vertex.w}) *field = in.ReadF32();
  }
  return vertices;
}

ZAMError WriteVertices(UXCFile& container, UXCRecordId id, std::span<const E3DVertex> vertices,
                       ZAMError failure) {
  // The vertices are encoded in memory first, so the record's body is a single write.
  std::vector<uint8_t> bytes;
  BinaryWriter out(bytes);
  for (const E3DVertex& vertex : vertices) {
    for (const float field : {vertex.x, vertex.y, vertex.z, vertex.w}) out.WriteF32(field);
  }
  return WriteRecord(container, id, failure, [&] { return WriteBytes(container, bytes, failure); });
}

}  // namespace

ZAMError E3DPolygonModel::ReadModelFile(ZAMFileObject& file) {
  UXCFile container;
  // The old contents go only once the container has opened, so another kind of file leaves the
  // model as it was. A failure after that returns at once and keeps what has been read so far.
  if (container.Open(file).Failed()) return kNotAModelFile;
  DeleteContents();

  // A record cut short by the end of the file is as long as what is there: its reader decides
  // whether that is enough.
  while (container.DescendRecord().Succeeded()) {
    const UXCRecordId id = container.GetRecordId();
    if (id == kTextureRecord) {
      RETURN_IF_ERROR(ReadTextureRecord(container));
    } else if (id == kSurfaceRecord) {
      RETURN_IF_ERROR(ReadSurfaceRecord(container));
    } else if (id == kModelRecord) {
      RETURN_IF_ERROR(ReadModelRecord(container));
    } else {
      RETURN_IF_ERROR(ReadExtraRecord(container, id));
    }
    // Leaving the record here, whatever its reader consumed, puts the container in place for the
    // next one.
    RETURN_IF_ERROR(container.AscendRecord());
  }
  return zamErrSuccess;
}

ZAMError E3DPolygonModel::ReadTextureRecord(UXCFile& container) {
  const auto name_record = ReadRecord(container, kTextureNamesRecord);
  if (!name_record) return u"テクスチャ名レコードが見つかりません。";
  const auto names = DecodeNames(*name_record);
  if (!names) return u"テクスチャ名レコードが不正です。";

  for (const std::u16string& name : *names) {
    // Images are matched to names by position: the third image record belongs to the third name. A
    // missing one is an error, not an empty entry.
    if (container.DescendRecord(kTextureImageRecord).Failed()) {
      return u"テクスチャ画像レコードが見つかりません。";
    }
    auto holder = std::make_unique<PIXImage>();
    // The image loads straight from the container, inside its open record, so the record is left
    // only afterwards.
    if (holder->LoadImage(container).Failed()) return u"テクスチャ画像の読み込みに失敗しました。";
    RETURN_IF_ERROR(container.AscendRecord());
    textures_.Insert(name, std::move(holder));
  }
  return zamErrSuccess;
}

ZAMError E3DPolygonModel::ReadSurfaceRecord(UXCFile& container) {
  const auto name_record = ReadRecord(container, kSurfaceNamesRecord);
  if (!name_record) return u"表面属性名レコードが見つかりません。";
  const auto names = DecodeNames(*name_record);
  if (!names) return u"表面属性名レコードが不正です。";

  for (const std::u16string& name : *names) {
    const auto record = ReadRecord(container, kSurfaceDataRecord);
    if (!record) return u"表面属性データレコードが見つかりません。";
    // Decoding is given the textures read so far, so a surface can refer only to those already in
    // the table or its fallbacks.
    surfaces_.Insert(name, DecodeSurface(*record, textures_));
  }
  return zamErrSuccess;
}

ZAMError E3DPolygonModel::ReadModelRecord(UXCFile& container) {
  const auto vertices = ReadRecord(container, kVerticesRecord);
  if (!vertices) return u"頂点テーブルレコードが見つかりません。";
  // The table gets its size before its values. The division matches that in DecodeVertices, so
  // both agree on the count even when the record ends in a partial vertex.
  SetVertexCount(vertices->size() / kStoredVertexSize);
  SetVertices(0, DecodeVertices(*vertices));

  const auto normals = ReadRecord(container, kNormalsRecord);
  if (!normals) return u"法線テーブルレコードが見つかりません。";
  SetNormalCount(normals->size() / kStoredVertexSize);
  SetNormals(0, DecodeVertices(*normals));

  // The primitives come last because each is checked against the vertex and normal tables filled
  // above.
  return ReadPrimitives(container);
}

ZAMError E3DPolygonModel::ReadPrimitives(UXCFile& container) {
  const auto bytes = ReadRecord(container, kPrimitivesRecord);
  if (!bytes) return u"プリミティブデータレコードが見つかりません。";

  BinaryReader in(*bytes);
  for (uint32_t count = in.ReadU32(); count > 0; --count) {
    // Each primitive is preceded by its size, so its decoder sees just its own bytes.
    auto primitive = DecodePrimitive(in.ReadBlock(in.ReadU32()), textures_, surfaces_);
    // A primitive that cannot be decoded, or that does not fit the tables, ends the reading; those
    // before it stay in the model.
    if (!primitive || !PrimitiveFits(*primitive, SourceArrays())) return kBadPrimitives;
    primitives_.push_back(std::move(*primitive));
  }
  // Catches a failed read that no primitive has reported, such as that of the count itself.
  return in.Result(kBadPrimitives);
}

ZAMError E3DPolygonModel::WriteModelFile(ZAMFileObject& file) const {
  const UXCFileHeader header = UXCFile::MakeFileHeader(kModelFileId);
  UXCFile container;
  // The container must be open for writing, so a file opened only for reading is refused before
  // any record is begun.
  if (container.Open(file, &header).Failed() || !container.IsWriting()) return kCannotWriteHeader;

  // Textures come before surfaces and surfaces before the model, since reading resolves names
  // against what it already holds.
  RETURN_IF_ERROR(WriteRecord(container, kTextureRecord,
                              u"テクスチャレコードヘッダの書き出しに失敗しました。",
                              [&] { return WriteTextureRecord(container); }));
  RETURN_IF_ERROR(WriteRecord(container, kSurfaceRecord,
                              u"表面属性レコードヘッダの書き出しに失敗しました。",
                              [&] { return WriteSurfaceRecord(container); }));
  RETURN_IF_ERROR(WriteRecord(container, kModelRecord,
                              u"モデルデータレコードヘッダの書き出しに失敗しました。",
                              [&] { return WriteModelRecord(container); }));
  RETURN_IF_ERROR(WriteExtraRecords(container));
  // Closing is checked too, as a write is complete only once the container has closed without an
  // error.
  return container.Close().Failed() ? kCannotWriteHeader : zamErrSuccess;
}

ZAMError E3DPolygonModel::WriteTextureRecord(UXCFile& container) const {
  RETURN_IF_ERROR(WriteNames(container, kTextureNamesRecord, textures_,
                             u"テクスチャ名レコードの書き出しに失敗しました。"));
  for (const auto& entry : textures_) {
    const auto write_image = [&]() -> ZAMError {
      const PIXImage* holder = entry.second.get();
      // The name is already written and counted, so an entry without an image cannot be skipped;
      // it fails the whole write.
      if (holder && holder->SaveImage(container).Succeeded()) return zamErrSuccess;
      return u"テクスチャ画像データの書き出しに失敗しました。";
    };
    RETURN_IF_ERROR(WriteRecord(container, kTextureImageRecord,
                                u"テクスチャ画像レコードの書き出しに失敗しました。", write_image));
  }
  return zamErrSuccess;
}

ZAMError E3DPolygonModel::WriteSurfaceRecord(UXCFile& container) const {
  RETURN_IF_ERROR(WriteNames(container, kSurfaceNamesRecord, surfaces_,
                             u"表面属性名レコードの書き出しに失敗しました。"));
  for (const auto& entry : surfaces_) {
    const auto write_surface = [&] {
      return WriteBytes(container, EncodeSurface(entry.second, textures_),
                        u"表面属性データの書き出しに失敗しました。");
    };
    RETURN_IF_ERROR(WriteRecord(container, kSurfaceDataRecord,
                                u"表面属性データレコードの書き出しに失敗しました。",
                                write_surface));
  }
  return zamErrSuccess;
}

ZAMError E3DPolygonModel::WriteModelRecord(UXCFile& container) const {
  // ReadModelRecord asks for vertices, normals and primitives in turn, so they are written in that
  // order.
  RETURN_IF_ERROR(WriteVertices(container, kVerticesRecord, vertices_.source,
                                u"頂点テーブルレコードの書き出しに失敗しました。"));
  RETURN_IF_ERROR(WriteVertices(container, kNormalsRecord, normals_.source,
                                u"法線テーブルレコードの書き出しに失敗しました。"));
  return WriteRecord(container, kPrimitivesRecord,
                     u"プリミティブレコードの書き出しに失敗しました。",
                     [&] { return WritePrimitives(container); });
}

ZAMError E3DPolygonModel::WritePrimitives(UXCFile& container) const {
  BinaryWriter out(container);
  out.WriteU32(static_cast<uint32_t>(primitives_.size()));
  std::vector<uint8_t> record;
  for (const ModelPrimitive& primitive : primitives_) {
    // The primitive is encoded into a buffer first because its size has to stand before its bytes.
    // The one buffer serves every primitive.
    RETURN_IF_ERROR(EncodePrimitive(primitive, textures_, surfaces_, record));
    out.WriteU32(static_cast<uint32_t>(record.size()));
    out.WriteBytes(record);
  }
  // The individual writes go unchecked; the writer's result, taken once here, covers them all.
  return out.Result(kCannotWritePrimitive);
}

}  // namespace pimora
