/*
 * Builds small modules by hand, links one into the other and checks what operands, tables and
 * classes hold afterwards. The helpers append words or one-byte functions and note the offsets
 * that linking must patch; Link commits both sides and gives the error text, empty on success. The
 * unit's code lands behind the target's, so a unit offset is read back at the target's former
 * length plus that offset.
 */
#include "script/vm/image/execution_image.h"
#include "support/script_types.h"

namespace pimora::test {
namespace {

// Each of these emits one operand and returns where its word is.

uint32_t EmitText(RTMExecutionImage& image, std::u16string_view text) {
  // A constant string takes two words, a marker and then the index, so the last four bytes are
  // what linking may renumber.
  image.EmitConstString(text);
  return image.GetCodeLength() - 4;
}

uint32_t EmitCall(RTMExecutionImage& image, std::u16string_view name) {
  image.EmitFunctionReference(name);
  return image.GetCodeLength() - 4;
}

uint32_t EmitVariable(RTMExecutionImage& image, RTMOffsetList& references, uint32_t index = 0) {
  references.push_back(image.GetCodeLength());
  image.EmitWord(index);
  return references.back();
}

void EmitFunction(RTMExecutionImage& image, std::u16string_view name, uint32_t flags = 0) {
  ASSERT_OK(image.AddFunction(name, image.GetCodeLength(), flags));
  image.EmitOpcode(opLeave);
  ASSERT_OK(image.SetFunctionEnd(name, image.GetCodeLength()));
  image.CommitCode();
}

void AddGlobal(RTMExecutionImage& image, std::u16string_view name, Type type = IntegerType()) {
  image.GetGlobals().prototypes.AddVariable(name, std::move(type.prototype));
}

std::u16string Link(RTMExecutionImage& target, RTMExecutionImage& unit, uint32_t flags = 0) {
  target.CommitCode();
  unit.CommitCode();
  return MessageOf(target.LinkImage(unit, flags));
}

TEST(ImageLinker, GivesEveryOperandOfBothModulesItsFinalValue) {
  RTMExecutionImage target;
  AddGlobal(target, u"first");
  const uint32_t target_text = EmitText(target, u"b");
  const uint32_t forward_call = EmitCall(target, u"later");
  const uint32_t external =
      EmitVariable(target, target.GetGlobals().unresolved_references[u"third"]);
  EmitFunction(target, u"early");
  const uint32_t base = target.GetCodeLength();

  RTMExecutionImage unit;
  AddGlobal(unit, u"second");
  AddGlobal(unit, u"third");
  unit.AddInitializer(0);
  const uint32_t shared_text = EmitText(unit, u"b");
  const uint32_t unit_text = EmitText(unit, u"a");
  const uint32_t backward_call = EmitCall(unit, u"early");
  const uint32_t own_global = EmitVariable(unit, unit.GetGlobals().resolved_references, 0);
  // The 77 is a filler that must be overwritten: once table is defined as the first data variable,
  // this operand reads 0.
  const uint32_t table = EmitVariable(unit, unit.GetData().unresolved_references[u"table"], 77);
  EmitFunction(unit, u"later");

  ASSERT_EQ(Link(target, unit), u"");
  ASSERT_OK(target.ResolveReferences());
  EXPECT_EQ(target.GetInitializers(), RTMOffsetList{base});
  EXPECT_EQ(target.GetConstantStringCount(), 2u);
  EXPECT_EQ(target.GetWord(target_text - 4), kConstantStringMarker);
  EXPECT_EQ(target.GetConstantString(target.GetWord(target_text))->View(), u"b");
  // Equal texts of the two modules share one entry. With the unit's "a" at 0, "b" ends at 1, so
  // the target's own operand needs rewriting too.
  EXPECT_EQ(target.GetWord(base + shared_text), 1u);
  EXPECT_EQ(target.GetWord(base + unit_text), 0u);
  EXPECT_EQ(target.GetWord(forward_call), target.GetCodeLength() - 1);
  EXPECT_EQ(target.GetWord(base + backward_call), base - 1);
  // The target's globals keep their places: first is 0, second moves from 0 to 1, and third, which
  // the target knew just by name, becomes 2.
  EXPECT_EQ(target.GetWord(base + own_global), 1u);
  EXPECT_EQ(target.GetWord(external), 2u);

  // A variable that nobody defines waits for a later unit.
  ASSERT_EQ(target.GetUnresolvedCount(), 1u);
  EXPECT_EQ(target.GetUnresolvedName(0), u"table");
  unit.Clear();
  unit.GetData().prototypes.AddVariable(u"table", std::make_unique<RTMGlobal>());
  ASSERT_EQ(Link(target, unit), u"");
  ASSERT_OK(target.ResolveReferences());
  EXPECT_EQ(target.GetUnresolvedCount(), 0u);
  EXPECT_EQ(target.GetWord(base + table), 0u);
}

TEST(ImageLinker, FunctionsClashUnlessInlineOrReplaced) {
  const struct {
    uint32_t function_flags;
    uint32_t link_flags;
    std::u16string message;
    uint32_t address;
  } cases[] = {
      {0, 0, u"関数 'f' が異なるモジュールで二重に定義されています。", 0},
      {kFunctionInline, 0, u"", 0},
      {0, kLinkReplaceFunctions, u"", 1},
  };
  for (const auto& test : cases) {
    RTMExecutionImage target;
    RTMExecutionImage unit;
    EmitFunction(target, u"f", test.function_flags);
    EmitFunction(unit, u"f");
    EXPECT_EQ(Link(target, unit, test.link_flags), test.message);
    // Each f is one byte long, so 0 is the target's own and 1 is the unit's, placed behind it. An
    // inline f in the target stays without an error; the replace flag moves the name to the new
    // body.
    EXPECT_EQ(target.FindFunction(u"f")->start_address, test.address);
    EXPECT_EQ(MessageOf(target.AddFunction(u"f", 0, 0)),
              u"既に定義されている関数を追加しようとしました。");
  }
}

TEST(ImageLinker, VariablesClashUnlessReplaced) {
  RTMExecutionImage target;
  AddGlobal(target, u"x");
  AddGlobal(target, u"y");
  target.AddInitializer(99);
  RTMExecutionImage unit;
  AddGlobal(unit, u"y", ReferenceTo(RealType()));
  const uint32_t operand = EmitVariable(unit, unit.GetGlobals().resolved_references, 0);

  EXPECT_EQ(Link(target, unit), u"変数 'y' が異なるモジュールで二重に定義されています。");
  // The same unit links after the refusal. The target has no code, so the operand stays at offset
  // 0, while its value goes from 0, y's number in the unit, to 1, y's number in the target.
  EXPECT_EQ(Link(target, unit, kLinkReplaceVariables), u"");
  EXPECT_EQ(target.GetWord(operand), 1u);
  EXPECT_EQ(FormatPrototypeName(target.GetGlobals().prototypes.FindVariable(u"y")), u"Real&");
  EXPECT_TRUE(target.GetInitializers().empty());
}

TEST(ImageLinker, ImportedClassesKeepNothingOfTheirUnit) {
  RTMExecutionImage target;
  target.AddClass(MakeClass(u"Resident"));
  {
    RTMExecutionImage unit;
    RTMClassInfo& node = *unit.GetClass(unit.AddClass(MakeClass(u"Node")));
    RTMClassInfo& list = *unit.GetClass(unit.AddClass(MakeClass(u"List")));
    node.AddMemberVariable(u"owner", ReferenceTo(ClassType(list)));
    ASSERT_OK(Define(list, u"Take", kFunctionAbstract, {ArrayOf(ClassType(node))}));
    AddGlobal(unit, u"lists", HashOf(ClassType(list)));
    unit.EmitClassIndex(1);
    ASSERT_EQ(Link(target, unit), u"");
    EXPECT_EQ(Link(target, unit, kLinkSharedClasses), u"クラス情報 'Node' が一致しません。");
  }

  // The unit is destroyed by now, so a class pointer still leading into it would dangle; each kind
  // of place that can hold one is checked.
  RTMClassInfo* node = target.FindClass(u"Node");
  RTMClassInfo* list = target.FindClass(u"List");
  EXPECT_EQ(target.GetClass(target.GetWord(0)), list);
  EXPECT_EQ(node->GetMembers()[0].GetClassInfo(), list);
  EXPECT_EQ(GetDeclaringClass(*list->GetFunction(0)), list);
  EXPECT_EQ(list->GetFunction(0)->GetArgumentTypes()[0].GetClassInfo(), node);
  EXPECT_EQ(FormatPrototypeName(target.GetGlobals().prototypes.GetElement(0)), u"Hash<List>");
}

TEST(ImageLinker, BindsMemberFunctionsAndRefusesEndlessClasses) {
  RTMExecutionImage image;
  RTMClassInfo& shape = *image.GetClass(image.AddClass(MakeClass(u"Shape")));
  ASSERT_OK(Define(shape, u"Area", kFunctionAbstract));
  ASSERT_OK(Define(shape, u"Area", 0, {RealType()}));
  EXPECT_EQ(MessageOf(image.ResolveReferences()), u"関数 'Shape::Area@1' が見つかりません。");

  // Emitting main first makes the bound target 1, which cannot be mistaken for a zero.
  EmitFunction(image, u"main");
  EmitFunction(image, u"Shape::Area@1");
  ASSERT_OK(image.ResolveReferences());
  EXPECT_EQ(shape.GetFunction(0)->entry.target, -1);
  EXPECT_EQ(shape.GetFunction(1)->entry.target, 1);

  shape.AddMemberVariable(u"parts", ArrayOf(ClassType(shape)));
  EXPECT_TRUE(MessageOf(image.ResolveReferences()).starts_with(u"Shape クラスは無限入れ子"));
}

TEST(ImageLinker, RefusesOperandsThatAreNotWhollyInTheUnit) {
  // The unit has four bytes: a word at 1 would end at 5, and one at 4 starts at the end.
  // 0xFFFFFFFC plus 4 wraps to 0 in 32 bits, so a check of that sum alone would accept it.
  for (const uint32_t offset : {1u, 4u, 0xFFFFFFFCu}) {
    RTMExecutionImage target;
    target.EmitWord(0);
    RTMExecutionImage unit;
    unit.EmitWord(0);
    unit.GetGlobals().resolved_references.push_back(offset);
    EXPECT_EQ(Link(target, unit), u"不正な変数ポインタがあります");
  }
}

}  // namespace
}  // namespace pimora::test
