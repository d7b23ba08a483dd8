/*
 * Exercises script structures and function values against classes that are built in memory, with
 * C++ lambdas as the script functions. The fake context gives each registered function an address,
 * finds that address by name, and runs the body stored under it on a nested call. Instances are
 * made by copying the member prototypes of a class, then assigned, saved, dumped or called. In the
 * hierarchy tests, a function logs its own name and the first member visible through its window,
 * so one log shows both which override was chosen and which part of the object it received.
 */
#include <functional>
#include <map>

#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "base/text/wide_string.h"
#include "script/object/types/function.h"
#include "script/object/value_context.h"
#include "support/script_types.h"

namespace pimora::test {
namespace {

// A context whose script functions are written in C++.
class FakeMachine : public RTMValueContext {
 public:
  using Body = std::function<ValuePtr(const ValueList& arguments)>;

  // The address is the body's index in bodies_: the first function added gets 0, the next 1.
  // Adding a name again points it to a new body, while the old address still works. A function
  // added without a body can be looked up but not called, since an empty std::function throws.
  uint32_t Add(std::u16string_view name, Body body = {}) {
    bodies_.push_back(std::move(body));
    return addresses_[std::u16string(name)] = static_cast<uint32_t>(bodies_.size() - 1);
  }

  std::optional<uint32_t> FindFunction(std::u16string_view name) override {
    const auto found = addresses_.find(name);
    return found == addresses_.end() ? std::nullopt : std::optional(found->second);
  }

  ZAMError CallNested(uint32_t address, const ValueList& arguments, ValuePtr& result) override {
    // at() throws for an address that Add never gave out, so a wrong target shows up as an
    // exception and cannot run some other body.
    result = bodies_.at(address)(arguments);
    return zamErrSuccess;
  }

 private:
  // The transparent comparator lets FindFunction search with a string view, without building a
  // string for it.
  std::map<std::u16string, uint32_t, std::less<>> addresses_;
  std::vector<Body> bodies_;
};

// Copies the prototypes in the order of GetMembers, so that an element's position in the instance
// is the position of its member in the class.
std::unique_ptr<RTMStructure> Instantiate(RTMClassInfo& info) {
  auto instance = std::make_unique<RTMStructure>(&info);
  for (const Type& member : info.GetMembers()) {
    instance->Elements().Push(DuplicateObject(member.prototype.get()));
  }
  return instance;
}

std::u16string Dump(RTMObject& object, RTMValueContext& context) {
  EStreamBuffer out;
  EXPECT_OK(object.DumpObject(out, 0, context));
  const auto bytes = out.GetReadBuffer();
  return EWideString(std::string(bytes.begin(), bytes.end())).c_str();
}

// The Reference does not own value, so callers can pass the address of a local object; a null
// value gives a Reference that leads nowhere. Move must empty source exactly when it succeeds,
// which is checked here for each assignment. The returned text is empty on success.
std::u16string Assign(RTMValueContext& context, RTMObject& destination, RTMObject* value) {
  ValuePtr source = context.NewReference(value);
  const ZAMError error = destination.Move(context, source);
  EXPECT_EQ(source == nullptr, error.Succeeded());
  return MessageOf(error);
}

//   Hero : Named, Actor      Actor : Window, Body      native Window : native Sprite
class ClassHierarchy : public testing::Test {
 protected:
  // Bases come first because derived classes are built from them, and each script class is
  // completed, destructor list included, before another one derives from it.
  void SetUp() override {
    sprite_ = MakeClass(u"Sprite", {}, kClassNative);
    ASSERT_OK(Define(*sprite_, u"Show", kFunctionNative));
    // Native functions get no body in machine_, so they can be resolved but leave no trace in
    // log_.
    ASSERT_OK(Define(*sprite_, u"~Sprite", kFunctionNative));
    window_ = MakeClass(u"Window", {Public(*sprite_)}, kClassNative);

    body_ = MakeClass(u"Body");
    Complete(*body_, u"mass", {u"Weigh", u"Step", u"~Body"});
    named_ = MakeClass(u"Named");
    Complete(*named_, u"name", {u"~Named"});
    actor_ = MakeClass(u"Actor", {Public(*window_), Public(*body_)});
    Complete(*actor_, u"speed", {u"Step", u"~Actor"});
    hero_ = MakeClass(u"Hero", {Public(*named_), Public(*actor_)});
    Complete(*hero_, u"score", {u"~Hero"});
  }

