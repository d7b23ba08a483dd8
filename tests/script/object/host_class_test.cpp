/*
 * Checks what a class written in C++ gets when scripts use it: converted arguments, numbered
 * methods, creation by name and reuse of released values. Label lists its methods in a MethodTable
 * chained to the one of RTMGlobal, and calls reach them by name through Call or by index through
 * CallMemberFunction. Type registration is shared state that lasts until the last Release, so each
 * Initialize in a test needs its own Release.
 */
#include "script/object/runtime/vendral_script.h"
#include "script/object/types/structure.h"
#include "value_fixture.h"

namespace pimora::test {
namespace {

using HostClassTest = ValueTest;

// Built on Global for the sake of having base-class methods to inherit.
class Label : public RTMGlobal {
  ZAM_CLASS(Label, RTMGlobal);

  static constexpr std::u16string_view kTypeName = u"Label";

  // The counts include the object itself: 2 to 5 lets Describe take one to four script arguments,
  // and 1 lets GetLength take none.
  explicit Label(MethodOrder order = MethodOrder::kBaseFirst)
      : methods_({Method<&Label::ScriptDescribe>(u"Describe", 2, 5),
                  Method<&Label::ScriptGetLength>(u"GetLength", 1)},
                 {.bad_index = u"bad Label index"}, RTMGlobal::Methods(), order) {}

  std::u16string_view GetTypeName() const override { return kTypeName; }
  const MethodTable* GetMethodTable() const override { return &methods_; }

 private:
  ZAMError ScriptDescribe(MethodCall& call, int32_t number, std::optional<double> scale,
                          std::u16string_view text, RTMArray* array) {
    // A missing scale arrives as an empty optional and is shown as -1, which keeps it apart from a
    // zero that was passed.
    return call.Return(List(Int(number), Real(scale.value_or(-1)), Text(text), Ref(array)));
  }
  ZAMError ScriptGetLength(MethodCall& call) const { return call.Return(u"own"); }

  MethodTable methods_;
};

TEST_F(HostClassTest, ArgumentsAreCountedConvertedAndDefaulted) {
  Label label;
  RTMArray array;
  RTMStructure structure;
  EXPECT_EQ(Call(label, u"Describe", Real(2.5)), "[2 -1 '' &_]");
  // The number keeps its low 32 bits, so 2^32 + 5 arrives as 5, and an integer is accepted where a
  // real is wanted.
  EXPECT_EQ(Call(label, u"Describe", Int((int64_t{1} << 32) + 5), Int(-3), Text(u"t"), Ref(&array)),
            "[5 -3 't' &[]]");
  // Null references count as defaults, and a structure passed for the array arrives as null
  // without an error.
  EXPECT_EQ(Call(label, u"Describe", Ref(), Ref(), Ref(), Ref(&structure)), "[0 -1 '' &_]");

  EXPECT_EQ(Call(label, u"Describe"), "関数の引数の数が一致しません。");
  EXPECT_EQ(Call(label, u"GetLength", Int(1)), "関数の引数の数が一致しません。");
  EXPECT_EQ(Call(label, u"Describe", Text(u"1"), Text(u"2")),
            "整数型引数に不正な型のオブジェクトが渡されました。");
  EXPECT_EQ(Call(label, u"Describe", Int(1), Text(u"2")),
            "実数型引数に不正な型のオブジェクトが渡されました。");
  EXPECT_EQ(Call(label, u"Describe", Int(1), Int(2), Int(3)),
            "文字列型引数に不正な型のオブジェクトが渡されました。");
}

// Indices start at 0, with two inherited and two own methods. Base first gives GetTagName 1,
// Describe 2 and GetLength 3; own first gives Describe 0, GetLength 1 and GetTagName 3. Index 4 is
// past the end either way, but its message depends on the order.
TEST_F(HostClassTest, InheritedMethodsAreNumberedBeforeOrAfterTheClassesOwn) {
  struct Case {
    MethodOrder order;
    int32_t own_index;
    int32_t inherited_index;
    const char* beyond_end;
  };
  for (const Case& test :
       {Case{MethodOrder::kBaseFirst, 3, 1, "bad Label index"},
        {MethodOrder::kOwnFirst, 1, 3, "定義されていない関数の呼び出しです。"}}) {
    Label label(test.order);
    label.AddVariable(u"x", Int(1));
    int32_t index = 0;
    ASSERT_OK(label.FindMemberFunction(context_, index, u"GetLength"));
    EXPECT_EQ(index, test.own_index);
    ASSERT_OK(label.FindMemberFunction(context_, index, u"GetTagName"));
    EXPECT_EQ(index, test.inherited_index);
    EXPECT_EQ(Call(label, u"GetLength") + Call(label, u"GetTagName", Int(0)), "'own''x'");

    ValueList none;
    EXPECT_EQ(Call(label, u"getlength"), "定義されていない関数の呼び出しです。");
    EXPECT_EQ(Show(label.CallMemberFunction(context_, -1, none)), "bad Label index");
    EXPECT_EQ(Show(label.CallMemberFunction(context_, 4, none)), test.beyond_end);
  }
}

TEST_F(HostClassTest, TypesAreCreatedByNameUntilTheLastStop) {
  const auto created = [&](std::u16string_view name) -> std::u16string_view {
    const ValuePtr object = context_.CreateObject(TypeCode::kObject, name);
    return object ? object->GetValueTypeName() : u"none";
  };
  // Two starts need two stops. The first Release leaves the types in place; the second removes
  // them and runs the AtRelease functions in reverse order of registration.
  EVendralScript::Initialize();
  EVendralScript::Initialize();
  RegisterHostClass<Label>();
  EVendralScript::AtRelease([&] { log_ += "first"; });
  EVendralScript::AtRelease([&] { log_ += "second "; });
  EVendralScript::Release();
  EXPECT_EQ(created(u"LABEL"), u"Label");
  EXPECT_EQ(created(u"UINT16"), u"uint16");

  EVendralScript::Release();
  EXPECT_EQ(created(u"Label"), u"none");
  EXPECT_EQ(log_, "second first");
}

TEST_F(HostClassTest, PooledValuesCarryNothingOver) {
  auto text = context_.NewString(u"used");
  text->SetCursor(2);
  text->SetSubstitute(Int(1));
  text->AttachInterface(std::make_unique<ObjectInterface>());
  auto reference = context_.NewReference(text.get(), {1, 2, 3});
  reference->SetVariable(true);

  // The text goes first so that the reference, still alive, can be seen to lose its referent
  // instead of dangling.
  context_.ReleaseValue(std::move(text));
  EXPECT_EQ(reference->Referent(), nullptr);
  context_.ReleaseValue(std::move(reference));

  text = context_.NewString();
  EXPECT_EQ(text->View(), u"");
  EXPECT_EQ(text->Cursor(), 0U);
  EXPECT_EQ(text->TakeSubstitute(), nullptr);
  EXPECT_EQ(text->AttachedInterface(), nullptr);
  reference = context_.NewReference();
  EXPECT_FALSE(reference->IsVariable());
  EXPECT_EQ(reference->Window(), ObjectWindow());
}

}  // namespace
}  // namespace pimora::test
