/*
 * Builds model files by hand, loads them and checks what comes out, what is refused and what is
 * written back. FileParts holds the pieces of one small good file; Records() wraps them in records
 * and File() puts the header in front, so a test can change a piece first and the record sizes
 * still fit. Load() passes the bytes to the reader from memory. The last test cuts a parameter
 * table short instead of a model.
 */
#include <gtest/gtest.h>

#include <bit>

#include "3d/bone/bone_joint.h"
#include "3d/bone/parameter_table.h"
#include "3d/cloth/cloth_morph.h"
#include "3d/model/stored_records.h"
#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/memory_file.h"
#include "codec/container/container_file.h"
#include "support/printers.h"

namespace pimora {
namespace {

// Files are put together by hand here, so that the reader is not judged by its own writer.
using Bytes = std::string;

// An argument of another size, such as 1.5 for 1.5F, would move every offset after it, so it does
// not compile.
template <class... Fields>
Bytes Words(Fields... fields) {
  static_assert(((sizeof fields == 4) && ...));
  return (Bytes(reinterpret_cast<const char*>(&fields), 4) + ...);
}
// One UTF-16 unit, low byte first; Letter(0) ends a name.
Bytes Letter(char letter) { return {letter, 0}; }
Bytes Sized(const Bytes& data) { return Words(static_cast<uint32_t>(data.size())) + data; }
// The id has to be eight characters long, filled up with blanks. The size follows as a low and a
// high word, so 16 bytes stand before the data.
Bytes Record(const char* id, const Bytes& data) {
  return id + Words(static_cast<uint32_t>(data.size()), 0) + data;
}
Bytes Named(const Bytes& block, char name) { return block + Letter(name) + Letter(0); }
Bytes BytesOf(const EMemoryFile& file) { return {file.GetBytes().begin(), file.GetBytes().end()}; }

// The picture is the one piece encoded by the library itself, through SaveImage().
Bytes TextureFile() {
  PIXImage image;
  EXPECT_OK(FillImageBuffer(*image.CreateImage(kImageRgba, 4, 4, 32), 0xFF123456));
  EMemoryFile file;
  EXPECT_OK(image.SaveImage(file));
  return BytesOf(file);
}

struct FileParts {
  Bytes textures = Record("texture ", Record("txt_name", Words(1, 1) + Letter('t')) +
                                          Record("txtimage", TextureFile()));
  // The fifth word, 88, is where the texture's name starts: 12 and 10 words of four bytes. A field
  // added here has to raise it.
  Bytes surface = Named(Words(0x1001, 0, 0xFFFFFF, 0x010203, 88, 0, 50.F, 1, 0, 0, 7, 0) +
                            Words(10, 20, 30, 40, 50, 60, 0x111111, 0x222222, 70, 1.5F),
                        't');
  // The second word, 64, is the offset of the surface name that Records() appends. From byte 16
  // on, each corner takes a vertex, a normal and two floats.
  Bytes polygon = Words(3, 64, 3, 0, 0, 0, 0.F, 0.F, 1, 0, 3.F, 0.F, 2, 1, 0.F, 3.F);
  // The name is at 72, and 56 is the size of the body from byte 16 on. The 24 at byte 48 counts
  // from its own word to the end of the block.
  Bytes mesh = Words(0x13, 72, 3, 56, 0, 0, 0.F, 0.F, 3.F, 0.F, 0.F, 3.F, 24, 1, 3, 0, 1, 2);
  // Bone b has two weights from vertex 1 on and ends with a child count of 1, so c follows as its
  // child. The two-byte letter puts the later fields at offsets like 18, which are no multiples of
  // four.
  Bytes bone = Words(1) + Letter('b') + Words(1.F, 2.F, 3.F, 1, 2, 1.F, .5F, 0, 0, 1) + Words(1) +
               Letter('c') + Words(0.F, 0.F, 0.F, 0, 0, 0, 1, 1.F, 0);
  // The second word picks primitive 1, the mesh in the order in which Records() lists the blocks.
  Bytes cloth = Words(2, 1, 0, 0, 0, 11, .25F, 12, 13, .5F, .75F, 1.F, 2.F, 1, 14, 15);