  // Each function logs its name, and the name of the first member in the window it is given.
  void Complete(RTMClassInfo& info, std::u16string_view member,
                std::initializer_list<const char16_t*> functions) {
    info.AddMemberVariable(member, IntegerType());
    for (const char16_t* name : functions) {
      // Actor needs the override flag to replace the Step it inherits from Body; first definitions
      // such as Weigh get the same flag.
      ASSERT_OK(Define(info, name, kFunctionOverrides));
      RTMFunctionInfo& function = *info.GetFunction(size_t(info.FindFunctionByName(name)));
      const auto log_call = [this, label = function.GetFullName()](const ValueList& arguments) {
        int32_t slot = -1;
        // Index 0 counts from the start of the window, and slot is the matching position in the
        // whole instance. Actor's part of a Hero starts at element 1, so index 0 becomes slot 1
        // and the name logged is Window.
        EXPECT_OK(arguments[0]->CheckElementIndex(slot, 0));
        const auto* self = CastTo<RTMStructure>(FinalValue(arguments[0]));
        log_.push_back(label + u" " + std::u16string(self->GetMemberName(size_t(slot))));
        return ValuePtr();
      };
      // This target is the address that CallNested takes back when the resolved entry is called.
      function.entry.target = machine_.Add(function.GetFullName(), log_call);
    }
    info.BuildDestructorList();
  }

  // Calls as compiled code does: by the index that the function has in the static type.
  RTMFunctionEntry Resolve(RTMStructure& instance, RTMClassInfo& type, std::u16string_view name) {
    // The instance is first narrowed to the part that belongs to the static type, and the function
    // index is taken from that type too, not from the class of the instance. Finding the override
    // is then left to GetFunctionEntry.
    RTMReferenceTarget part;
    EXPECT_OK(instance.QueryReference(part, type.GetFullName()));
    RTMReference view(part.object, part.window);
    RTMFunctionEntry entry;
    EXPECT_OK(view.GetFunctionEntry(machine_, entry, type.FindFunctionByName(name)));
    return entry;
  }

  void Call(const RTMFunctionEntry& entry) {
    ValueList arguments;
    // Object and window come from the resolved entry, not from the view that was asked. For Step
    // asked through Body the window is Actor's, which is why the log reads "Actor::Step Window"
    // and not "Actor::Step mass".
    arguments.Push(machine_.NewReference(entry.object, entry.window));
    ValuePtr result;
    EXPECT_OK(machine_.CallNested(uint32_t(entry.target), arguments, result));
  }

