/*
 * Saves script values to bytes, loads them again and compares both sides with a table worked out
 * by hand. Loading has two stages: Load or LoadObject builds the values, then CommitAllReference
 * turns stored paths into links, which needs all targets to exist first. References are saved as a
 * storage class and a path of indices, so a target must be reachable from a global or the stack.
 * The other tests feed in short, damaged, huge and deeply nested data.
 */
#include "base/io/binary_writer.h"
#include "base/io/memory_file.h"
#include "script/object/runtime/nesting.h"
#include "script/object/types/function.h"
#include "value_fixture.h"

namespace pimora::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Spaces are for the reader and are dropped before the digits are taken in pairs, so "7F 01" gives
// the bytes 127 and 1.
Bytes FromHex(std::string text) {
  std::erase(text, ' ');
  Bytes bytes;
  for (size_t at = 0; at < text.size(); at += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(at, 2), nullptr, 16)));
  }
  return bytes;
}

const std::string kNoWindow = "00000000 ffffffff 00000000 ";
const std::string kArrayEnd = "ff 00000080 ";  // No prototype, no bound.

// The table that BuildGraph makes, worked out by hand.
const Bytes kSavedGraph = FromHex(
    "02000000 01000000 6100 01000000 7200 "  // Names: a, r.
    "02000000 "
    // a = [uint8 5, nothing, {k: 'hi' with cursor 1, p: nothing}, Reference owning 1.5]
    "02 04000000 04 0500000000000000 ff00000000000000 ff "
    "03 02000000 01000000 6b00 06 02000000 68006900 01000000 01000000 7000 ff ff "
    "01 " +
    kNoWindow + "00000000 00000000 05 000000000000f83f " + kArrayEnd +
    // r = [window onto a, pending a[2].p, the Real that a[3] owns]
    "02 03000000 "
    "01 01000000 02000000 03000000 03000000 01000000 00000000 ff "
    "01 " +
    kNoWindow +
    "03000000 03000000 00000000 02000000 01000000 ff "
    "01 " +
    kNoWindow + "03000000 03000000 00000000 03000000 ffffffff ff " + kArrayEnd + kArrayEnd);

// Takes a fixed number of bytes.
class FullDisk : public EMemoryFile {
 public:
  explicit FullDisk(size_t room) : room_(room) {}
  size_t Write(const void* buffer, size_t size) override {
    // Passes on no more than the room left: with room for 10 bytes and 8 held, a write of 4
    // becomes a write of 2. The caller has to notice the short count.
    return EMemoryFile::Write(buffer, std::min(size, room_ - GetBytes().size()));
  }

 private:
  size_t room_;
};

class PersistenceTest : public ValueTest {
 protected:
  // The references point at objects held by unique_ptr. Moving the pointers into the globals
  // leaves the objects where they are, so the addresses taken before the moves stay valid.
  void BuildGraph() {
    auto hash = std::make_unique<RTMHash>();
    // This refers to an element that does not exist yet. Although p is asked for before k is set,
    // k gets slot 0 and p slot 1 in the saved table. It must be taken before the hash is moved
    // away.
    auto pending = Element(*hash, u"p");
    hash->SetString(u"k", u"hi");
    As<RTMString>(hash->FindTag(u"k"))->SetCursor(1);
    auto values =
        List(Int(5, kUint8Mask), nullptr, std::move(hash), RTMReference::Owning(Real(1.5)));
    auto references = List(Ref(values.get(), {1, 2, 3}), std::move(pending),
                           Ref(FinalValue(values->GetElement(3))));
    context_.globals.AddVariable(u"a", std::move(values));
    context_.globals.AddVariable(u"r", std::move(references));
  }

  // Links are committed only after the whole table has loaded, because a reference may lead into
  // any other global.
  ZAMError LoadGlobals(const Bytes& bytes) {
    EMemoryFile file(bytes);
    RETURN_IF_ERROR(context_.globals.Load(file, context_));
    return context_.globals.CommitAllReference(context_);
  }

  ZAMError Load(const std::string& hex, ValuePtr& value) {
    EMemoryFile file(FromHex(hex));
    RETURN_IF_ERROR(context_.LoadObject(file, value));
    // The loaded value stays with the caller even when the commit fails, which BadValuesAreNamed
    // relies on.
    return value->CommitAllReference(context_);
  }

