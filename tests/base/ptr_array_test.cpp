/*
 * Checks the pointer arrays: how they grow, how they treat indexes outside their range, and how
 * the owning and tagged kinds delete, copy and order their elements. The plain array only points
 * to the locals used here, while the owning ones take their elements as unique_ptr.
 */
#include "base/ptr_array.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "support/printers.h"

namespace pimora {
namespace {

using Pointers = std::vector<int*>;

Pointers Items(const EPtrArray<int>& array) { return {array.begin(), array.end()}; }

struct Mortal {
  explicit Mortal(std::function<void()> action) : last_words(std::move(action)) {}
  ~Mortal() { last_words(); }

  std::function<void()> last_words;
};

TEST(PtrArray, GrowsInSteps) {
  EPtrArray<int> stepped;
  stepped.SetSize(8, 4);
  EXPECT_EQ(stepped.GetCapacity(), 12);
  // A limit below the 8 elements held changes nothing, while 9 trims the capacity.
  stepped.SetLimit(7);
  EXPECT_EQ(stepped.GetCapacity(), 12);
  stepped.SetLimit(9);
  EXPECT_EQ(stepped.GetCapacity(), 9);
  EXPECT_TRUE(stepped.IsKindOf("EPtrArray"));
}

TEST(PtrArray, ForgivesIndexesOutsideTheArray) {
  int a = 0;
  int b = 0;
  EPtrArray<int> array;
  EXPECT_EQ(array.Pop(), nullptr);
  array.Add(&a);
  array.InsertAt(3, &b);
  array.Swap(0, 4);
  array.RemoveAt(-1);
  EXPECT_EQ(Items(array), (Pointers{&a, nullptr, nullptr, &b}));
  EXPECT_EQ(array.GetAt(-1), nullptr);
  // Peek counts from the end, so 3 reaches the first of four elements.
  EXPECT_EQ(array.Peek(3), &a);
  EXPECT_EQ(array.Peek(4), nullptr);

  // The array is inserted into itself, and the count of 100 is cut to the two elements from index
  // 2 on, null and &b.
  array.InsertArray(1, array, 2, 100);
  EXPECT_EQ(Items(array), (Pointers{&a, nullptr, &b, nullptr, nullptr, &b}));
  EXPECT_EQ(array.Find(&b, 3), 5);
  array.RemoveAt(1, 100);
  EXPECT_EQ(Items(array), Pointers{&a});

  // Indexes near the top of the range would overflow the size arithmetic.
  EXPECT_FALSE(array.SetAtGrow(INT_MAX, &b));
  array.InsertAt(INT_MAX, &b);
  EXPECT_FALSE(array.SetSize(1 << 30));
  EXPECT_EQ(Items(array), Pointers{&a});

  EOwningPtrArray<int> owning;
  owning.ReplaceAt(INT_MAX, std::make_unique<int>(1));
  EXPECT_EQ(owning.GetAtOrCreate(INT_MAX), nullptr);
  EXPECT_EQ(owning.GetCount(), 0);
}

TEST(PtrArray, DeletesEachElementOnceWhenDestructorsDeleteOthers) {
  std::string deaths;
  {
    EOwningPtrArray<Mortal> array;
    for (const char name : {'a', 'b', 'c', 'd', 'e', 'f'}) {
      array.Add(std::make_unique<Mortal>([&, name] {
        deaths += name;
        if (name == 'f') array.DeleteAt(0);
      }));
    }
    // Ranges are deleted from the back, so c goes before b. The destructor then starts with f,
    // whose action deletes a at index 0, and goes on with e and d.
    array.DeleteAt(1, 2);
  }
  EXPECT_EQ(deaths, "cbfaed");
}

TEST(PtrArray, AssignCopiesDeeply) {
  EOwningPtrArray<EWideString> source;
  *source.GetAtOrCreate(1) = u"one";
  EOwningPtrArray<EWideString> copy;
  *copy.GetAtOrCreate(0) = u"old";
  *copy.GetAtOrCreate(4) = u"surplus";
  copy.Assign(source);
  source.DeleteAll();
  ASSERT_EQ(copy.GetCount(), 2);
  EXPECT_EQ(*copy[0], u"");
  EXPECT_EQ(*copy[1], u"one");
}

TEST(PtrArray, KeepsTagsSorted) {
  ETaggedArray<int> table;
  EXPECT_EQ(table.SetByTag(u"b", std::make_unique<int>(1)), 0);
  EXPECT_EQ(table.SetByTag(u"B", std::make_unique<int>(2)), 0);
  EXPECT_EQ(table.SetByTag(u"b", std::make_unique<int>(3)), 1);
  EXPECT_EQ(table.GetCount(), 2);
  // Inserting puts the new entry before its equals, where FindTag meets it first, whereas SetByTag
  // replaced the value in place.
  EXPECT_EQ(table.InsertByTag(u"b", std::make_unique<int>(4)), 1);
  EXPECT_EQ(*table.FindTag(u"b"), 4);
  EXPECT_EQ(*table[2]->GetValue(), 3);
  EXPECT_EQ(table.FindTag(u"a"), nullptr);
  EXPECT_EQ(table.SearchTag(u"c"), 3);
}

}  // namespace
}  // namespace pimora