  FakeMachine machine_;
  // Members are destroyed in reverse order, so hero_ goes before the classes it derives from.
  std::unique_ptr<RTMClassInfo> sprite_, window_, body_, named_, actor_, hero_;
  std::vector<std::u16string> log_;
};

TEST_F(ClassHierarchy, CallsReachTheOverrideAndTheDeclaringClassesMembers) {
  const auto hero = Instantiate(*hero_);
  Call(Resolve(*hero, *body_, u"Weigh"));
  Call(Resolve(*hero, *body_, u"Step"));
  Call(Resolve(*hero, *hero_, u"Weigh"));
  EXPECT_EQ(log_, (std::vector<std::u16string>{u"Body::Weigh mass", u"Actor::Step Window",
                                               u"Body::Weigh mass"}));

  RTMFunctionEntry entry;
  EXPECT_EQ(MessageOf(hero->GetFunctionEntryByName(machine_, entry, u"Fly")),
            u"定義されていないクラスのメンバ関数を呼び出しています。");
}

TEST_F(ClassHierarchy, NativeAncestorsShareOneHostObject) {
  const auto hero = Instantiate(*hero_);
  // The four script classes bring one element each: name, mass, speed and score. The fifth is the
  // Window object, which also serves as the Sprite, so Sprite adds no element.
  ASSERT_EQ(hero->GetLength(), 5);
  RTMObject* host = hero->GetElement(1);
  EXPECT_EQ(host->GetTypeName(), u"Window");
  EXPECT_EQ(hero->CastByTypeName(u"Window"), host);
  EXPECT_EQ(hero->CastByTypeName(u"Sprite"), host);
  // Body is a script class whose member lies directly in the instance, so there is no separate
  // object for the cast to return.
  EXPECT_EQ(hero->CastByTypeName(u"Body"), nullptr);
  EXPECT_EQ(Resolve(*hero, *actor_, u"Show").object, host);
}

TEST_F(ClassHierarchy, DestructorsRunOnReleaseOnlyAndDepthFirst) {
  // Destroying the C++ object runs no script destructor, since those need a context to run in;
  // ReleaseValue supplies one.
  Instantiate(*hero_).reset();
  EXPECT_TRUE(log_.empty());
  machine_.ReleaseValue(Instantiate(*hero_));
  // A class ends before its bases, and the bases end in the order of their declaration, not in
  // reverse as in C++. Each destructor sees the window of its own class.
  EXPECT_EQ(log_, (std::vector<std::u16string>{u"Hero::~Hero name", u"Named::~Named name",
                                               u"Actor::~Actor Window", u"Body::~Body mass"}));
}

TEST(Structure, AssignmentKeepsMemberTypesAndSkipsStrangers) {
  FakeMachine machine;
  const auto info = MakeClass(u"Point");
  info->AddMemberVariable(u"x", IntegerType(kUint8Mask));
  info->AddMemberVariable(u"y", RealType());
  const auto point = Instantiate(*info);

  RTMHash hash;
  // The uint8 member keeps the low eight bits: 257 is 0x101, which leaves 1. The Integer 2 becomes
  // a Real in y and reads "2.". Point has no z, so that entry is passed over and the length stays
  // 2.
  hash.SetInteger(u"x", 257);
  hash.SetInteger(u"y", 2);
  hash.SetInteger(u"z", 3);
  EXPECT_EQ(Assign(machine, *point, &hash), u"");
  EXPECT_EQ(point->GetMemberString(u"x") + u" " + point->GetMemberString(u"y"), u"1 2.");
  EXPECT_EQ(point->GetLength(), 2);

  // Built from a name alone, this structure still counts as a Point. It holds only y, so x keeps
  // its 1.
  RTMStructure namesake(u"Point");
  namesake.SetMemberReal(u"y", 0.5);
  EXPECT_EQ(Assign(machine, *point, &namesake), u"");
  EXPECT_EQ(point->GetMemberString(u"x") + u" " + point->GetMemberString(u"y"), u"1 0.5");

  // A different class name is refused even though there is nothing to copy, and a Reference
  // without a referent has an error of its own.
  RTMStructure stranger(u"Size");
  EXPECT_EQ(Assign(machine, *point, &stranger), u"構造体への定義されていない代入操作です。");
  EXPECT_EQ(Assign(machine, *point, nullptr), u"代入元のオブジェクトが存在しません。");
}

TEST(Structure, CanBeAssignedFromItsOwnPart) {
  FakeMachine machine;
  const auto make_node = [](int32_t id) {
    auto node = std::make_unique<RTMStructure>(u"Node");
    EXPECT_OK(node->AddMember(u"children", std::make_unique<RTMArray>()));
    node->SetMemberInteger(u"id", id);
    return node;
  };
  const auto node = make_node(1);
  // The array now owns the second node, and child is only a plain pointer to it.
  RTMObject* child = node->GetMember(u"children")->SetElement(0, make_node(2));

  // The assignment replaces children, the very array that owns the source. Whatever is needed from
  // child must be taken before that array goes; the node then has id 2 and the child's empty
  // array.
  EXPECT_EQ(Assign(machine, *node, child), u"");
  EXPECT_EQ(node->GetMemberInteger(u"id"), 2);
  EXPECT_EQ(As<RTMArray>(node->GetMember(u"children"))->GetLength(), 0);
}

TEST(Structure, OverloadsGetTheirOperandsAndReportFailure) {
  FakeMachine machine;
  RTMStructure vector(u"Vec");
  ValuePtr verdict;
  machine.Add(u"Vec::@Operate", [&](const ValueList& arguments) {
    EXPECT_EQ(FinalValue(arguments[0]), &vector);
    EXPECT_EQ(As<RTMInteger>(arguments[1])->Value(), int64_t(BinaryOperator::kDivide));
    EXPECT_EQ(As<RTMReal>(FinalValue(arguments[2]))->Value(), 2.0);
    // Moving leaves verdict null, so divide sets it afresh before each call.
    return std::move(verdict);
  });
  const auto divide = [&](ValuePtr result) {
    verdict = std::move(result);
    ValuePtr source = machine.NewReal(2.0);
    const ZAMError error = vector.Operate(machine, BinaryOperator::kDivide, source);
    EXPECT_EQ(source == nullptr, error.Succeeded());
    return MessageOf(error);
  };
  // Integer 0 and no result at all both mean success. Another Integer gives the general message,
  // and a String becomes the message itself.
  EXPECT_EQ(divide(machine.NewInteger(0)), u"");
  EXPECT_EQ(divide(nullptr), u"");
  EXPECT_EQ(divide(machine.NewInteger(1)), u"@Operate オーバーロード関数がエラーを返しました。");
  EXPECT_EQ(divide(machine.NewString(u"too long")), u"too long");

  machine.Add(u"Vec::@Compare", [](const ValueList& arguments) {
    // The answer travels through the second argument, a Reference to the result; the null return
    // value only says that nothing failed.
    As<RTMInteger>(FinalValue(arguments[1]))->SetValue(kScriptTrue);
    return ValuePtr();
  });
  int32_t truth = 0;
  EXPECT_OK(vector.Compare(machine, truth, Comparison::kLess, vector));
  EXPECT_EQ(truth, kScriptTrue);
  EXPECT_EQ(MessageOf(vector.UnaryOperate(machine, UnaryOperator::kNegate)),
            u"構造体への定義されていない演算操作です。");
}

TEST(Structure, PassesWhatItLacksToItsParent) {
  FakeMachine machine;
  auto base = std::make_unique<RTMStructure>(u"Base");
  // The object stays where it is when base is moved into child, so this reference remains valid.
  RTMStructure& parent = *base;
  parent.SetMemberInteger(u"inherited", 5);
  const uint32_t address = machine.Add(u"Base::Run");
  RTMStructure child(u"Child");
  child.SetMemberInteger(u"own", 1);
  ASSERT_OK(child.AddMember(u"parent", std::move(base)));
  EXPECT_EQ(MessageOf(child.AddMember(u"own", nullptr)), u"二重にメンバ変数を定義しています。");

  int32_t index = 0;
  ASSERT_OK(child.GetElementIndexByName(index, u"inherited"));
  // The parent's elements are numbered after the child's own: own is 0, parent is 1, so inherited,
  // element 0 of the parent, becomes 2 + 0 = 2.
  EXPECT_EQ(index, 2);
  EXPECT_EQ(child.GetElement(index), parent.GetMember(u"inherited"));
  EXPECT_EQ(child.CastByTypeName(u"Base"), &parent);
  RTMFunctionEntry entry;
  ASSERT_OK(child.GetFunctionEntryByName(machine, entry, u"Run"));
  EXPECT_EQ(entry.object, &parent);
  EXPECT_EQ(entry.target, address);
  EXPECT_EQ(MessageOf(child.GetElementIndexByName(index, u"missing")),
            u"未定義のメンバ変数を参照しています。");

  // Child and parent now name each other as parent. The lookup of a name that neither has must
  // still come to an end, with an error.
  ASSERT_OK(parent.AddMember(u"parent", machine.NewReference(&child)));
  EXPECT_TRUE(child.GetElementIndexByName(index, u"missing").Failed()) << "a cycle must end";
}

TEST(Structure, GivesTheResultOfItsParentsOperator) {
  FakeMachine machine;
  RTMStructure counter(u"Counter");
  counter.SetMemberInteger(u"parent", 2);
  ValuePtr half = machine.NewReal(0.5);
  ASSERT_OK(counter.Operate(machine, BinaryOperator::kAdd, half));
  // The parent is a plain Integer 2, which cannot hold 2 + 0.5, so the sum is handed over as a
  // separate Real, 2.5.
  const ValuePtr sum = counter.TakeSubstitute();
  ASSERT_NE(As<RTMReal>(sum.get()), nullptr);
  EXPECT_EQ(As<RTMReal>(sum.get())->Value(), 2.5);
}

TEST(Structure, AccessorsConvertForHostClasses) {
  RTMStructure parameters;
  // Blanks are skipped even between digits, and reading stops at the first character that does not
  // fit. "1 2.2 5.5" gives 12 as an integer, up to the point, and 12.25 as a real, up to the
  // second point. Text without a number gives INT32_MIN or 0. 4294967297 is 2^32 + 1, of which the
  // low 32 bits are 1.
  const struct {
    const char16_t* text;
    int32_t integer;
    double real;
  } cases[] = {
      {u"  -42 ", -42, -42},  {u"12AB", 12, 12},      {u"1 2.2 5.5", 12, 12.25},
      {u"abc", INT32_MIN, 0}, {u"+-1", INT32_MIN, 0}, {u"4294967297", 1, 4294967297.0},
  };
  for (const auto& [text, integer, real] : cases) {
    parameters.SetMemberString(u"text", text);
    EXPECT_EQ(parameters.GetMemberInteger(u"text"), integer);
    EXPECT_DOUBLE_EQ(parameters.GetMemberReal(u"text"), real);
  }

  parameters.SetMemberReal(u"real", 2.5);
  EXPECT_EQ(parameters.GetMemberInteger(u"real"), 2);
  parameters.SetMemberReal(u"text", 0.1);
  EXPECT_EQ(parameters.GetMemberString(u"text"), u"0.1");
  ASSERT_OK(parameters.AddMember(u"byte", std::make_unique<RTMInteger>(0, kUint8Mask)));
  // The final H marks hexadecimal: 0x1FF is 511, and the uint8 mask leaves 255.
  parameters.SetMemberString(u"byte", u"1FFH");
  EXPECT_EQ(parameters.GetMemberInteger(u"byte"), 255);
  EXPECT_EQ(parameters.GetMemberString(u"absent", u"default"), u"default");

  const auto empty_class = MakeClass(u"Empty");
  RTMStructure instance(empty_class.get());
  // The members of a class instance are fixed, so setting an unknown one does nothing, whereas
  // parameters above gains a member with each new name.
  instance.SetMemberInteger(u"absent", 1);
  EXPECT_EQ(instance.GetLength(), 0);
}

TEST(Structure, SurvivesSavingButNotIntoAnotherLayout) {
  FakeMachine machine;
  RTMStructure original(u"Pair");
  original.SetMemberInteger(u"first", 1);
  ASSERT_OK(original.AddMember(u"second", nullptr));
  EMemoryFile file;
  // Saving a duplicate shows at once that copying keeps names, values and the empty member.
  ASSERT_OK(original.Duplicate()->Save(file, machine));

  RTMStructure loaded(u"Pair");
  file.Seek(0);
  ASSERT_OK(loaded.Load(file, machine));
  EXPECT_EQ(Dump(loaded, machine), u"要素数 = 2\r\n\t[0] \"first\" : Integer : " +
                                       Dump(*original.GetMember(u"first"), machine) +
                                       u"\r\n\t[1] \"second\" : <nothing>");

  // The class name matches the saved one but the members do not, and that alone must make loading
  // fail.
  const auto changed = MakeClass(u"Pair");
  changed->AddMemberVariable(u"only", IntegerType());
  file.Seek(0);
  EXPECT_TRUE(Instantiate(*changed)->Load(file, machine).Failed());
}

TEST(Function, TakesAddressesNamesAndFunctions) {
  FakeMachine machine;
  machine.Add(u"first");
  machine.Add(u"second");
  RTMFunction function;
  const auto assign = [&](RTMObject&& value) {
    EXPECT_EQ(Assign(machine, function, &value), u"");
    return Dump(function, machine);
  };
  EXPECT_EQ(assign(RTMInteger(0x1A2B)), u"script address 00001A2B");
  // A Real is accepted without an error but leaves the address as it was.
  EXPECT_EQ(assign(RTMReal(1)), u"script address 00001A2B");
  EXPECT_EQ(assign(RTMString(u"second")), u"script address 00000001");
  // An unknown name is no error either: the target becomes -1, shown as FFFFFFFF.
  EXPECT_EQ(assign(RTMString(u"third")), u"script address FFFFFFFF");
  EXPECT_EQ(assign(RTMFunction(FunctionKind::kIndexed, 7)), u"indexed call 7");
}

TEST(Function, NeverLoadsANativeAddress) {
  FakeMachine machine;
  EMemoryFile saved;
  ASSERT_OK(RTMFunction(0x1234).Save(saved, machine));
  std::vector<uint8_t> bytes(saved.GetBytes().begin(), saved.GetBytes().end());
  // Four bytes of kind come first, then four of target, both with the low byte first: 0x1234 is
  // stored as 34 12 00 00.
  ASSERT_EQ(bytes, (std::vector<uint8_t>{1, 0, 0, 0, 0x34, 0x12, 0, 0}));

  for (const uint8_t kind : {0, 1, 2, 3}) {
    bytes[0] = kind;
    EMemoryFile file(bytes);
    RTMFunction function;
    EXPECT_EQ(function.Load(file, machine).Succeeded(), kind < 2);
    // A refused load leaves the target at the -1 of a new function, so nothing of the stored
    // address gets through.
    EXPECT_EQ(function.Entry().target, kind < 2 ? 0x1234 : -1);
  }
}

}  // namespace
}  // namespace pimora::test