  // The links of the result are not committed; a caller that needs them does it afterwards.
  ValuePtr RoundTrip(RTMObject& value) {
    EMemoryFile file;
    EXPECT_OK(context_.SaveObject(file, &value));
    file.LargeSeek(0);
    ValuePtr loaded;
    EXPECT_OK(context_.LoadObject(file, loaded));
    return loaded;
  }
};

TEST_F(PersistenceTest, AGraphSavesToKnownBytes) {
  BuildGraph();
  EMemoryFile file;
  ASSERT_OK(context_.globals.Save(file, context_));
  EXPECT_EQ(Bytes(file.GetBytes().begin(), file.GetBytes().end()), kSavedGraph);

  // Each size below the full length breaks the save at another byte, so a write whose result is
  // ignored would show up here.
  for (size_t room = 0; room < kSavedGraph.size(); ++room) {
    FullDisk disk(room);
    EXPECT_TRUE(context_.globals.Save(disk, context_).Failed()) << room;
  }
}

TEST_F(PersistenceTest, ALoadedGraphHasItsIdentitiesBack) {
  ASSERT_OK(LoadGlobals(kSavedGraph));
  RTMObject& values = *context_.globals.FindVariable(u"a");
  RTMObject& references = *context_.globals.FindVariable(u"r");

  const auto& windowed = *As<RTMReference>(references.GetElement(0));
  EXPECT_EQ(windowed.Referent(), &values);
  EXPECT_EQ(windowed.Window(), (ObjectWindow{1, 2, 3}));
  // Writing through the loaded references proves that they lead to the values in a and not to
  // copies: p appears as 6 and the owned real becomes 7. The first element is still a uint8, so -1
  // reads back as 255.
  ASSERT_OK(Assign(*references.GetElement(1), Int(6)));
  ASSERT_OK(Assign(*references.GetElement(2), Int(7)));
  ASSERT_OK(Assign(*values.GetElement(0), Int(-1)));
  EXPECT_EQ(Show(&values), "[255 _ {k='hi' p=6} ^7]");
}

// A cut at any length must fail. A changed byte may still give a loadable table, and then Dump
// walks all of it so that a bad link is actually followed.
TEST_F(PersistenceTest, DamagedInputFailsOrLoadsSomethingUsable) {
  for (size_t at = 0; at < kSavedGraph.size(); ++at) {
    EXPECT_TRUE(LoadGlobals(Bytes(kSavedGraph.data(), kSavedGraph.data() + at)).Failed()) << at;
    for (const uint8_t byte : Bytes{0x00, 0x01, 0x02, 0x7F, 0xFF}) {
      Bytes damaged = kSavedGraph;
      damaged[at] = byte;
      if (LoadGlobals(damaged).Succeeded()) Dump(context_.globals);
    }
  }
}

TEST_F(PersistenceTest, BadValuesAreNamed) {
  context_.globals.AddVariable(u"x", Int(1));
  // This path leads to global slot 0, the x added above, while the next one asks for slot 9, which
  // does not exist. The hash row below has the layout of a good hash, but its keys come as b, a
  // instead of in rising order.
  const std::string to_x = "01" + kNoWindow + "03000000 01000000 00000000 ff";
  const std::string to_nowhere = "01" + kNoWindow + "03000000 02000000 09000000 00000000 ff";

  ValuePtr value;
  for (const auto& [hex, message] : std::initializer_list<std::pair<std::string, std::string>>{
           {"07", "オブジェクトの型が不正です。"},
           {"00 01000000 5800", "オブジェクトを生成できませんでした。"},
           {"03 02000000 01000000 6200 ff 01000000 6100 ff ff",
            "連想配列の読み込みに失敗しました。"},
           {"01" + kNoWindow + "02000000 00000000 ff", "不正な記憶クラスです。"},
           {"02 02000000" + to_nowhere + to_x + kArrayEnd,
            "参照先オブジェクトが見つかりません。"}}) {
    EXPECT_EQ(Show(Load(hex, value)), message);
  }
  // This looks at the value left by the last row of the loop, so that row has to stay last. Its
  // first reference found no target and is null, and the second was still linked to x.
  EXPECT_EQ(Show(value.get()), "[&_ &1]") << "one failure must not stop the other commits";
}

TEST_F(PersistenceTest, AReferenceToAValueThatLeftItsContainerCannotBeSaved) {
  context_.PushObject(Int(1));
  RTMReference reference(context_.GetStack().TopObject());
  EMemoryFile file;
  ASSERT_OK(context_.SaveObject(file, &reference));

  // Holding the popped value keeps the reference valid. The save fails because the value no longer
  // has a place on the stack that a path could name.
  const ValuePtr popped = context_.PopObject();
  EXPECT_EQ(Show(context_.SaveObject(file, &reference)),
            "記憶クラスにないオブジェクトを参照しています。");
}

