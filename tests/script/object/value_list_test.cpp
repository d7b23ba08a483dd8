// A short list keeps its slots inside itself and a longer one in a block of its own: every
// operation must keep the values and their order wherever they lie, and across the change.
#include "script/object/value_list.h"

#include <gtest/gtest.h>

#include <string>

#include "script/object/value_fixture.h"

namespace pimora::test {
namespace {

constexpr size_t kShort = ValueList::kInlineSlots;
constexpr size_t kLong = 2 * ValueList::kInlineSlots + 1;

// The Integers 0 to count - 1.
void Fill(ValueList& list, size_t count) {
  for (size_t index = 0; index < count; ++index) list.Push(Int(static_cast<int64_t>(index)));
}

// The Integers in order, "-" for an empty slot.
std::string Describe(const ValueList& list) {
  std::string text;
  for (RTMObject* value : list) {
    if (!text.empty()) text += ' ';
    text += value ? std::to_string(As<RTMInteger>(value)->Value()) : "-";
  }
  return text;
}

std::string Numbers(size_t from, size_t to) {
  std::string text;
  for (size_t number = from; number < to; ++number) {
    if (!text.empty()) text += ' ';
    text += std::to_string(number);
  }
  return text;
}

TEST(ValueListTest, MovesAndSwapsKeepTheValuesOfShortAndLongLists) {
  const size_t sizes[] = {0, 1, kShort, kShort + 1, kLong};
  for (const size_t first_size : sizes) {
    for (const size_t second_size : sizes) {
      SCOPED_TRACE(std::to_string(first_size) + " with " + std::to_string(second_size));
      ValueList first;
      ValueList second;
      Fill(first, first_size);
      Fill(second, second_size);
      second.Push(Int(100));

      const std::string second_values = (second_size ? Numbers(0, second_size) + " " : "") + "100";

      first.SwapContents(second);
      EXPECT_EQ(Describe(first), second_values);
      EXPECT_EQ(Describe(second), Numbers(0, first_size));
      ValueList moved(std::move(first));
      EXPECT_TRUE(first.empty());
      EXPECT_EQ(Describe(moved), second_values);
      // Both go on working where they now lie.
      moved.Push(Int(7));
      first.Push(Int(8));
      EXPECT_EQ(moved.back(), moved[moved.size() - 1]);
      EXPECT_EQ(Describe(first), "8");
    }
  }
}

TEST(ValueListTest, GrowingAndShrinkingAcrossTheInlineSlotsKeepsTheOrder) {
  ValueList list;
  Fill(list, kShort);
  list.Insert(1, Int(50));  // Outgrows the inline slots.
  EXPECT_EQ(Describe(list), "0 50 1 2");
  EXPECT_EQ(As<RTMInteger>(list.Remove(0).get())->Value(), 0);
  EXPECT_EQ(Describe(list), "50 1 2");

  list.Set(kLong, Int(9));
  EXPECT_EQ(Describe(list), "50 1 2 - - - - 9");
  ValueList extracted = list.Extract(1, kLong);
  EXPECT_EQ(Describe(list), "50");
  EXPECT_EQ(Describe(extracted), "1 2 - - - - 9");

  extracted.Resize(kShort - 1);
  EXPECT_EQ(Describe(extracted), "1 2");
  extracted.Resize(kShort + 1);
  EXPECT_EQ(Describe(extracted), "1 2 - -");
  EXPECT_EQ(Describe(extracted.Extract(0, 1)), "1");
  EXPECT_EQ(Describe(extracted), "2 - -");
}

// An Array assigned or filled one index past its end at a time grows its block by doubling, so
// that filling it stays linear: the block moves a few times, not once for each index.
TEST(ValueListTest, SettingPastTheEndMovesTheBlockFewTimes) {
  constexpr size_t kCount = 1024;
  ValueList list;
  size_t moves = 0;
  for (size_t index = 0; index < kCount; ++index) {
    RTMObject* const* before = list.begin();
    list.Set(index, Int(static_cast<int64_t>(index)));
    if (list.begin() != before) ++moves;
  }
  EXPECT_EQ(Describe(list), Numbers(0, kCount));
  EXPECT_LE(moves, 16u);
}

// Values are released first to last, wherever the list keeps them, and none is left behind.
TEST(ValueListTest, ReleasingEndsEveryValueInOrder) {
  std::string log;
  TableContext context;
  ValueList list;
  for (size_t count = 0; count < kLong; ++count) {
    list.Push(std::make_unique<Witness>(std::to_string(count), log));
  }
  list.ReleaseAll(context);
  EXPECT_EQ(log, "~0~1~2~3~4~5~6");
  EXPECT_TRUE(list.empty());
}

// Ends like a Witness, and first does something to the list that is being released.
class Meddler : public RTMGlobal {
 public:
  Meddler(std::string name, std::string& log, ValueList& list, size_t pushed)
      : name_(std::move(name)), log_(log), list_(list), pushed_(pushed) {}
  void ReleaseContents(RTMValueContext& context) override {
    log_ += "~" + name_;
    if (pushed_ == 0) list_.Clear();
    for (size_t count = 0; count < pushed_; ++count) {
      list_.Push(std::make_unique<Witness>(name_ + std::to_string(count), log_));
    }
    RTMGlobal::ReleaseContents(context);
  }

 private:
  std::string name_;
  std::string& log_;
  ValueList& list_;
  size_t pushed_;
};

// What a destructor pushes is released in turn, even where it moves the slots out of the list
// itself; what it clears ends without being released.
TEST(ValueListTest, ADestructorMayPushIntoOrClearTheListBeingReleased) {
  std::string log;
  TableContext context;
  ValueList list;
  list.Push(std::make_unique<Meddler>("a", log, list, kShort));
  list.Push(std::make_unique<Witness>("b", log));
  list.ReleaseAll(context);
  EXPECT_EQ(log, "~a~b~a0~a1~a2");
  EXPECT_TRUE(list.empty());

  log.clear();
  list.Push(std::make_unique<Witness>("c", log));
  list.Push(std::make_unique<Meddler>("d", log, list, 0));
  Fill(list, kShort);
  list.ReleaseAll(context);
  EXPECT_EQ(log, "~c~d");
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace pimora::test
