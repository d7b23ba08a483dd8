/*
 * Exercises EDescription, a tree of tags, attributes and contents, together with its XML reader
 * and writer and its typed access to values. Read, Parsed and Written carry a tree from bytes and
 * back in a chosen mode and encoding, and Outline condenses it to one line, so whole trees are
 * compared as text. Witness is a tree that also gathers the messages raised while parsing. The XML
 * tests come first; the Description tests then work mostly on the tree itself, with values
 * addressed by a path and a name.
 */
#include "base/xml/description.h"

#include <gtest/gtest.h>

#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "support/printers.h"
#include "support/scratch_directory.h"

namespace pimora {
namespace {

using enum ZAMTextEncoding;

// Collects the parser's complaints from the whole tree.
class Witness : public EDescription {
 public:
  explicit Witness(EWideString& log) : log_(log) {}
  // The children are made through this, so they are Witnesses too and write to the same log.
  // Without it, complaints raised on a child would be lost.
  std::unique_ptr<EDescription> CreateDescription() const override {
    return std::make_unique<Witness>(log_);
  }
  void OnError(View message) override { log_ += message; }
  void OnWarning(View message) override { log_ += message; }

 private:
  // Belongs to the caller and has to outlive the tree and its children.
  EWideString& log_;
};

ZAMError Read(EDescription& tree, std::string_view bytes, XMLMode mode = XMLMode::kEntities,
              ZAMTextEncoding encoding = kUTF8) {
  EStreamBuffer buffer(bytes.data(), bytes.size());
  return tree.ReadDescription(buffer, mode, encoding);
}

EDescription Parsed(std::string_view text) {
  EDescription tree;
  EXPECT_OK(Read(tree, text));
  return tree;
}

std::string Written(const EDescription& tree, XMLMode mode = XMLMode::kEntities,
                    ZAMTextEncoding encoding = kUTF8) {
  EMemoryFile file;
  EXPECT_OK(tree.WriteDescription(file, 0, mode, encoding));
  return {file.GetBytes().begin(), file.GetBytes().end()};
}

// The tree as tag(name=value;children), with contents in quotes.
EWideString Outline(const EDescription& node) {
  // A node with contents shows nothing else, not even a tag name. A node without a name, such as
  // the root, adds no brackets around its children.
  if (!node.GetContents().IsEmpty()) return u"'" + node.GetContents() + u"'";
  EWideString inside;
  for (int i = 0; i < node.GetAttributeCount(); ++i) {
    inside += node.GetAttributeNameAt(i) + u"=" + node.GetAttributeValueAt(i) + u";";
  }
  for (const EDescription* child : node.GetElements()) inside += Outline(*child);
  return node.GetTagName().IsEmpty() ? inside : node.GetTagName() + u"(" + inside + u")";
}

TEST(XML, ParsesTolerantly) {
  // Warnings leave the result a success, while the rows marked true fail and still keep what was
  // read. Tags are paired without regard to case, and a tag left open ends with the text. When an
  // attribute appears twice the later value counts, so z ends as "<", and attributes come out in
  // the order of their names. Comments become contents, while the document type and processing
  // instructions are dropped.
  const struct {
    const char* text;
    const char16_t* outline;
    const char16_t* complaint;
    bool fails;
  } kCases[] = {
      {"<A>one<b.c/> two</a >", u"A('one'b.c()' two')", u""},
      {"<a>\n\t\tHello  world  \n  again", u"a('Hello  world  again')", u""},
      {"<e z=\"1\" flag y=ab z = \"&lt;\" ><f x=ab>", u"e(flag=;y=ab;z=<;f(x=ab>;))", u""},
      {"<!DOCTYPE a><?pi?><><!--> <b> --><!-- open", u"'!--> <b> -->''!-- open'", u""},
      {"&lt;&#65;&#41H;&nbsp;&foo", u"'<AA &foo'",
       u"& 記号は &amp; と記述しなければなりません。\n"},
      {"&#x41;", u"'&#x41;'", u"&#xxx; 構文で文字コードの指定が不正です。\n"},
      {"&#65x", u"'Ax'", u"&#xxx; 構文がセミコロンで閉じられていません。\n"},
      {"&gt!", u"'>!'", u"特殊文字の終端はセミコロンで終わらなければなりません。\n"},
      {"<a></b></a><c/>", u"a('>')", u"</b> に対応するタグがありません。", true},
      {"</x><c/>", u"'>'c()", u"</x> に対応するタグがありません。", true},
      {"<a></a <c/>", u"a()", u"</a> の閉じ括弧がありません。", true},
      {"<a /x", u"a()'x'", u"書式中に不正な / 記号を見つけました。", true},
      {"<a = b></a><c/>", u"a('>')c()", u"<a> タグに不正なタグ属性 '=' が指定されています。", true},
  };
  for (const auto& test : kCases) {
    // Declared before the tree, which keeps a reference to it.
    EWideString log;
    Witness tree(log);
    EXPECT_EQ(Read(tree, test.text).Failed(), test.fails) << test.text;
    EXPECT_EQ(Outline(tree), test.outline);
    EXPECT_EQ(log, test.complaint);
  }
}

TEST(XML, DeclarationChoosesEncodingAndEscapes) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>";
  const std::string body = "<a v=\"\xA4\xA2\\t&lt;\"/>";
  EDescription tree;
  // The declaration overrides the Shift_JIS passed in and switches to entities, so A4 A2 is read
  // as one character, &lt; is decoded and the backslash stays.
  EXPECT_OK(Read(tree, declaration + body, XMLMode::kDeclared, kShiftJIS));
  EXPECT_EQ(Outline(tree), u"a(v=あ\\t<;)");
  // A blank in front means that the declaration no longer counts. The same bytes are now two
  // half-width characters in Shift_JIS, \t turns into a tab and &lt; is left alone.
  EXPECT_OK(Read(tree, " " + declaration + body, XMLMode::kDeclared, kShiftJIS));
  EXPECT_EQ(Outline(tree), u"a(v=､｢\t&lt;;)");
  EXPECT_TRUE(Read(tree, "<b/>", XMLMode::kEntities, kUnknown).IsMessage());
  // The refused read has not touched the tree from the read before.
  EXPECT_NE(tree.GetElement(u"a"), nullptr);
}

TEST(XML, RefusesBottomlessNesting) {
  EDescription tree;
  // Open tags are tolerated, so depth is the one thing tried here: 400 levels pass, and 100,000
  // must give an error rather than exhaust the stack.
  EXPECT_OK(Read(tree, EString("<a>").Repeat(400)));
  EXPECT_EQ(Read(tree, EString("<a>").Repeat(100'000)), zamErrGeneral);
}

TEST(XML, WritesItsLayout) {
  // Long enough to push the attribute after it onto a line of its own.
  const std::string value(61, 'v');
  const EDescription tree =
      Parsed("<a><!-- c --><b>x y</b><c>1&#10;2</c><d n=\"&#10;\" l=\"" + value + "\"/></a>");
  // A blank inside contents is written as &#32; and a line break as &#10;, because plain white
  // space may be layout that the reader drops. Contents with a line break get lines of their own,
  // and l is written before n although it was given after it.
  EXPECT_EQ(Written(tree),
            "<a>\r\n\t<!-- c -->\r\n\t<b>x&#32;y</b>\r\n\t<c>\r\n\t\t1&#10;\r\n\t\t2\r\n\t</c>\r\n"
            "\t<d l=\"" +
                value + "\"\r\n\t  n=\"&#10;\"/>\r\n</a>\r\n");

  EMemoryFile read_only;
  // Opened over existing bytes, the file can be read but not written, and the writer has to pass
  // that failure on.
  read_only.Open("", 0);
  EXPECT_EQ(tree.WriteDescription(read_only), zamErrGeneral);
}

TEST(XML, ReadsBackWhatItWroteInEveryModeAndEncoding) {
  EDescription tree;
  EDescription& root = *tree.AddElement(u"root");
  root.AddElement(u"")->SetComment(u" 表 ");
  for (int i = 0; i < 200; ++i) {  // More than one batch of output.
    EDescription& item = *root.AddElement(u"item");
    // In Shift_JIS the second byte of 表, like that of ソ below, is a backslash, which a writer or
    // reader working on bytes would take for an escape. The literal &amp; has to come back as
    // those five characters and not as a single sign.
    item.SetAttrString(u"text", u" 表<\"'\\&amp;\r\n\t");
    item.SetValueString(u"", u"body", u"\n  two ソ\r\nlines <&> ");
  }
  for (const XMLMode mode : {XMLMode::kEntities, XMLMode::kBackslashes, XMLMode::kDeclared}) {
    for (const ZAMTextEncoding encoding : {kShiftJIS, kUTF8, kISO2022JP, kEUCJP, kUTF16}) {
      // The reader sees no declaration in UTF-16, so it has to be told about the entities.
      const bool needs_telling = mode == XMLMode::kDeclared && encoding == kUTF16;
      EDescription copy;
      EXPECT_OK(Read(copy, Written(tree, mode, encoding), needs_telling ? XMLMode::kEntities : mode,
                     encoding));
      // Compared inside EXPECT_TRUE, so a failure does not print two outlines of 200 items.
      EXPECT_TRUE(Outline(copy) == Outline(tree));
    }
  }

  // Added after the loop, since the older Japanese encodings there have no such character. It
  // takes two UTF-16 units, which must come out as one character in UTF-8.
  root.SetAttrString(u"face", u"😀");
  const test::ScratchDirectory directory;
  directory.Write("tree.xml", Written(tree, XMLMode::kDeclared));
  // Reads the file with another parser, so an error shared by this reader and writer cannot hide.
  EXPECT_EQ(test::RunCommand("xmllint --xpath 'string(/root/@face)' " + directory.Path("tree.xml"))
                .output,
            "😀\n");
}

TEST(Description, ReadsNumbersInAttributes) {
  constexpr int32_t kDefault = 77;
  // Blanks between digits are skipped, so "12 34" is 1234. The hexadecimal getter ignores suffixes
  // and reads as far as the digits go: "17o" is octal 15 as an integer but 0x17 there, and the B
  // of "101B" is a digit.
  const std::tuple<const char16_t*, int32_t, double, uint32_t> kCases[] = {
      {u"  -12 ", -12, -12, EDescription::kNoHexValue},
      {u"12 34", 1234, 1234, 0x1234},
      {u"FFH", 255, 255, 0xFF},
      {u"17o", 15, 15, 0x17},
      {u"19O", kDefault, kDefault, 0x19},
      {u"101B", kDefault, kDefault, 0x101B},
      {u"1.8H", 1, 1.5, 1},
      {u"-.5.5", kDefault, -0.5, EDescription::kNoHexValue},
      {u"", kDefault, kDefault, EDescription::kNoHexValue}};
  EDescription node;
  // The attribute is missing here, so the default comes back. Once it exists but cannot be read,
  // GetAttrHex returns kNoHexValue instead, unlike the other two getters.
  EXPECT_EQ(node.GetAttrHex(u"n", 1), 1u);
  for (const auto& [text, integer, real, hex] : kCases) {
    node.SetAttrString(u"n", text);
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(node.GetAttrInteger(u"n", kDefault), integer);
    EXPECT_EQ(node.GetAttrReal(u"n", kDefault), real);
    EXPECT_EQ(node.GetAttrHex(u"n", kDefault), hex);
  }
}

TEST(Description, WritesLargeIntegersInHexadecimal) {
  // Larger values are written as eight hexadecimal digits with an H. A zero goes in front when the
  // first digit is a letter, so -32769, or FFFF7FFF, becomes "0FFFF7FFFH". Reading wraps it back
  // to the negative value.
  const std::pair<int32_t, const char16_t*> kCases[] = {{-1, u"-1"},
                                                        {32768, u"32768"},
                                                        {32769, u"00008001H"},
                                                        {-32769, u"0FFFF7FFFH"},
                                                        {INT32_MIN, u"80000000H"}};
  for (const auto& [value, text] : kCases) {
    EDescription node;
    node.SetAttrInteger(u"n", value);
    EXPECT_EQ(node.GetAttrString(u"n"), text);
    EXPECT_EQ(node.GetAttrInteger(u"n"), value);
    EXPECT_EQ(node.GetValueInteger(u"", u"n"), value);
  }
}

TEST(Description, MovesValuesBetweenAttributeAndElement) {
  EDescription tree;
  tree.SetValueString(u"a\\b", u"title", u"short");
  // Leads to the same node as "a\\b": extra separators are ignored and names match without regard
  // to case. The line break moves the value from an attribute to a child element, and the
  // attribute has to go, or two values would share the name.
  tree.SetValueString(u"\\A\\\\b\\", u"title", u"two\nlines");
  EXPECT_EQ(Outline(tree), u"a(b(title('two\nlines')))");
  EXPECT_EQ(tree.GetValueString(u"a\\b", u"title"), u"two\nlines");
  // A short value moves back to an attribute, and the element that held it is removed.
  tree.SetValueReal(u"a\\b", u"title", 2.5);
  EXPECT_EQ(Outline(tree), u"a(b(title=2.5;))");
  EXPECT_EQ(tree.GetValueReal(u"a\\b", u"title"), 2.5);
  EXPECT_EQ(tree.GetValueInteger(u"a\\c", u"title", 7), 7);

  tree.SetValueString(u"", u"a", u"\tcannot be text");
  // A leading tab would not survive as contents, so this value stays an attribute.
  EXPECT_EQ(tree.GetAttrString(u"a"), u"\tcannot be text");

  const std::vector<uint8_t> bytes(25, 0xFE);
  tree.SetValueBinary(u"", u"data", bytes.data(), bytes.size());
  EXPECT_NE(tree.GetElement(u"data"), nullptr);
  EStreamBuffer buffer;
  EXPECT_OK(tree.GetValueBinary(buffer, u"", u"data"));
  EXPECT_TRUE(std::ranges::equal(buffer.GetReadBuffer(), bytes));
}

TEST(Description, CopiesAndMerges) {
  const EDescription original = Parsed(R"(<a x="1" y="1"><b>old</b></a>)");
  EDescription tree = original;
  // The copied child must point to its new parent, not to the tree it was copied from.
  EXPECT_EQ(tree.GetElement(u"a")->GetParent(), &tree);
  // A matches a, so the two are merged: y is replaced, x is kept, the contents of b are replaced
  // and c is added.
  tree.Merge(Parsed(R"(<A y="2"><b>new</b><c/></A>)"));
  EXPECT_EQ(Outline(tree), u"a(x=1;y=2;b('new')c())");
  EXPECT_EQ(Outline(original), u"a(x=1;y=1;b('old'))");

  // The source lies inside the tree being assigned, so it must not be destroyed with the old
  // children before it has been copied.
  tree = *tree.FindPath(u"a\\b");
  EXPECT_EQ(Outline(tree), u"b('new')");
}

TEST(Description, FindsAndSortsChildren) {
  EDescription tree = Parsed(R"(<e/><x k="0"/><e k="2"/><e k="10"/>)");
  int next = 0;
  EXPECT_EQ(tree.FindElementWithAttribute(0, u"k", u"2", u"E", &next), tree.GetElementAt(2));
  // The index after the match, ready for the next search; -1 once a search finds nothing.
  EXPECT_EQ(next, 3);
  EXPECT_EQ(tree.GetElement(next, u"x", &next), nullptr);
  EXPECT_EQ(next, -1);

  EXPECT_EQ(tree.SortElements(u"e", u"k"), 4);
  // Only the e elements trade places, and x stays at index 1. The keys are ordered as text, which
  // puts "10" before "2", and the element without a key goes last.
  EXPECT_EQ(Outline(tree), u"e(k=10;)x(k=0;)e(k=2;)e()");
  // Detaching hands the element over to the insertion, and a negative index means the front.
  tree.InsertElement(-5, tree.DetachElementAt(1));
  EXPECT_EQ(tree.FindElement(0, u"x"), 0);
}

}  // namespace
}  // namespace pimora