TEST_F(PersistenceTest, GlobalsAndFunctionsComeBackAsThemselves) {
  RTMGlobal table;
  table.AddVariable(u"f", std::make_unique<RTMFunction>(0x1A2B));
  const ValuePtr loaded = RoundTrip(table);
  EXPECT_EQ(Dump(*loaded), "要素数 = 1\r\n\t[0] \"f\" = Function : script address 00001A2B\r\n");
  EXPECT_EQ(Call(*loaded, u"GetTagName", Int(0)), "'f'");
}

// A save may hold any number of names in any order, and loading them must not take for ever.
TEST_F(PersistenceTest, ManyNamesLoadQuicklyAndAreFoundAgain) {
  constexpr uint32_t kCount = 1'000'000;
  Bytes bytes;
  BinaryWriter out(bytes);
  out.WriteU32(kCount);
  for (uint32_t position = 0; position < kCount; ++position) {
    // Names run downwards, from "1000000" at position 0 to "1" at the last position, so they are
    // not in order and a loader that sorts by shifting entries would take very long. "0" is never
    // written and must not be found.
    out.WriteCountedWideText(EWideString(int64_t{kCount - position}));
  }
  out.WriteU32(0);  // The values: none, no prototype, no bound.
  out.WriteU8(0xFF);
  out.WriteU32(RTMArray::kUnbounded);

  RTMGlobal table;
  EMemoryFile file(bytes);
  ASSERT_OK(table.Load(file, context_));
  EXPECT_EQ(table.Names().Find(u"1"), kCount - 1);
  EXPECT_EQ(table.Names().Find(u"1000000"), 0);
  EXPECT_EQ(table.Names().Find(u"0"), RTMStrTagArray::kNotFound);
}

TEST_F(PersistenceTest, NestingIsLimitedInBothDirections) {
  ValuePtr nest = List();
  // Starting from one empty list, the loop ends with kLimit - 1 lists inside each other, the
  // deepest nest that must still work. Wrapping it once more below goes over the limit.
  for (int level = 2; level < NestingLevel::kLimit; ++level) nest = List(std::move(nest));
  const ValuePtr loaded = RoundTrip(*nest);
  ASSERT_OK(loaded->CommitAllReference(context_));

  EMemoryFile file;
  EXPECT_TRUE(context_.SaveObject(file, List(std::move(nest)).get()).Failed());
  std::string endless;
  // Each five bytes open an array with one element, so the loader has to stop at the limit long
  // before the 50,000 levels are read.
  for (int level = 0; level < 50'000; ++level) endless += "0201000000";
  EXPECT_EQ(Show(Load(endless, nest)), Show(NestingLevel::kTooDeep));
}

TEST_F(PersistenceTest, Dump) {
  BuildGraph();
  // These two values show the other forms of the dump: -65537 is printed in hexadecimal, and a
  // text of 33 characters is cut and closed with an ellipsis while its length is still given in
  // full.
  context_.globals.AddVariable(u"長い", List(Int(-65537), Text(std::u16string(33, u'x'))));
  EXPECT_EQ(Dump(context_.globals),
            "要素数 = 3\r\n"
            "\t[0] \"a\" = Array : 要素数 = 4\r\n"
            "\t\t[0] = Integer : 5\r\n"
            "\t\t[2] = Hash : 要素数 = 2\r\n"
            "\t\t\t[0] \"k\" : String : length = 2, \"hi\"\r\n"
            "\t\t\t[1] \"p\" : <nothing>\r\n"
            "\t\t[3] = Reference : Type = Real : 1.5\r\n"
            "\t[1] \"r\" = Array : 要素数 = 3\r\n"
            "\t\t[0] = Reference : Type = Array[global][0]\r\n"
            "\t\t[1] = Reference : <null>\r\n"
            "\t\t[2] = Reference : Type = Real[global][0][3][-1]\r\n"
            "\t[2] \"長い\" = Array : 要素数 = 2\r\n"
            "\t\t[0] = Integer : 0FFFFFFFFFFFEFFFFH\r\n"
            "\t\t[1] = String : length = 33, \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…\"\r\n");
}

}  // namespace
}  // namespace pimora::test
