/*
 * Assembles small byte code programs, runs them in the fixture's machine and compares what they
 * print, with values separated by spaces and an uncaught error's text after a "!". Functions,
 * classes and globals have to be in place before the image is loaded, because names are bound
 * then. Some tests also set `host`, which byte code reaches by calling Host, to look at the
 * machine or to enter it again during a run. The exception tests follow a failure or a thrown
 * value from where it starts to the @CATCH block behind the label given to Try.
 */
#include "script/object/types/structure.h"
#include "script/vm/machine_fixture.h"

namespace pimora {
namespace {

using enum BinaryOperator;
using CallTest = MachineFixture;
using ExceptionTest = MachineFixture;

// The prototype's value is what the member of a new object starts with, so a printed number tells
// which class's part was reached.
RTMTypeDescriptor IntegerMember(int64_t value) { return {0, std::make_unique<RTMInteger>(value)}; }

TEST_F(CallTest, RecursionByNameAndByAddress) {
  code.Function(u"fib", {{kInteger, u"n"}});
  code.Load(u"n").Int(2).Op(opCompare, Comparison::kLess).JumpIf(kJumpIfFalse, 1);
  code.Load(u"n").Return().Label(1).Load(u"n").Int(1).Op(opOperate, kSubtract).Call(u"fib", 1);
  code.Load(u"n")
      .Int(2)
      .Op(opOperate, kSubtract)
      .Op(opExCall, 1, 0, 0, 0, 0, RTMCallTarget::kAddress);
  // The word is the address to call. It is 0 because fib is the first function assembled; another
  // one in front would break this call.
  code.Words({0}).Op(opOperate, kAdd).Op(opExReturn, 1);
  ASSERT_OK(Load());

  ValueList arguments;
  arguments.Push(context.NewInteger(15));
  ASSERT_OK(context.CallFunction(AddressOf(u"fib"), arguments));
  EXPECT_EQ(As<RTMInteger>(context.GetResult())->Value(), 610);
  EXPECT_TRUE(context.GetStack().Elements().empty());
  EXPECT_EQ(context.GetState(), RunState::kStopped);
}

TEST_F(CallTest, ParametersNarrowConvertAndAlias) {
  code.Function(u"f", {{kInt8, u"a"}, {kReal, u"b"}, {kReference, u"c"}, {kString, u"missing"}});
  code.Load(u"a")
      .Load(u"b")
      .Load(u"missing")
      .Op(opExOperate2, RTMSpecialOperation::kSizeOf)
      .Print(3);
  code.Load(u"a").Int(0).Assign().Load(u"c").Int(1).Op(opStore, kAdd).Free().End();
  code.Function(u"main").New({kInteger, u"x"}).Load(u"x").Int(200).Assign();
  // The arguments are 200, 3 and x itself. Int8 keeps the low seven bits of 200, which is 72, and
  // the absent String has size 0. Storing 0 in a leaves x alone, since a is a copy, while adding 1
  // through the reference c makes x 201.
  code.Load(u"x").Int(3).Load(u"x").Call(u"f", 3).Free().Load(u"x").Print().End();
  EXPECT_EQ(RunMain(), "72 3 0 201");
}

TEST_F(CallTest, OnlyThePlainReturnCopiesALocal) {
  code.Function(u"copies").New({kInteger, u"x"}).Try(1).Load(u"x").Return().Label(1);
  // This hands back the variable itself, which dies with the frame, so the caller prints
  // "nothing"; a plain Return yields a copy, 0.
  code.Function(u"refers").New({kInteger, u"x"}).Load(u"x").Op(opExReturn, 1);
  code.Function(u"main").Call(u"copies").Call(u"refers").Print(2).End();
  EXPECT_EQ(RunMain(), "0 nothing");
}

TEST_F(CallTest, TailCallsRunInConstantSpace) {
  host = [](RTMContext& machine, MethodCall& call) {
    return call.Return(machine.GetStack().FrameCount());
  };
  code.Function(u"down", {{kInteger, u"n"}})
      .Load(u"n")
      .JumpIf(kJumpIfTrue, 1)
      .Call(u"Host")
      .Return();
  // Without a Free, the lowered n stays on the stack and becomes the argument of the next call.
  // From 100 down to 0 that makes 101 runs of down, yet Host counts two frames, main's and the
  // current one's.
  code.Label(1).Load(u"n").Int(1).Op(opStore, kSubtract);
  code.Call(u"down", 1).Return(RTMReturnMode::kTailCall);
  // Entered from the host, there is nowhere for the callee to return to.
  code.Function(u"main").Int(100).Call(u"down", 1).Print();
  code.Text(u"never").Call(u"Print", 1).Return(RTMReturnMode::kTailCall);
  EXPECT_EQ(RunMain(), "2");
  EXPECT_EQ(As<RTMInteger>(context.GetResult())->Value(), 0);
}

TEST_F(CallTest, DynamicStructuresHaveConstructorsAndMethods) {
  code.Function(u"Counter::Counter", {kThisParameter})
      .New({kInteger, u"n"}, RTMStorage::kThis)
      .End();
  code.Function(u"Counter::Step", {kThisParameter});
  code.Load(u"n", RTMStorage::kThis).Int(1).Op(opStore, kAdd).Free().End();
  code.Function(u"Counter::Twice", {kThisParameter});
  code.Call(u"Step", 0, RTMCallKind::kAutomatic).Call(u"Step", 0, RTMCallKind::kAutomatic);
  code.Load(u"n", RTMStorage::kThis).Call(u"Print", 1, RTMCallKind::kAutomatic).Free().End();
  code.Function(u"main").New({kNamedObject, u"local", u"Counter"});
  code.Load(u"local").Call(u"Twice", 1, RTMCallKind::kMember).Free();
  // The global gets its own n from the constructor too. If the two objects shared one, this call
  // would print 4 instead of 2.
  code.Global(u"shared").Call(u"Twice", 1, RTMCallKind::kMember).Free().End();
  image.GetGlobals().prototypes.AddVariable(u"shared", std::make_unique<RTMStructure>(u"Counter"));
  EXPECT_EQ(RunMain(), "2 2");
}

TEST_F(CallTest, VirtualCallsKeepTheirWindowThroughReferences) {
  RTMClassInfo& first = AddClass(u"A");
  first.AddMemberVariable(u"a", IntegerMember(1));
  RTMClassInfo& second = AddClass(u"B");
  second.AddMemberVariable(u"b", IntegerMember(2));
  AddMethod(second, u"Show");
  AddClass(u"D", 0, {&first, &second});

  code.Function(u"show", {{kReference, u"part"}}).Load(u"part").At(0).Print().End();
  code.Function(u"B::Show", {kThisParameter}).Load(u"this").Call(u"show", 1);
  code.Load(u"this").Op(opExReturn, 1);
  code.Function(u"main").New({kClassObject, u"d", u"D"}).New({kReference, u"r"});
  // The words are the argument count, which includes the object, then a word that is 1 in these
  // tests where Instance made the object, and last the function's index. Show returns `this` as
  // the B part, so At(0) gives b, which is 2, and not a, which is 1.
  code.Load(u"d").Op(opCallMember).Words({1, 0, 0}).At(0).Print();
  code.Load(u"r").Load(u"d").Bind();
  code.Load(u"r").Load(u"r").Op(opExOperate2, RTMSpecialOperation::kWindow).Words({1, 1, 0}).Bind();
  code.Load(u"r").At(0).Print();
  // r already stands at the B part here, and the cast still reaches A beside it; a cast to a class
  // that the object lacks gives "nothing".
  code.Load(u"r").Op(opExOperate2, RTMSpecialOperation::kCast).Constant(u"A").At(0).Print();
  code.Load(u"r").Op(opExOperate2, RTMSpecialOperation::kCast).Constant(u"Other").Print().End();
  EXPECT_EQ(RunMain(), "2 2 2 1 nothing");
}

TEST_F(CallTest, DestructorsNestAndATemporaryOutlivesItsCall) {
  RTMClassInfo& inner = AddClass(u"Inner");
  AddMethod(inner, u"~Inner");
  RTMClassInfo& outer = AddClass(u"Outer");
  outer.AddMemberVariable(u"n", IntegerMember(7));
  AddMethod(outer, u"Get");
  AddMethod(outer, u"~Outer");

  code.Function(u"Inner::~Inner", {kThisParameter}).Text(u"~Inner").Print().End();
  code.Function(u"Outer::Get", {kThisParameter}).Load(u"n", RTMStorage::kThis).Print().End();
  code.Function(u"Outer::~Outer", {kThisParameter});
  // The inner block ends before the text is printed, so a destructor runs inside a destructor and
  // "~Inner" comes first. The temporary must live until Get has read n, and is gone before "done".
  code.Enter(u"").New({kClassObject, u"x", u"Inner"}).Op(opLeave).Text(u"~Outer").Print().End();
  code.Function(u"main").Instance(u"Outer").Op(opCallMember).Words({1, 1, 0});
  code.Text(u"done").Print().End();
  EXPECT_EQ(RunMain(), "7 ~Inner ~Outer done");
}

TEST_F(CallTest, NativeMethodsAreBoundByNameAndReachAHeldBase) {
  RTMClassInfo& string = AddClass(u"String", kClassNative);
  AddMethod(string, u"Left", kFunctionNative);
  AddMethod(string, u"GetLength", kFunctionNative);
  AddClass(u"Label", 0, {&string});

  code.Function(u"main").Text(u"abc").Int(2).Op(opCallNativeMember).Words({2, 0, 0}).Print();
  code.New({kClassObject, u"label", u"Label"}).Load(u"label").At(0).Text(u"four").Assign();
  code.Load(u"label").Op(opCallNativeMember).Words({1, 0, 1}).Print();
  code.Instance(u"Label").Op(opCallMember).Words({1, 1, 1}).Print();
  code.Int(1).Op(opCallNativeMember).Words({1, 0, 1});
  EXPECT_EQ(RunMain(), "ab 4 0!メンバ関数の呼び出しに派生クラス情報が見つかりません。");

  // Load is what binds native methods, so the entry is overwritten after it and main is called
  // again without it. Left is main's first call, hence no output before the error.
  string.GetFunction(0)->entry = {.kind = FunctionKind::kNative, .target = 0};
  EXPECT_EQ(TakeOutput(context.CallFunction(AddressOf(u"main"), {})),
            "!不正なネイティブコールです。");
  AddMethod(string, u"Fly", kFunctionNative);
  EXPECT_EQ(TakeOutput(Load()), "!Fly 関数が見つかりませんでした。");
}

TEST_F(CallTest, TheHostCanCallBackInTheMiddleOfAnExpression) {
  host = [this](RTMContext& machine, MethodCall& call) {
    // The 100 that main has pushed must survive this nested run: double(21) gives 42 through sum,
    // and the sum printed is 142.
    RETURN_IF_ERROR(machine.CallFunction(AddressOf(u"double"), call.Arguments()));
    EXPECT_EQ(call.Count(), 1U);
    return call.Return(machine.GetResult()->Duplicate());
  };
  code.Function(u"sum", {{kInteger, u"a"}, {kInteger, u"b"}});
  code.Load(u"a").Load(u"b").Op(opOperate, kAdd).Return();
  code.Function(u"double", {{kInteger, u"n"}}).Load(u"n").Load(u"n");
  code.Call(u"sum", 2).Return(RTMReturnMode::kTailCall);
  code.Function(u"main").Int(100).Int(21).Call(u"Host", 1).Op(opOperate, kAdd).Print().End();
  EXPECT_EQ(RunMain(), "142");
}

TEST_F(ExceptionTest, AFailureUnwindsToTheCallersTryBlockOnce) {
  code.Function(u"fail").Int(1).Call(u"Nowhere");
  code.Function(u"main").New({kInteger, u"kept"}).Try(1).Int(5).Call(u"fail");
  code.Label(1).Enter(u"@CATCH", {{kInteger, u"code"}, {kString, u"text"}});
  // The 1 and 5 left on the stack are dropped, while kept survives. The failure of Again is not
  // caught by the same Try a second time and ends the run.
  code.Load(u"code").Load(u"text").Load(u"kept").Print(3).Call(u"Again");
  EXPECT_EQ(RunMain(),
            "2147483648 関数 'Nowhere' が見つかりません。 0!関数 'Again' が見つかりません。");
}

TEST_F(ExceptionTest, ThrownLocalsArriveAsCopiesAndSurvivorsAsThemselves) {
  code.Function(u"fail", {{kReference, u"outer"}}).New({kString, u"s"}).New({kArray, u"a"});
  code.Load(u"s").Text(u"local").Assign().Load(u"a").At(0).Int(8).Assign();
  // s and the Array die with this frame, so their values are copied out. outer leads to main's x,
  // which lives on, so the 9 stored through r shows in x.
  code.Load(u"s").Load(u"a").At(0).Load(u"outer").Throw(3);
  code.Function(u"main").New({kInteger, u"x"}).Try(1).Load(u"x").Call(u"fail", 1);
  code.Label(1).Enter(u"@CATCH", {{kString, u"s"}, {kInteger, u"i"}, {kReference, u"r"}});
  code.Load(u"r").Int(9).Assign().Load(u"s").Load(u"i").Load(u"x").Print(3).End();
  EXPECT_EQ(RunMain(), "local 8 9");
}

TEST_F(ExceptionTest, AThrowLeavesNestedOverloadsBeforeItIsCaught) {
  for (const std::u16string name : {u"Inner", u"Outer"}) {
    code.Function(name + u"::" + name, {kThisParameter}).End();
  }
  code.Function(u"Inner::@Move", {kThisParameter, {kInteger, u"n"}}).Load(u"n").Throw(1);
  code.Function(u"Outer::@Move", {kThisParameter, {kInteger, u"n"}});
  // Assign calls the object's @Move, so the throw has to cross two calls that no call instruction
  // opened.
  code.New({kNamedObject, u"inner", u"Inner"}).Load(u"inner").Load(u"n").Assign();
  code.Text(u"never").Print().End();
  code.Function(u"main").New({kNamedObject, u"x", u"Outer"}).Try(1).Load(u"x").Int(42).Assign();
  code.Label(1).Enter(u"@CATCH", {{kInteger, u"n"}}).Load(u"n").Print().End();
  EXPECT_EQ(RunMain(), "42");
  EXPECT_EQ(context.GetStack().FrameCount(), 0U);
}

TEST_F(ExceptionTest, RunawayRecursionCanBeCaught) {
  code.Function(u"forever").Op(opExCall, 0, 0, 0, 0, 0, RTMCallTarget::kAddress).Words({0});
  code.Function(u"Loop::Loop", {kThisParameter}).End();
  code.Function(u"Loop::@Move", {kThisParameter}).Load(u"this").Int(0).Assign();
  code.Function(u"main").Try(1).Call(u"forever");
  code.Label(1).Enter(u"@CATCH", {{kInteger, u"code"}, {kString, u"text"}}).Load(u"text").Print();
  // The stack is usable again after the caught overflow. This one recurses through the overload,
  // and with no Try around it, its text follows the "!".
  code.New({kNamedObject, u"x", u"Loop"}).Load(u"x").Int(0).Assign();
  EXPECT_EQ(RunMain(), "スタックがオーバーフローしました。!スタックがオーバーフローしました。");
}

}  // namespace
}  // namespace pimora