  Bytes Records() const {
    const Bytes points = Words(0.F, 0.F, 9.F, 0.F, 1.F, 0.F, 9.F, 0.F, 0.F, 1.F, 9.F, 0.F);
    const Bytes plane = Words(10, 36, 0, 0, 2, 0, 1, .5F, 0x808080);
    // Two names follow the 44 bytes of words: the texture's at 44, as the last word says, and the
    // surface's at 48, as the second says.
    const Bytes sprite = Named(Words(256, 48, 0, 0, 1, 2, 2.F, 3.F, 64, .5F, 44), 't');
    Bytes primitives = Words(4);
    for (const Bytes& block : {polygon, mesh, plane, sprite})
      primitives += Sized(Named(block, 's'));
    return textures +
           Record("surface ",
                  Record("surfname", Words(1, 1) + Letter('s')) + Record("surfattr", surface)) +
           Record("model   ", Record("vertexes", points) + Record("normals ", points) +
                                  Record("primitiv", primitives)) +
           Record("bonjoint", Words(1) + bone) +
           Record("clothmsh", Words(1, 1) + Letter('b') + Words(1) + cloth);
  }

  Bytes File() const {
    const UXCFileSignature signature = UXCFile::GetFileSignature();
    return Bytes(signature.begin(), signature.end()) + Words(0x03001200, 0) + Bytes(32, 0) +
           Record("        ", Records());
  }
};

ZAMError Load(E3DPolygonModel& model, const Bytes& bytes) {
  EMemoryFile file;
  file.Open(bytes.data(), bytes.size());
  return model.ReadModelFile(file);
}

TEST(ModelFile, LoadsAndIsRewrittenWithEqualContents) {
  const FileParts parts;
  E3DBonePolygonModel model;
  ASSERT_OK(Load(model, parts.File()));

  const E3DSurfaceAttribute& surface = *model.GetSurfaces().FindSurface(u"s");
  EXPECT_EQ(GetImagePixel(*surface.near_level.texture, 1, 1), 0xFF123456);
  EXPECT_EQ(surface.level_distance, 50);
  EXPECT_EQ(surface.specular_width, 40);
  EXPECT_EQ(surface.refraction_ratio, 1.5F);
  ASSERT_EQ(model.GetPrimitives().size(), 4U);
  EXPECT_EQ(std::get<ModelSprite>(model.GetPrimitives()[3].shape).image,
            surface.near_level.texture);
  EXPECT_EQ(model.FindBone(u"c")->GetParentJoint(), model.FindBone(u"b"));
  const E3DClothMorphModelSet copy = model.GetClothMorphs();
  EXPECT_EQ(copy.FindMorph(u"b")->GetMembers()[0].distance, .25F);
  EXPECT_EQ(copy.FindMorph(u"b")->GetMembers()[0].material.mass, 2);

  // Without this turn the current pose and the bind pose would be the same, and the comparison
  // below could not tell which was saved.
  model.FindBone(u"b")->RotateX(30);  // What is saved is the bind pose.
  model.TransformBones();
  EMemoryFile file;
  ASSERT_OK(model.SaveModelFile(file));
  EXPECT_EQ(BytesOf(file).substr(UXCFileHeader::kSize), parts.Records());
}

// Each case overwrites one word at a byte offset into its part. Some values are just past the
// limit: vertex 3 follows the last of three points, and two weights from vertex 2 on would need
// vertices 2 and 3.
TEST(ModelFile, RejectsWhatPointsOutside) {
  const struct {
    Bytes FileParts::*part;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {&FileParts::polygon, 0, 9},           // An undefined kind.
      {&FileParts::polygon, 4, 0},           // No such surface.
      {&FileParts::polygon, 8, 0x10000000},  // Corners.
      {&FileParts::polygon, 16, 3},          // A vertex.
      {&FileParts::polygon, 20, 3},          // A normal.
      {&FileParts::mesh, 12, 8},             // The size of the body.
      {&FileParts::mesh, 16, 0xFFFFFFFF},    // The first vertex.
      {&FileParts::mesh, 52, 2},             // Faces.
      {&FileParts::mesh, 68, 3},             // A corner.
      {&FileParts::bone, 18, 2},             // The first vertex.
      {&FileParts::bone, 22, 0x7FFFFFFF},    // Weights.
      {&FileParts::cloth, 4, 4},             // The primitive.
  };
  for (const auto& [part, offset, value] : cases) {
    FileParts parts;
    (parts.*part).replace(offset, 4, Words(value));
    E3DBonePolygonModel model;
    EXPECT_TRUE(Load(model, parts.File()).IsMessage()) << offset << ": " << value;
  }

  // Nine zero-or-one words make a nameless bone without weights but with one child, so the bones
  // nest 100000 deep and the last one promises a child that is not there. Loading has to return an
  // error and not exhaust the stack.
  FileParts deep;
  deep.bone.clear();
  for (int i = 0; i < 100000; ++i) deep.bone += Words(0, 0, 0, 0, 0, 0, 0, 0, 1);
  E3DBonePolygonModel model;
  EXPECT_TRUE(Load(model, deep.File()).Failed());
}

// A record cut short by the end of the file is as long as what is left of it, so a cut file loads
// when that is enough for the record's reader: a short surface block is one, a model, bone or cloth
// record without its end is not.
TEST(ModelFile, ACutFileLoadsWhenWhatIsLeftOfItsLastRecordIsEnough) {
  const Bytes file = FileParts().File();
  const auto body_of = [&](const char* id) { return file.find(id) + UXCRecordHeader::kSize; };
  const size_t surface_data = body_of("surfattr");
  const size_t model = file.find("model   ");
  // The first size leaves the surface's data empty, the last leaves it whole.
  for (size_t size = surface_data; size < model; ++size) {
    E3DPolygonModel loaded;
    EXPECT_OK(Load(loaded, file.substr(0, size))) << size;
  }
  for (const char* id : {"model   ", "bonjoint", "clothmsh"}) {
    for (size_t size = body_of(id); size < file.size(); ++size) {
      // Where the next record starts, the one before it is whole again and need not fail. The last
      // record has no successor, so its loop ends one byte short of the full file.
      if (file.compare(size, 8, "bonjoint") == 0 || file.compare(size, 8, "clothmsh") == 0) break;
      E3DBonePolygonModel loaded;
      EXPECT_TRUE(Load(loaded, file.substr(0, size)).Failed()) << size;
    }
  }
}

TEST(ModelFile, AShortSurfaceEndsWhereItsNamesBegin) {
  FileParts parts;
  // The names begin at 52, right after the thirteenth word, 99. Taken as one more field, the name
  // 't' with its end would read as 116.
  parts.surface = Named(Words(0x1000, 0, 1, 2, 52, 0, 0, 0, 0, 0, 0, 0, 99), 't');
  E3DPolygonModel model;
  ASSERT_OK(Load(model, parts.File()));
  const E3DSurfaceAttribute& surface = *model.GetSurfaces().FindSurface(u"s");
  EXPECT_TRUE(surface.near_level.texture);
  EXPECT_EQ(surface.nAmbient, 99);
  EXPECT_EQ(surface.nDiffusion, 0);
}

TEST(ParameterTable, KeepsTheWholeRecordsOfAShortStream) {
  const ParameterTable table = {{u"one", {1, 2}}, {u"two", {3}}};
  std::vector<uint8_t> bytes;
  BinaryWriter out(bytes);
  ASSERT_OK(WriteParameterTable(out, table));
  // A count, then for each entry a length, three UTF-16 units and 80 bytes of values, whether it
  // has one value or two.
  ASSERT_EQ(bytes.size(), 4U + 2 * (4 + 6 + 80));
  bytes.pop_back();
  BinaryReader in(bytes);
  ParameterTable read;
  // The missing byte belongs to the second entry, so reading fails but the first entry is kept.
  EXPECT_EQ(ReadParameterTable(in, read), zamErrGeneral);
  EXPECT_EQ(read, ParameterTable{table[0]});
}

}  // namespace
}  // namespace pimora
