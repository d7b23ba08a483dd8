/*
 * Checks that an execution image survives being written to its record file and read back, and that
 * damaged or hostile files are handled. FillImage builds one sample with classes, code,
 * references, globals and constant data. Its bytes are listed by a separate Python reader, read
 * back and compared, or cut short. MakeFile builds small files word by word for what the writer
 * would not produce, such as the older encoding, impossible counts and a class that is its own
 * base. Write and Read turn images into bytes and back for all of these tests.
 */
#include "base/io/binary_writer.h"
#include "base/io/memory_file.h"
#include "script/object/types/function.h"
#include "script/vm/image/execution_image.h"
#include "script/vm/image/image_format.h"
#include "support/project_paths.h"
#include "support/scratch_directory.h"
#include "support/script_types.h"

namespace pimora::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Something of everything that a file can hold.
void FillImage(RTMExecutionImage& image) {
  RTMClassInfo& host = *image.GetClass(image.AddClass(MakeClass(u"File", {}, kClassNative)));
  ASSERT_OK(Define(host, u"Close", kFunctionNative));
  RTMClassInfo& base = *image.GetClass(image.AddClass(MakeClass(u"Base")));
  base.AddMemberVariable(u"id", WithFlags(kAccessPrivate, IntegerType(kUint16Mask)));
  RTMClassInfo& log =
      *image.GetClass(image.AddClass(MakeClass(u"Log", {Public(base), {kAccessProtected, &host}})));
  ASSERT_OK(Define(log, u"Put", kFunctionConst, {ReferenceTo(ClassType(base))}, RealType()));

  // The constants are stored sorted, not in the order of use: "a" gets index 0 and "文" index 1.
  // The code words at 4 and 12 therefore hold 1 and 0.
  image.EmitConstString(u"文");
  image.EmitConstString(u"a");
  ASSERT_OK(image.AddFunction(u"Log::Put", image.GetCodeLength(), kFunctionConst));
  // Classes are numbered in the order they were added, so 2 is `Log`. The two constants took 16
  // bytes, so the function starts at 16 and, with this one word, is 4 bytes long.
  image.EmitClassIndex(2);
  ASSERT_OK(image.SetFunctionEnd(u"Log::Put", image.GetCodeLength()));
  image.AddInitializer(8);
  image.GetGlobals().resolved_references = {4};
  image.GetData().unresolved_references[u"elsewhere"] = {12};
  image.CommitCode();
  ASSERT_OK(image.ResolveReferences());
  // No function here is called `main`. Emitted after the references were resolved, this one stays
  // open at position 20 and gets into the `reffunc` record.
  image.EmitFunctionReference(u"main");
  image.CommitCode();

  RTMGlobal& globals = image.GetGlobals().prototypes;
  Type grid = ArrayOf(IntegerType(kInt8Mask), {2, 3});
  // Element 0 stays empty, so the file has to tell a missing element from an empty array.
  grid.prototype->SetElement(1, std::make_unique<RTMArray>());
  globals.AddVariable(u"grid", std::move(grid.prototype));
  globals.AddVariable(u"logs", HashOf(ClassType(log)).prototype);
  // The image has no class `Window`, so the prototype can keep nothing but the name.
  globals.AddVariable(u"screen", NamedType(u"Window").prototype);
  globals.AddVariable(u"callback", std::make_unique<RTMFunction>());

  auto table = std::make_unique<RTMGlobal>();
  // The value is below -2147483648, so 32 bits would not hold it.
  table->AddVariable(u"big", std::make_unique<RTMInteger>(-5'000'000'000));
  table->AddVariable(u"", std::make_unique<RTMString>(u"text"));
  image.GetData().prototypes.AddVariable(u"table", std::move(table));
  image.GetData().prototypes.AddVariable(u"half", std::make_unique<RTMReal>(0.5));
}

Bytes Write(const RTMExecutionImage& image) {
  EMemoryFile file;
  EXPECT_OK(image.WriteImage(file));
  // The bytes are copied out because the file that owns them ends with the function.
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

bool Read(RTMExecutionImage& image, std::span<const uint8_t> bytes) {
  EMemoryFile file;
  file.Open(bytes);
  return image.ReadImage(file).Succeeded();
}

Bytes WriteSample() {
  RTMExecutionImage image;
  FillImage(image);
  return Write(image);
}

// A file from records that are given as 32-bit words.
Bytes MakeFile(std::initializer_list<std::pair<UXCRecordId, std::vector<uint32_t>>> records) {
  EMemoryFile file;
  // Opening with a header starts a new container; records then go in one after another, and Close
  // has to come before the bytes are taken.
  const UXCFileHeader header = UXCFile::MakeFileHeader(0);
  UXCFile container;
  EXPECT_OK(container.Open(file, &header));
  for (const auto& [id, words] : records) {
    EXPECT_OK(container.DescendRecord(id));
    BinaryWriter out(container);
    for (const uint32_t word : words) out.WriteU32(word);
    EXPECT_OK(container.AscendRecord());
  }
  EXPECT_OK(container.Close());
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

// The two code units of the name "ab", which follow its length 2.
constexpr uint32_t kAb = u'a' | u'b' << 16;
// All bits set: the largest value as an unsigned count or length, -1 as a signed number.
constexpr uint32_t kNothing = 0xFFFFFFFF;

TEST(ImageFile, AnIndependentReaderFindsWhatWasWritten) {
  const Bytes bytes = WriteSample();
  const ScratchDirectory directory;
  directory.Write("sample", std::string(bytes.begin(), bytes.end()));
  // The reader is a Python script that shares no code with the writer, so an error made alike in
  // writing and reading here would still show. It needs `python3` on the path.
  const CommandResult listing =
      RunCommand("python3 " + SourceDirectory() + "/tests/script/vm/image/list_image.py " +
                 directory.Path("sample"));
  ASSERT_EQ(listing.status, 0);
  EXPECT_EQ(listing.output, R"(header   (1, 64, 257)
image    '000000800100000000000080000000000200000000000000'
classinf (-2147483648, 'File', 'File', [])
classinf ('File', (0, 0, -1, 0, 0))
classinf (-2147483648, 'Close', 'File::Close', (0, 'void'), [], 'File', (1, 0, 0, -1, 0, 0, 0, 0, 0, 0))
classinf (0, 'Base', 'Base', [])
classinf ('Base', (0, 0, -1, 0, 0))
classinf ('id', (512, 'uint16 0'))
classinf (0, 'Log', 'Log', [(0, 'Base'), (256, 'File')])
classinf ('Base', (0, 0, 1, 0, 0))
classinf ('File', (1, 0, -1, 0, 256))
classinf ('Log', (0, 0, -1, 0, 0))
classinf ('id', (768, 'uint16 0'))
classinf ('File', (256, 'class File'))
classinf (-2147483392, 'Close', 'File::Close', (0, 'void'), [], 'File', (1, 1, 0, -1, 0, 0, 0, 0, 0, 0))
classinf (1, 'Put', 'Log::Put', (0, 'real 0.0'), [(0, 'ref(class Base)')], 'Log', (1, 0, 0, -1, 0, 0, 16, 0, 0, 0))
function ([8], [], 0)
funcinfo ((1, 16, 4, 0), 'Log::Put')
global   ('grid', 'int8 0 [2, 3](void, array())')
global   ('logs', 'hash<class Log>')
global   ('screen', 'class Window')
global   ('callback', 'function')
data     ('table', [('big', 'int64 -5000000000'), ('', 'string text')])
data     ('half', 'real 0.5')
conststr ('a', [12])
conststr ('\u6587', [4])
linkinf  ([4], [], [], [('elsewhere', [12])])
reffunc  ('main', [20])
refclass [16]
)");
}

TEST(ImageFile, ReadsBackToTheSameBytesWithItsClassesBound) {
  const Bytes bytes = WriteSample();
  RTMExecutionImage image;
  // The image is filled before reading, so anything that reading failed to replace would make the
  // bytes differ.
  FillImage(image);
  ASSERT_TRUE(Read(image, bytes));
  EXPECT_EQ(Write(image), bytes);

  RTMClassInfo* log = image.FindClass(u"Log");
  // Function 0 of `Log` is the inherited `Close`. Its declaring class must be the `File` of this
  // image, found again through the file.
  EXPECT_EQ(GetDeclaringClass(*log->GetFunction(0)), image.FindClass(u"File"));
  RTMGlobal& globals = image.GetGlobals().prototypes;
  EXPECT_EQ(GetNestedPrototype(globals.FindVariable(u"logs"))->GetClassInfo(), log);

  // The copy must stay usable after the image has dropped its classes.
  const ValuePtr screen = globals.FindVariable(u"screen")->Duplicate();
  image.Clear();
  EXPECT_EQ(screen->GetTypeName(), u"Window");
  EXPECT_TRUE(screen->IsKindOf("RTMExecutionImage::RTMClassInfoObject"));
}

TEST(ImageFile, ReadsAndRewritesTheOlderEncoding) {
  RTMExecutionImage image;
  // The unknown record is skipped, and without a header record the encoding is 0. The global reads
  // as one variable with a name of 2 units, "ab", then type 2, an array of 2 elements: type 4 with
  // the value -3, and type 1, a reference.
  ASSERT_TRUE(Read(image, MakeFile({{"unknown ", {7}},
                                    {"function", {0, 0, 1, 40, 2, kAb}},
                                    {"global  ", {1, 2, kAb, 2, 2, 4, uint32_t(-3), 1}}})));
  // The first pass checks the handmade file, the second what the image wrote itself, which must
  // still be in the old encoding.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(image.GetHeader().object_encoding, 0u);
    EXPECT_EQ(image.FindFunction(u"ab")->start_address, 40u);
    RTMObject* array = image.GetGlobals().prototypes.FindVariable(u"ab");
    EXPECT_EQ(As<RTMInteger>(array->GetElement(0))->Value(), -3);
    EXPECT_EQ(FormatPrototypeName(array->GetElement(1)), u"Reference");
    ASSERT_TRUE(Read(image, Write(image)));
  }

  image.GetGlobals().prototypes.AddVariable(u"f", std::make_unique<RTMFunction>());
  EMemoryFile file;
  EXPECT_TRUE(image.WriteImage(file).Failed()) << "this encoding has no Function";
  // A refused image leaves the file empty, not half written.
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST(ImageFile, RefusesAFileCutInsideARecord) {
  const Bytes bytes = WriteSample();
  size_t record = UXCFileHeader::kSize;
  while (record < bytes.size()) {
    const size_t start = record + UXCRecordHeader::kSize;
    // The last 8 bytes of a record header hold the length of its contents, so adding it to `start`
    // gives the next record. The cuts run from there in steps of 3 and stay below the record's
    // end, as a file that ends between records is not cut inside one.
    record = start + LoadLittle<uint64_t>(&bytes[start - 8]);
    for (size_t size = start; size < record; size += 3) {
      RTMExecutionImage image;
      ASSERT_FALSE(Read(image, std::span(bytes).first(size))) << size;
      ASSERT_TRUE(image.GetCode().empty());
    }
  }
}

TEST(ImageFile, RefusesMalformedRecords) {
  std::vector<uint32_t> endless_references = {1, 0};
  // One variable followed by nothing but type 1, so reference nests in reference almost 100,000
  // deep. Reading has to stop with an error before the recursion uses up the call stack.
  endless_references.resize(100'000, 1);
  std::vector<uint32_t> endless_dimensions = {1, 0, 17, 3, 100'000};
  endless_dimensions.resize(100'006, 0);

  const std::pair<UXCRecordId, std::vector<uint32_t>> records[] = {
      {"global  ", {1, 0, 9}},
      {"global  ", {kNothing, 0, kNothing}},
      {"global  ", {1, kNothing, kAb}},
      {"global  ", endless_references},
      {"global  ", endless_dimensions},
      {"refclass", {kNothing, 0}},
      // A base that is not listed, and a class that is listed twice.
      {"classinf", {1, 0, 0, 0, 0, 1, 0, 2, kAb, 0, 0, 0, 0}},
      {"classinf", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& record : records) {
    // A new image for each record keeps one refusal from hiding another. The address difference in
    // the message is the index of the record in the table.
    RTMExecutionImage image;
    EXPECT_FALSE(Read(image, MakeFile({{"header  ", {1, 64}}, record}))) << &record - records;
  }
}

TEST(ImageFile, IsSafeFromNativeAddressesAndCyclicBases) {
  // The unnamed class is its own base, and has one function of kind 3 at 0x1234.
  const std::vector<uint32_t> classes = {1,        0, 0, 0, 0, 1, 0, 0, 0, 0,      1, 0, 0, 0, 0,
                                         kNothing, 0, 0, 3, 0, 0, 0, 0, 0, 0x1234, 0, 0, 0, 0};
  RTMExecutionImage image;
  ASSERT_TRUE(Read(image, MakeFile({{"classinf", classes}})));
  RTMClassInfo& hostile = *image.GetClass(0);
  // Walking the bases of a class that is its own base must come to an end; a walk that ignores
  // repeats would loop here.
  hostile.BuildDestructorList();
  EXPECT_EQ(hostile.GetFunction(0)->entry.kind, FunctionKind::kNaked);
  // The address 0x1234 from the file is dropped and the target is 0, so a file cannot choose a
  // native address to call.
  EXPECT_EQ(hostile.GetFunction(0)->entry.target, 0);
}

}  // namespace
}  // namespace pimora::test
