/*
 * Checks arrays and hashes of script values by driving them as a script would and comparing the
 * text they print as. Values made with Int, Text, List and Ref go in through Assign, Operate or
 * Call, and Show then renders the container, with _ for an empty element, & for a reference and ^
 * for one that owns its value. Call gives the shown result or, on failure, the error text, so both
 * outcomes compare as strings. The random hash tests keep a standard map beside the hash as a
 * model, and the packing tests look at cells and limits directly.
 */
#include <map>
#include <random>
#include <unordered_map>

#include "script/object/runtime/nesting.h"
#include "script/object/value_fixture.h"
#include "script/object/values/stack.h"

namespace pimora::test {
namespace {

using ArrayTest = ValueTest;
using HashTest = ValueTest;

constexpr char kBoundExceeded[] = "配列境界サイズを超えています。";

TEST_F(ArrayTest, ElementsAreMadeFromThePrototypeWithinTheBounds) {
  RTMArray grid;
  // Elements are made only when asked for. Reading [1][1] makes row 1 and its second cell, index 2
  // is outside the inner bound of 2 and gives null, and row 0 stays empty. The third row does not
  // even show, since the array has grown no further than index 1.
  grid.SetDimensions(std::vector<uint32_t>{3, 2}, Int(7));
  EXPECT_EQ(grid.GetDimensions(), (std::vector<uint32_t>{3, 2}));
  EXPECT_NE(grid.GetElement(1)->GetElement(1), nullptr);
  EXPECT_EQ(grid.GetElement(1)->GetElement(2), nullptr);
  EXPECT_EQ(Show(&grid), "[_ [_ 7]]");

  int32_t index = 0;
  for (const int32_t wild : {-1, INT32_MAX}) {
    EXPECT_EQ(Show(RTMArray().CheckElementIndex(index, wild)), "配列の境界を越えています。");
  }
}

TEST_F(ArrayTest, AssignmentKeepsElementTypesOnlyWithAPrototype) {
  const auto source = List(Int(300), nullptr, Text(u"12"));
  const auto bytes = List(Int(1, kUint8Mask), Int(2), nullptr, Int(4));
  // The prototype makes the array typed: 300 is cut to 8 bits (300 - 256 = 44), the text becomes
  // the number 12 in an element that was empty before, and the fourth element goes because the
  // source has three.
  bytes->SetElementPrototype(Int(0, kUint8Mask));
  const RTMReference first(bytes->GetElement(0));
  ASSERT_OK(Assign(*bytes, Ref(source.get())));
  EXPECT_EQ(Show(bytes.get()), "[44 _ 12]");
  // The first element was assigned in place and not replaced, so references to it taken before the
  // assignment still hold.
  EXPECT_EQ(first.Referent(), bytes->GetElement(0));
  EXPECT_TRUE(Assign(*bytes, List(List())).Failed());

  // Without a prototype the old 8-bit element does not count: it gives way to a copy of the source
  // element, and 300 stays whole.
  const auto untyped = List(Int(1, kUint8Mask));
  ASSERT_OK(Assign(*untyped, Ref(source.get())));
  EXPECT_EQ(Show(untyped.get()), "[300 _ '12']");
}

TEST_F(ArrayTest, AnArrayCanBeAssignedFromItselfOrFromInsideItself) {
  const auto array = List(List(Int(1), Int(2)), Int(3));
  ASSERT_OK(Assign(*array, Ref(array.get())));
  EXPECT_EQ(Show(array.get()), "[[1 2] 3]");
  // The source is an element of the target, so it must outlive the clearing of the array that
  // holds it. The Merge after it reads the array it is growing and must stop at the original two
  // elements.
  ASSERT_OK(Assign(*array, Ref(array->GetElement(0))));
  Call(*array, u"Merge", Ref(array.get()));
  EXPECT_EQ(Show(array.get()), "[1 2 1 2]");

  // Here the source is the second element, which the one-element result has no room for. It has to
  // be read out before the array is shortened.
  const auto tree = List(List(), List(List(Int(5))));
  tree->SetElementPrototype(List());
  ASSERT_OK(Assign(*tree, Ref(tree->GetElement(1))));
  EXPECT_EQ(Show(tree.get()), "[[5]]");
}

TEST_F(ArrayTest, Methods) {
  RTMArray array;
  RTMString variable(u"b");
  EXPECT_EQ(Call(array, u"Pop"), "&_");
  EXPECT_EQ(Call(array, u"Push", List()), "0");
  EXPECT_EQ(Call(array, u"Push", Ref(&variable)), "1");
  // Inserting past the end fills the gap with empty elements: with two elements, index 3 leaves an
  // empty one at 2. A negative index counts from the end, so -4 in a list of four is the front.
  Call(array, u"Insert", Int(3), Int(9));
  Call(array, u"Insert", Int(-4), Int(8));
  EXPECT_EQ(Show(&array), "[8 [] 'b' _ 9]");

  EXPECT_EQ(Call(array, u"Find", Text(u"b")), "2");
  EXPECT_EQ(Call(array, u"Find", Int(8), Int(1)), "-1");
  EXPECT_EQ(Call(array, u"IsEmpty", Int(3)), "-1");
  // The list has five elements, so index 5 is the first one outside. Unlike Insert, Swap does not
  // grow the list.
  EXPECT_EQ(Call(array, u"Swap", Int(0), Int(5)), "配列の境界を越えています。");
  Call(array, u"Swap", Int(0), Int(4));
  // Detach closes the gap it leaves: [9 [] 'b' _ 8] becomes [9 [] _ 8], and Pop then takes the 8.
  EXPECT_EQ(Call(array, u"Detach", Int(2)), "'b'");
  EXPECT_EQ(Call(array, u"Pop"), "8");
  EXPECT_EQ(Show(&array), "[9 [] _]");

  array.Elements().Push(std::make_unique<Witness>("a", log_));
  array.Elements().Push(std::make_unique<Witness>("b", log_));
  // The list is [9 [] _ a b]. Remove takes -1 as the front, not as the last element, so one
  // element from there is the 9. With no count it removes everything from index 1 on, front to
  // back, which is why the log reads ~a before ~b.
  Call(array, u"Remove", Int(-1), Int(1));
  Call(array, u"Remove", Int(1));
  EXPECT_EQ(Show(&array) + log_, "[[]]~a~b");
}

TEST_F(ArrayTest, EachWayOfGrowingTreatsTheBoundDifferently) {
  const auto array = List(Int(1), Int(2));
  array->SetBound(3);
  // With two elements and a bound of 3, Merge refuses a result that would just reach the bound,
  // while Push may fill the last place and fails only on the next. The add operator does not look
  // at the bound and makes a fourth element.
  EXPECT_EQ(Call(*array, u"Merge", List(Int(3))), kBoundExceeded);
  EXPECT_EQ(Call(*array, u"Insert", Int(3), Int(3)), kBoundExceeded);
  EXPECT_EQ(Call(*array, u"Push", Int(3)), "2");
  EXPECT_EQ(Call(*array, u"Push", Int(4)), kBoundExceeded);
  ASSERT_OK(Operate(*array, BinaryOperator::kAdd, Int(4)));
  EXPECT_EQ(Show(array.get()), "[1 2 3 4]");
}

TEST_F(ArrayTest, AnArrayOfReferencesDesignatesVariablesAndOwnsTemporaries) {
  RTMArray array;
  // With a Reference as prototype, a pushed reference stays bound to its variable, so the later
  // change to 5 shows through. The plain 2 has no other owner, so its element owns it.
  array.SetElementPrototype(Ref());
  RTMInteger variable(1);
  Call(array, u"Push", Ref(&variable));
  Call(array, u"Push", Int(2));
  variable.SetValue(5);
  EXPECT_EQ(Show(&array), "[&5 ^2]");
  // The copy only points at the 2 that the original array owns, so it shows & where the original
  // shows ^.
  EXPECT_EQ(Show(array.Duplicate().get()), "[&5 &2]");
  EXPECT_EQ(Call(array, u"Detach", Int(1)), "2");
}

TEST_F(ArrayTest, CopyingTooDeepANestIsAnError) {
  ValuePtr nest = List();
  // Each pass wraps the list so far in a new one, giving 50,000 levels. The copy must stop with an
  // error of its own before the recursion uses up the machine stack.
  for (int level = 0; level < 50'000; ++level) nest = List(std::move(nest));
  RTMArray copy;
  EXPECT_EQ(Assign(copy, Ref(nest.get())).Text(), std::u16string_view(NestingLevel::kTooDeep));
}

// Cells are found by index in chunks of growing size, and stay where they are as more are added.
TEST_F(ArrayTest, PackedCellsKeepTheirPlacesAcrossChunks) {
  RTMArray packed;
  packed.SetElementPrototype(Int(0));
  // Addresses are noted while the array grows and compared only after the last append, so a chunk
  // that moved at a later growth would show up.
  std::vector<const IntegerCell*> cells;
  for (int64_t value = 0; value < 5000; ++value) {
    ASSERT_TRUE(packed.TryAppendPacked({value * 3, kInt64Mask}));
    cells.push_back(packed.PackedCell(static_cast<size_t>(value)));
  }
  for (size_t index = 0; index < cells.size(); ++index) {
    ASSERT_EQ(packed.PackedCell(index), cells[index]) << index;
    ASSERT_EQ(cells[index]->value, static_cast<int64_t>(index) * 3) << index;
    // The way back, from a cell to its index, must agree with the way in for cells in every chunk.
    ASSERT_EQ(packed.IndexOfPacked(*cells[index]), index);
  }
  EXPECT_EQ(packed.PackedCell(cells.size()), nullptr);
  EXPECT_EQ(Show(packed.GetElement(4999)), "14997");
}

// The fast loop finds a cell by a comparison with the limit, so the limit must follow every cell
// appended, however it is, and every change of the bound, and fall to 0 whenever the cells go.
TEST_F(ArrayTest, ThePackedLimitCoversOnlyCellsThatTheFastLoopMayUse) {
  const auto packed_array = [](uint32_t bound, int count) {
    auto array = std::make_unique<RTMArray>();
    array->SetElementPrototype(Int(0));
    array->SetBound(bound);
    for (int value = 0; value < count; ++value) array->TryAppendPacked({value, kInt64Mask});
    return array;
  };
  EXPECT_EQ(packed_array(RTMArray::kUnbounded, 0)->PackedLimit(), 0U);
  EXPECT_EQ(packed_array(RTMArray::kUnbounded, 1)->PackedLimit(), 1U);
  EXPECT_EQ(packed_array(RTMArray::kUnbounded, 40)->PackedLimit(), 40U);
  EXPECT_EQ(packed_array(10, 10)->PackedLimit(), 10U);

  auto narrowed = packed_array(RTMArray::kUnbounded, 40);
  // The limit is the smaller of the cell count and the bound: 40 cells under a bound of 25 give
  // 25, and narrowing through SetDimensions gives 20.
  narrowed->SetBound(25);
  EXPECT_EQ(narrowed->PackedLimit(), 25U);
  const uint32_t bounds[] = {20};
  narrowed->SetDimensions(bounds, Int(0));
  EXPECT_EQ(narrowed->PackedLimit(), 20U);

  auto grown = packed_array(RTMArray::kUnbounded, 40);
  ASSERT_TRUE(grown->TryAppendPackedInPlace({40, kInt64Mask}));
  EXPECT_EQ(grown->PackedLimit(), 41U);

  auto unpacked = packed_array(RTMArray::kUnbounded, 40);
  // The call is made for its effect alone: asking for the list of elements turns the packed cells
  // into ordinary values.
  unpacked->Elements();
  EXPECT_EQ(unpacked->PackedLimit(), 0U);

  auto released = packed_array(RTMArray::kUnbounded, 40);
  released->ReleaseContents(context_);
  EXPECT_EQ(released->PackedLimit(), 0U);
}

// Classes built on the Array index in their own ways, so only an Array of that very class packs,
// and the fast loop may tell one by its type code.
TEST_F(ArrayTest, OnlyAnArrayOfThatVeryClassPacks) {
  RTMStack stack;
  stack.SetElementPrototype(Int(0));
  EXPECT_FALSE(stack.TryAppendPacked({1, kInt64Mask}));
  EXPECT_EQ(stack.PackedLimit(), 0U);
}

// Tags of up to five units, with the lowest and the highest unit among them.
TEST_F(HashTest, PositionsStaySortedHoweverEntriesComeAndGo) {
  RTMHash hash;
  // A std::map orders these strings by the value of their units, which is the order the hash must
  // keep its positions in.
  std::map<std::u16string, int32_t> model;
  std::mt19937 random(1);
  // The length is given because the literal contains U+0000, where a view built from the pointer
  // alone would end.
  constexpr std::u16string_view kUnits(u"aBあＺ\0\uFFFF", 6);
  for (int32_t step = 0; step < 4000; ++step) {
    std::u16string tag;
    for (auto length = random() % 6; length > 0; --length) tag += kUnits[random() % kUnits.size()];
    if (random() % 5 == 0) {
      // The tag may well not be there, so releasing an absent tag must leave the hash as it was.
      hash.ReleaseByTag(context_, tag);
      model.erase(tag);
    } else {
      hash.SetInteger(tag, model[tag] = step);
    }
    if (random() % 20 != 0) continue;

    ASSERT_EQ(hash.GetLength(), std::ssize(model));
    int32_t position = 0;
    for (const auto& [known_tag, value] : model) {
      ASSERT_TRUE(hash.EntryAt(position++)->Tag() == known_tag);
      ASSERT_EQ(hash.GetInteger(known_tag, -1), value);
    }
  }
}

// A tag of up to four units is told from the others of its size by its hash alone, so each must
// have a hash of its own: every tag of one unit, every second unit after a few first ones, and
// random tags of three and four units, surrogates, U+0000 and U+FFFF among them, each keep their
// own value, and tags that were never stored are not found.
TEST_F(HashTest, EveryShortTagIsAnEntryOfItsOwn) {
  // The counter is a char32_t because a 16-bit one would wrap to 0 after 0xFFFF and never reach
  // this limit.
  constexpr char32_t kAllUnits = 0x10000;
  constexpr int kRandomTags = 100'000;
  constexpr char16_t kFirstUnits[] = {0, u'a', 0xD800, 0xDFFF, 0xFFFF};
  RTMHash hash;
  std::unordered_map<std::u16string, int32_t> model;
  const auto add = [&](const std::u16string& tag) {
    const auto value = static_cast<int32_t>(model.size());
    // A tag met again changes neither side. The value is the number of tags stored before it, so
    // no two tags share a value and a mix-up between them shows.
    if (model.try_emplace(tag, value).second) hash.SetInteger(tag, value);
  };
  for (char32_t unit = 0; unit < kAllUnits; ++unit) add(std::u16string(1, char16_t(unit)));
  for (const char16_t first : kFirstUnits) {
    for (char32_t unit = 0; unit < kAllUnits; ++unit) add({first, char16_t(unit)});
  }
  std::mt19937 random(3);
  const auto random_tag = [&] {
    std::u16string tag(3 + random() % 2, u'\0');
    for (char16_t& unit : tag) unit = static_cast<char16_t>(random());
    return tag;
  };
  for (int count = 0; count < kRandomTags; ++count) add(random_tag());

  ASSERT_EQ(hash.GetLength(), std::ssize(model));
  for (const auto& [tag, value] : model) ASSERT_EQ(hash.GetInteger(tag, -1), value);
  for (int count = 0; count < kRandomTags; ++count) {
    // The generator runs on from the stored tags, so these are mostly new ones. Those that happen
    // to be stored are skipped.
    const std::u16string tag = random_tag();
    if (!model.contains(tag)) {
      ASSERT_EQ(hash.FindTag(tag), nullptr);
    }
  }
}

TEST_F(HashTest, ReadingATagMakesAnEntryThatOnlyPositionsSee) {
  RTMHash hash;
  hash.SetInteger(u"c", 1);
  // Element asks for a tag that is not there, which leaves an empty entry at position 0 and moves
  // c to 1. By tag, a counts as absent: IsEmpty is true, FindTagIndex gives -1 and Remove does
  // nothing. By position it is an entry with a name. A copy leaves it out.
  Element(hash, u"a");
  EXPECT_EQ(Call(hash, u"IsEmpty", Text(u"a")), "-1");
  EXPECT_EQ(Call(hash, u"IsEmpty", Int(0)), "0");
  EXPECT_EQ(Call(hash, u"FindTagIndex", Text(u"a")), "-1");
  EXPECT_EQ(Call(hash, u"FindTagIndex", Text(u"c")), "1");
  EXPECT_EQ(Call(hash, u"OrderIndex", Text(u"b")), "1");
  EXPECT_EQ(Call(hash, u"GetTagName", Int(0)) + Call(hash, u"GetTagName", Int(-1)), "'a'''");
  Call(hash, u"Remove", Text(u"a"));
  EXPECT_EQ(Show(&hash), "{a=_ c=1}");
  EXPECT_EQ(Show(hash.Duplicate().get()), "{c=1}");

  // The default fills only entries made after it is set, so b gets 0.5 and the older a stays
  // empty.
  Call(hash, u"SetDefaultElement", Real(0.5));
  Element(hash, u"b");
  EXPECT_EQ(Show(&hash), "{a=_ b=0.5 c=1}");
}

TEST_F(HashTest, AssignmentAndMerging) {
  RTMHash source;
  source.SetInteger(u"b", 300);
  source.SetInteger(u"d", 300);

  RTMHash typed;
  typed.SetElementPrototype(Int(0, kUint8Mask));
  // All three entries start as Strings. After the assignment a is gone, b is still a String, and d
  // follows the 8-bit prototype, where 300 becomes 44.
  for (const auto* tag : {u"a", u"b", u"d"}) typed.SetString(tag, u"");
  ASSERT_OK(Assign(typed, Ref(&source)));
  EXPECT_EQ(Show(&typed), "{b='300' d=44}");

  RTMHash plain;
  plain.SetInteger(u"b", 1);
  plain.FindOrAddEntry(u"c").SetValue(typed.Duplicate());
  // Adding a hash overwrites the tags they share and keeps the others, so c stays. Adding or
  // assigning the hash to itself must change nothing.
  ASSERT_OK(Operate(plain, BinaryOperator::kAdd, Ref(&source)));
  ASSERT_OK(Operate(plain, BinaryOperator::kAdd, Ref(&plain)));
  ASSERT_OK(Assign(plain, Ref(&plain)));
  EXPECT_EQ(Show(&plain), "{b=300 c={b='300' d=44} d=300}");
  // The source is an entry of the hash being overwritten, so its contents must survive the removal
  // of c.
  ASSERT_OK(Assign(plain, Element(plain, u"c")));
  EXPECT_EQ(Show(&plain), "{b='300' d=44}");
}

TEST_F(HashTest, ValuesAreReleasedInTagOrder) {
  RTMHash hash;
  // z goes in first, so a log of ~a~z can come only from tag order, not from the order of
  // insertion.
  hash.FindOrAddEntry(u"z").SetValue(std::make_unique<Witness>("z", log_));
  hash.FindOrAddEntry(u"a").SetValue(std::make_unique<Witness>("a", log_));
  Call(hash, u"RemoveAll");
  EXPECT_EQ(Show(&hash) + log_, "{}~a~z");
}

TEST_F(HashTest, TypedAccessorsConvert) {
  RTMHash hash;
  // The text is read as a hexadecimal number with a fraction: 1 + 8/16 = 1.5.
  hash.SetString(u"text", u"1.8H");
  hash.SetReal(u"real", 2.5);
  hash.FindOrAddEntry(u"byte").SetValue(Int(0, kUint8Mask));
  // The entry keeps its 8-bit Integer and only takes a new value, so -1 is stored as 255.
  hash.SetInteger(u"byte", -1);
  EXPECT_EQ(hash.GetReal(u"text"), 1.5);
  EXPECT_EQ(hash.GetInteger(u"real"), 2);
  EXPECT_EQ(hash.GetString(u"byte"), u"255");
  EXPECT_EQ(hash.GetString(u"absent", u"default"), u"default");
}

}  // namespace
}  // namespace pimora::test
