/*
 * Checks how a class description is put together from its bases and then searched. Variables and
 * functions of the bases are copied in side by side, and an ObjectWindow records which stretch of
 * them belongs to each base. Define adds functions or replaces inherited ones in their slots, and
 * the Find methods pick among the results by arguments, flags or operator spelling. Bases must be
 * complete before a derived class is made, since their contents are laid out at that point.
 */
#include "support/script_types.h"

namespace pimora::test {
namespace {

using Names = std::vector<std::u16string>;

Names MemberNamesOf(const RTMClassInfo& info) {
  Names names;
  for (const InternedName name : info.GetMemberNames()) names.emplace_back(name.View());
  return names;
}

template <class Functions>
Names FullNamesOf(const Functions& functions) {
  Names names;
  for (const RTMFunctionInfo* function : functions) names.push_back(function->GetFullName());
  return names;
}

// Access can only shrink on the way down: a private member of First becomes hidden in Both while
// its const flag survives, and public members of Second become protected because the base is.
TEST(ClassInfo, LaysOutBasesSideBySideAndNarrowsTheirAccess) {
  const auto first = MakeClass(u"First");
  first->AddMemberVariable(u"open", IntegerType());
  first->AddMemberVariable(u"secret", WithFlags(kAccessPrivate | kTypeConst, IntegerType()));
  ASSERT_OK(Define(*first, u"f"));
  ASSERT_OK(Define(*first, u"g", kAccessPrivate));
  const auto second = MakeClass(u"Second");
  second->AddMemberVariable(u"other", RealType());
  ASSERT_OK(Define(*second, u"h"));

  const auto both = MakeClass(u"Both", {Public(*first), {kAccessProtected, second.get()}});
  EXPECT_EQ(MemberNamesOf(*both), (Names{u"open", u"secret", u"other"}));
  EXPECT_EQ(both->GetMembers()[1].flags, kAccessHidden | kTypeConst);
  EXPECT_EQ(both->GetMembers()[2].flags, kAccessProtected);
  EXPECT_EQ(both->GetFunction(1)->GetAccess(), kAccessHidden);
  EXPECT_EQ(both->GetFunction(2)->GetAccess(), kAccessProtected);
  EXPECT_EQ(both->FindCastInfo(u"Both")->window, ObjectWindow{});
  EXPECT_EQ(both->FindCastInfo(u"First")->window, (ObjectWindow{0, 2, 0}));
  // The window gives the first variable, the number of variables and the first function. Second
  // comes after the two variables and two functions of First and has one variable itself, hence 2,
  // 1, 2.
  EXPECT_EQ(both->FindCastInfo(u"Second")->window, (ObjectWindow{2, 1, 2}));
  EXPECT_EQ(both->FindCastInfo(u"Second")->access, kAccessProtected);
}

// Root is not shared between Left and Right, so Diamond holds two ids and two sets of functions:
// slots 0 and 1 come through Left, 2 and 3 through Right. A lookup of the cast to Root answers
// with the first part.
TEST(ClassInfo, ABaseInheritedTwiceHasTwoPartsAndIsDestroyedOnceInEach) {
  const auto root = MakeClass(u"Root");
  root->AddMemberVariable(u"id", IntegerType());
  ASSERT_OK(Define(*root, u"~Root"));
  ASSERT_OK(Define(*root, u"Draw"));
  const auto left = MakeClass(u"Left", {Public(*root)});
  const auto right = MakeClass(u"Right", {Public(*root)});
  const auto diamond = MakeClass(u"Diamond", {Public(*left), Public(*right)});

  EXPECT_EQ(diamond->FindCastInfo(u"Root")->window, (ObjectWindow{0, 1, 0}));
  // The list has to be built before it is read. ~Root appears once for each part, with the window
  // of the part it must destroy.
  diamond->BuildDestructorList();
  ASSERT_EQ(diamond->GetDestructors().size(), 2u);
  EXPECT_EQ(diamond->GetDestructors()[0]->entry.window, (ObjectWindow{0, 1, 0}));
  EXPECT_EQ(diamond->GetDestructors()[1]->entry.window, (ObjectWindow{1, 1, 2}));

  RTMOverloadList found;
  EXPECT_FALSE(diamond->FindOverloads(found, u"Draw", {})) << "either part could be meant";
  // One override takes over the Draw slot of both parts, 1 and 3. The search that was ambiguous
  // before now finds the same function by either way.
  ASSERT_OK(Define(*diamond, u"Draw", kFunctionOverrides));
  EXPECT_EQ(diamond->GetFunction(1)->owner, u"Diamond");
  EXPECT_EQ(diamond->GetFunction(3)->owner, u"Diamond");
  EXPECT_TRUE(diamond->FindOverloads(found, u"Draw", {}));
}

TEST(ClassInfo, DefinesOverridesAndOverloads) {
  const auto base = MakeClass(u"Base");
  ASSERT_OK(Define(*base, u"f", 0, {IntegerType()}, RealType()));
  ASSERT_OK(Define(*base, u"g"));
  const auto derived = MakeClass(u"Derived", {Public(*base)});

  EXPECT_EQ(MessageOf(Define(*derived, u"f", kFunctionOverrides, {IntegerType()}, StringType())),
            u"オーバーライド関数の返り値が一致していません。");
  ASSERT_OK(Define(*derived, u"f", kFunctionOverrides, {IntegerType()}, RealType()));
  // No inherited f takes a string, so the override flag has nothing to replace and this becomes a
  // new function at the end. The const version after it has the same arguments but counts as a
  // further overload.
  ASSERT_OK(Define(*derived, u"f", kFunctionOverrides, {StringType()}));
  ASSERT_OK(Define(*derived, u"f", kFunctionConst, {StringType()}));
  // Without the override flag g hides nothing in the table: Base::g keeps slot 1 and Derived::g is
  // added as slot 4.
  ASSERT_OK(Define(*derived, u"g"));
  for (const Type& argument : {IntegerType(), StringType()}) {
    EXPECT_EQ(MessageOf(Define(*derived, u"f", kFunctionOverrides, {argument}, RealType())),
              u"既に定義された関数を再定義しようとしています。");
  }

  std::vector<const RTMFunctionInfo*> functions;
  while (const auto* next = derived->GetFunction(functions.size())) functions.push_back(next);
  EXPECT_EQ(FullNamesOf(functions),
            (Names{u"Derived::f", u"Base::g", u"Derived::f@1", u"Derived::f@2", u"Derived::g"}));
  // The two lookups differ for a function that was not overridden: FindOwnFunction gives the one
  // Derived defined itself, while FindFunctionIndex gives the slot of the inherited one.
  EXPECT_EQ(derived->FindOwnFunction(*base->GetFunction(1)), functions[4]);
  EXPECT_EQ(derived->FindFunctionIndex(*base->GetFunction(1)), 1);

  // A class made without MakeClass has no cast entry for itself, and Define refuses to add
  // functions to it.
  RTMClassInfo only_declared;
  EXPECT_EQ(MessageOf(Define(only_declared, u"f")),
            u"内部エラー：this クラスのキャスト情報が見つかりません。");
}

TEST(ClassInfo, ChoosesTheClosestOverload) {
  const auto base = MakeClass(u"Base");
  ASSERT_OK(Define(*base, u"f", 0, {IntegerType(kInt16Mask)}));
  ASSERT_OK(Define(*base, u"f", kFunctionConst, {StringType()}));
  const auto derived = MakeClass(u"Derived", {Public(*base)});
  ASSERT_OK(Define(*derived, u"f", 0, {IntegerType(kInt32Mask)}));
  ASSERT_OK(Define(*derived, u"f", 0, {RealType()}));

  // An exact match wins even from a base, so int16 picks Base::f unless the search is kept to the
  // own class. Int8 fits both integer versions and goes to the one in Derived. A plain integer
  // matches neither integer width exactly, which leaves int32 and real as equal candidates.
  const struct {
    Type argument;
    RTMOverloadQuery query;
    Names candidates;
  } cases[] = {
      {IntegerType(kInt16Mask), {}, {u"Base::f"}},
      {IntegerType(kInt16Mask), {.own_class_only = true}, {u"Derived::f"}},
      {IntegerType(kInt8Mask), {}, {u"Derived::f"}},
      {IntegerType(), {}, {u"Derived::f", u"Derived::f@1"}},
      {IntegerType(), {.exact_only = true}, {}},
      {StringType(), {}, {u"Base::f@1"}},
      {RealType(), {.required_flags = kFunctionConst}, {}},
      {RealType(), {.required_flags = kFunctionStatic}, {}},
  };
  for (const auto& [argument, query, candidates] : cases) {
    RTMOverloadList found;
    // The result is true just when a single candidate is left; none and several both give false,
    // and the list tells them apart.
    EXPECT_EQ(derived->FindOverloads(found, u"f", {&argument, 1}, query), candidates.size() == 1);
    EXPECT_EQ(FullNamesOf(found), candidates);
  }

  RTMOverloadList found;
  derived->SetFlags(kClassNative);
  // The same plain integer argument that was ambiguous above is accepted once the class is flagged
  // as native.
  EXPECT_TRUE(derived->FindOverloads(found, u"f", std::vector{IntegerType()}));
}

TEST(ClassInfo, FindsOperatorsByTheirSpelling) {
  const auto info = MakeClass(u"Vector");
  for (const char16_t* name : {u"operator lnot", u"operator mod", u"operator %=", u"operator :=",
                               u"operator <=", u"operator sizeof"}) {
    ASSERT_OK(Define(*info, name));
  }
  RTMOverloadList found;
  // The search is the argument of this lambda, so it has filled found before the body reads it.
  // Element 0 is touched only after a unique match, and -1 stands for any other outcome.
  const auto index_if = [&](bool unique) {
    return unique ? info->GetFunctionIndex(*found[0]) : -1;
  };
  EXPECT_EQ(index_if(info->FindUnaryOperator(found, UnaryOperator::kLogicalNot, {})), 0);
  EXPECT_EQ(index_if(info->FindBinaryOperator(found, BinaryOperator::kModulo, {})), 1);
  EXPECT_EQ(index_if(info->FindAssignOperator(found, BinaryOperator::kModulo, {})), 2);
  EXPECT_EQ(index_if(info->FindAssignOperator(found, std::nullopt, {})), 3);
  EXPECT_EQ(index_if(info->FindCompareOperator(found, Comparison::kLessEqual, {})), 4);
  EXPECT_EQ(index_if(info->FindConversionOperator(found, ConversionOperator::kSizeOf, {})), 5);
  // A value outside the named operators must end in no match and not in a read past a table of
  // spellings.
  EXPECT_EQ(index_if(info->FindBinaryOperator(found, BinaryOperator{99}, {})), -1);
}

// Ping holds Pong in an array and Pong holds Ping, so the search must remember where it has been
// or it would never end. References do not count as containment, even inside a hash, and so Outer
// does not contain itself.
TEST(ClassInfo, DetectsContainmentByValueEvenAmongCycles) {
  const auto outer = MakeClass(u"Outer");
  const auto ping = MakeClass(u"Ping");
  const auto pong = MakeClass(u"Pong");
  ping->AddMemberVariable(u"many", ArrayOf(ClassType(*pong), {2, 2}));
  pong->AddMemberVariable(u"one", ClassType(*ping));
  outer->AddMemberVariable(u"inner", ClassType(*ping));
  outer->AddMemberVariable(u"next", ReferenceTo(ClassType(*outer)));
  outer->AddMemberVariable(u"links", HashOf(ReferenceTo(ClassType(*outer))));

  EXPECT_TRUE(ping->ContainsClass(*ping));
  EXPECT_TRUE(outer->ContainsClass(*pong));
  EXPECT_FALSE(outer->ContainsClass(*outer));
}

TEST(ClassInfo, KnowsEnumeratorsAndBuiltInTypes) {
  const auto colors = MakeClass(u"Color", {}, kClassNative | kClassEnumerator);
  colors->AddMemberVariable(u"Red", ConstantOf(2));
  EXPECT_TRUE(colors->IsEnumeratorValue(RTMInteger(2)));
  EXPECT_FALSE(colors->IsEnumeratorValue(RTMInteger(3)));
  // The type has to match as well as the number: a real 2 is no value of Color although Red is 2.
  EXPECT_FALSE(colors->IsEnumeratorValue(RTMReal(2)));
  EXPECT_EQ(colors->GetBuiltinTypeCode(), TypeCode::kObject);
  EXPECT_EQ(MakeClass(u"string")->GetBuiltinTypeCode(), TypeCode::kString);
}

}  // namespace
}  // namespace pimora::test
