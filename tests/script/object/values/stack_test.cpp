/*
 * Checks how the script machine's stack finds names and positions across nested frames, keeps
 * temporaries apart from variables, and comes back after a save. The fixture builds one fixed
 * state: five elements at positions 0 to 4, spread over three nested namespaces. The tests search,
 * pop, clear or reload that state, so the numbers they expect follow from the order of pushes in
 * the constructor. The last test sends operators to the stack and to a table of globals and
 * expects an error from each.
 */
#include "base/io/memory_file.h"
#include "script/object/value_fixture.h"
#include "script/object/values/global.h"

namespace pimora::test {
namespace {

class StackTest : public ValueTest {
 protected:
  // main(outer) has called method(this), which is inside a try block.
  StackTest() {
    stack_.PushNamespace(InternedName(u"main"));
    Declare(u"outer", Int(1));
    stack_.PushObject(Int(99));
    // The flag must go on the caller's frame while it is still on top. Lookup from `method` then
    // ends above `main`, so positions 0 and 1 are out of reach.
    stack_.TopFrame().flags |= RTMNamespaceFrame::kCallBoundary;
    stack_.PushNamespace(InternedName(u"method"));
    Declare(u"this", Int(2));
    stack_.PushNamespace(InternedName(u""));
    stack_.TopFrame().flags |= RTMNamespaceFrame::kCatches;
    stack_.TopFrame().catch_address = 77;
    stack_.PushObject(Int(3));
    Declare(u"inner", Int(4));
  }

  void Declare(std::u16string_view name, ValuePtr value) {
    EXPECT_OK(stack_.AddVariable(InternedName(name), std::move(value)));
  }
  int32_t Find(std::u16string_view name) { return stack_.FindVariable(InternedName(name)); }

  RTMStack& stack_ = context_.GetStack();
};

TEST_F(StackTest, NamesAndPositionsStopAtTheCallBoundary) {
  EXPECT_EQ(Find(u"inner"), 4);
  EXPECT_EQ(Find(u"outer"), RTMStack::kNotFound);
  EXPECT_EQ(Show(stack_.FindThis()), "2");
  int32_t index = 0;
  ASSERT_OK(stack_.GetElementIndexByName(index, u"this"));
  EXPECT_EQ(index, 2);
  // A position counts from the start of the visible range, here 2, so 1 gives 2 + 1 = 3. A
  // negative one counts back from the end: -1 gives 5 - 1 = 4.
  ASSERT_OK(stack_.CheckElementIndex(index, 1));
  EXPECT_EQ(index, 3);
  ASSERT_OK(stack_.CheckElementIndex(index, -1));
  EXPECT_EQ(index, 4);

  ASSERT_OK(stack_.PopNamespace(context_));
  ASSERT_OK(stack_.PopNamespace(context_));
  EXPECT_EQ(Find(u"outer"), 0);
  EXPECT_EQ(stack_.FindThis(), nullptr);

  // A temporary that is buried under a new variable must not pick up the name that was there.
  stack_.PushObject(Int(0));
  Declare(u"later", Int(5));
  EXPECT_EQ(Find(u"this"), RTMStack::kNotFound);
}

TEST_F(StackTest, TemporariesAreKeptApartFromVariablesAndOuterFrames) {
  stack_.PushNamespace({});
  EXPECT_EQ(stack_.PopObject(), nullptr);
  Declare(u"variable", std::make_unique<Witness>("v", log_));
  stack_.PushObject(std::make_unique<Witness>("a", log_));
  // With a single temporary, the second operand would be the variable below it, so the swap is
  // refused.
  EXPECT_FALSE(stack_.SwapTop(0, 1));
  stack_.PushObject(std::make_unique<Witness>("b", log_));
  EXPECT_TRUE(stack_.SwapTop(0, 1));

  // The swap left `a` on top and clearing goes from the top down, hence `~a~b`. The variable `v`
  // lives until its namespace is popped.
  ASSERT_OK(stack_.ClearTemporaries(context_));
  EXPECT_EQ(log_, "~a~b");
  ASSERT_OK(stack_.PopNamespace(context_));
  EXPECT_EQ(Show(&stack_) + log_, "[1 99 2 3 4]~a~b~v");

  stack_.RemoveAll();
  EXPECT_EQ(Show(stack_.PopNamespace(context_)), "解放する名前空間が存在しません。");
  int32_t index = 0;
  EXPECT_EQ(Show(stack_.GetElementIndexByName(index, u"outer")),
            "スタックに名前空間が存在しません。");
}

TEST_F(StackTest, FramesSurviveASave) {
  EMemoryFile file;
  ASSERT_OK(stack_.Save(file, context_));
  stack_.RemoveAll();
  file.LargeSeek(0);
  ASSERT_OK(stack_.Load(file, context_));

  EXPECT_EQ(Dump(stack_),
            "要素数 = 5\r\n名前空間 : main\r\n\t[0] \"outer\" = Integer : 1\r\n"
            "\t[1] = Integer : 99\r\n名前空間 : method\r\n\t[2] \"this\" = Integer : 2\r\n"
            "名前空間 : \r\n\t[3] = Integer : 3\r\n\t[4] \"inner\" = Integer : 4\r\n");
  EXPECT_EQ(stack_.SearchRange(), 2U);
  EXPECT_EQ(stack_.SearchBase(), 2U);
  // Compared whole, so the call boundary flag that belongs to `main` must not turn up on this
  // frame.
  EXPECT_EQ(stack_.TopFrame().flags, RTMNamespaceFrame::kCatches);
  EXPECT_EQ(stack_.TopFrame().catch_address, 77U);
}

// The machine's tables may be indexed, but a script can neither assign, operate on nor compare
// them.
TEST_F(StackTest, MachineTablesRefuseOperators) {
  const auto text = [](ZAMError error) { return std::u16string_view(error.Text()); };
  RTMGlobal globals;
  for (RTMObject* table : {static_cast<RTMObject*>(&stack_), static_cast<RTMObject*>(&globals)}) {
    int32_t truth = 0;
    EXPECT_EQ(text(Assign(*table, Int(1))), u"定義されていない代入操作です。");
    EXPECT_EQ(text(Operate(*table, BinaryOperator::kAdd, Int(1))),
              u"定義されていない演算操作です。");
    EXPECT_EQ(text(table->UnaryOperate(context_, UnaryOperator::kNegate)),
              u"定義されていない単項演算子です。");
    EXPECT_EQ(text(table->Compare(context_, truth, Comparison::kEqual, *table)),
              u"定義されていない比較操作です。");
  }
}

}  // namespace
}  // namespace pimora::test
