/*
 * Checks how script types are written as text, compared and wrapped in references, and how well
 * one type converts to another. Conversions are rated first for built-in types, from tables of
 * target, source and expected level, and then for classes with bases and operators. The same
 * levels finally decide how a list of argument types matches a function's prototype, where the
 * worst argument sets the result.
 */
#include "support/script_types.h"

namespace pimora::test {
namespace {

using enum RTMConversionLevel;

// Marks an array dimension without a fixed size, written [] in a type name.
constexpr uint32_t kOpen = RTMArray::kUnbounded;

TEST(TypeDescriptor, TypesAreEqualOnlyToTheirOwnCopies) {
  const auto point = MakeClass(u"Geometry::Point");
  // Each row is a different type with a different text, so the texts can stand for identity below.
  // Some rows differ in one detail only, such as Real[3] and Real[4].
  const std::pair<Type, std::u16string> types[] = {
      {{}, u"void"},
      {IntegerType(), u"Integer"},
      {IntegerType(kInt8Mask), u"int8"},
      {WithFlags(kTypeConst, IntegerType(kInt8Mask)), u"const int8"},
      {ReferenceTo(), u"Reference"},
      {ReferenceTo(IntegerType()), u"Integer&"},
      {ReferenceTo(IntegerType(kBooleanMask)), u"boolean&"},
      {ArrayOf(), u"Array"},
      {ArrayOf(RealType(), {3}), u"Real[3]"},
      {ArrayOf(RealType(), {4}), u"Real[4]"},
      {ArrayOf(RealType(), {3, kOpen}), u"Real[3][]"},
      {ReferenceTo(ArrayOf(ReferenceTo(StringType()), {kOpen, 2})), u"String&[][2]&"},
      {HashOf(), u"Hash"},
      {HashOf(ArrayOf(ClassType(*point))), u"Hash<Geometry::Point[]>"},
      {NamedType(u"Window"), u"Window"},
  };
  for (const auto& [type, text] : types) {
    // Comparing a copy, not the row itself, shows that equality goes by content and not by sharing
    // one prototype.
    const Type copy = type;
    EXPECT_EQ(copy.FormatTypeName(), text);
    for (const auto& [other, other_text] : types) {
      EXPECT_EQ(copy.IsEqual(other), text == other_text) << testing::PrintToString(text);
    }
  }
}

TEST(TypeDescriptor, AddsAndRemovesReferencesInPlace) {
  Type type;
  // Source and destination are the same object, so the old type must be taken over before it is
  // overwritten. Wrapping void gives the untyped Reference.
  type.AssignReferenceTo(type);
  EXPECT_EQ(type.FormatTypeName(), u"Reference");

  const auto point = MakeClass(u"Point");
  type = HashOf(ArrayOf(ReferenceTo(ClassType(*point)), {2, 3}));
  type.AssignReferenceTo(type);
  type.AssignReferenceTo(type);
  EXPECT_TRUE(IsReferenceToReferencePrototype(type.prototype.get()));
  // Both lookups pass through the two references. The element prototype is the Hash's array, while
  // the class is found deeper still, behind the array and its Reference elements.
  EXPECT_EQ(FormatPrototypeName(type.GetElementPrototype()), u"Point&[2][3]");
  EXPECT_EQ(type.GetClassInfo(), point.get());

  // One call strips both references and arrives at the Hash itself.
  type.AssignDereferenced(type);
  EXPECT_EQ(type.FormatTypeName(), u"Hash<Point&[2][3]>");
}

TEST(TypeDescriptor, RatesConversionsAmongBuiltInTypes) {
  // Integer types are rated by whether every source value fits: uint8 into int16 is exact, uint32
  // into int32 is weak. A constant is rated by its own value, so 127 is exact for int8 and 128 is
  // weak. Booleans hold 0 and -1, which makes the constant 1 weak. An untyped Array or Reference
  // accepts a typed one exactly, while the opposite direction is only weak, because the content is
  // not known from the type.
  const struct {
    Type target;
    Type source;
    RTMConversionLevel level;
  } cases[] = {
      {IntegerType(), IntegerType(kUint32Mask), kExact},
      {IntegerType(kUint32Mask), IntegerType(), kWeak},
      {IntegerType(kInt32Mask), IntegerType(kUint32Mask), kWeak},
      {IntegerType(kInt16Mask), IntegerType(kUint8Mask), kExact},
      {IntegerType(kInt8Mask), ConstantOf(127), kExact},
      {IntegerType(kInt8Mask), ConstantOf(128), kWeak},
      {IntegerType(kUint8Mask), ConstantOf(255), kExact},
      {IntegerType(kUint8Mask), ConstantOf(-1), kWeak},
      {IntegerType(kInt8Mask), ConstantOf(-128), kExact},
      {IntegerType(kInt8Mask), ConstantOf(-129), kWeak},
      {IntegerType(kUint32Mask), ConstantOf(0xFFFFFFFF), kExact},
      {IntegerType(), ConstantOf(INT64_MAX), kExact},
      {IntegerType(kBooleanMask), ConstantOf(0), kExact},
      {IntegerType(kBooleanMask), ConstantOf(-1), kExact},
      {IntegerType(kBooleanMask), ConstantOf(1), kWeak},
      {IntegerType(), RealType(), kWeak},
      {IntegerType(), HashOf(), kImpossible},
      {RealType(), ReferenceTo(IntegerType()), kConvertible},
      {RealType(), StringType(), kImpossible},
      {StringType(), IntegerType(), kImpossible},
      {StringType(), {}, kImpossible},
      {{}, StringType(), kImpossible},
      {ReferenceTo(), WithFlags(kTypeConst, StringType()), kExact},
      {StringType(), ReferenceTo(), kWeak},
      {ReferenceTo(StringType()), ReferenceTo(), kWeak},
      {ReferenceTo(StringType()), WithFlags(kTypeHasValue | kTypeConst, ReferenceTo()), kExact},
      {ReferenceTo(StringType()), WithFlags(kTypeConst, StringType()), kImpossible},
      {ArrayOf(), ArrayOf(RealType()), kExact},
      {ArrayOf(RealType()), ArrayOf(), kWeak},
      {ArrayOf(RealType(), {3}), ArrayOf(RealType(), {4}), kImpossible},
      {ArrayOf(RealType()), ArrayOf(IntegerType()), kImpossible},
      {HashOf(RealType()), HashOf(StringType()), kExact},
      {HashOf(RealType()), ArrayOf(RealType()), kExact},
      {HashOf(RealType()), ArrayOf(), kWeak},
      {HashOf(), IntegerType(), kImpossible},
      {NamedType(u"File"), NamedType(u"File"), kExact},
      {NamedType(u"File"), NamedType(u"file"), kImpossible},
  };
  for (const auto& test : cases) {
    // The row number is the distance from the start of the table, which works only because test is
    // a reference into it and not a copy.
    EXPECT_EQ(test.target.GetConversionLevel(test.source), test.level) << "row " << &test - cases;
  }
}

TEST(TypeDescriptor, RatesConversionsThroughClasses) {
  const auto base = MakeClass(u"Base");
  const auto derived = MakeClass(u"Derived", {Public(*base)});
  // Derived can be read as a String and can be assigned from a Real or another Derived. Base has
  // no operators at all, so each difference below comes from these three or from the inheritance.
  ASSERT_OK(Define(*derived, u"operator String&"));
  ASSERT_OK(Define(*derived, u"operator :=", 0, {RealType()}));
  ASSERT_OK(Define(*derived, u"operator :=", 0, {ClassType(*derived)}));

  EXPECT_EQ(ReferenceTo(ClassType(*base)).GetConversionLevel(ClassType(*derived)), kExact);
  EXPECT_EQ(ClassType(*derived).GetConversionLevel(ClassType(*base)), kImpossible);
  EXPECT_EQ(StringType().GetConversionLevel(ClassType(*derived)), kExact);
  // The assignment operator works in one direction: Derived can take a Real but does not turn into
  // one.
  EXPECT_EQ(RealType().GetConversionLevel(ClassType(*derived)), kImpossible);
  EXPECT_EQ(ClassType(*derived).GetConversionLevel(RealType()), kConvertible);
  // Conversions do not chain, and the operator that takes the class itself does not recurse.
  EXPECT_EQ(ClassType(*derived).GetConversionLevel(IntegerType()), kImpossible);
  // Without class conversions an instance fits its own class only.
  EXPECT_EQ(ClassType(*base).GetConversionLevel(ClassType(*base), RTMConversionMode::kBuiltInOnly),
            kExact);
  EXPECT_EQ(ReferenceTo(ClassType(*base))
                .GetConversionLevel(ClassType(*derived), RTMConversionMode::kBuiltInOnly),
            kImpossible);
  // The operator that takes Derived is what counts here. Base declares none, so it does not accept
  // even its own class.
  EXPECT_TRUE(derived->AcceptsAssignmentFrom(*ClassType(*derived).prototype));
  EXPECT_FALSE(base->AcceptsAssignmentFrom(*ClassType(*base).prototype));
}

TEST(PrototypeInfo, MatchesByItsWorstArgument) {
  RTMPrototypeInfo original;
  original.AddArgument(IntegerType(kInt32Mask), u"count");
  original.AddArgument(RealType(), u"scale");
  original.SetDefaultValue(1, std::make_unique<RTMReal>(1.5));
  // A constant type brings its value along as the default, so mode needs no SetDefaultValue.
  original.AddArgument(ConstantOf(7), u"mode");
  // The copy must carry the defaults with it, and original stays unchanged for the signature check
  // at the end.
  RTMPrototypeInfo function = original;
  EXPECT_EQ(As<RTMInteger>(function.GetDefaultValue(2))->Value(), 7);

  const auto match = [&](const std::vector<Type>& types) { return function.MatchArguments(types); };
  const Type count = IntegerType(kInt32Mask);
  // count has no default, so it cannot be left out; scale and mode can, which is why count alone
  // is an exact match.
  EXPECT_EQ(match({}), kImpossible);
  EXPECT_EQ(match({count}), kExact);
  EXPECT_EQ(match({count, count}), kConvertible);
  // Real to int32 is weak and Integer to Real is convertible, so the whole match is weak.
  EXPECT_EQ(match({RealType(), count}), kWeak);
  EXPECT_EQ(match({count, RealType(), count, HashOf()}), kImpossible);

  function.SetFlags(kFunctionVariadic);
  // The surplus Hash, which made the match impossible before, no longer lowers the rating once the
  // function is variadic.
  EXPECT_EQ(match({count, RealType(), count, HashOf()}), kExact);
  // The arguments are still the same; the flag alone makes the signatures differ.
  EXPECT_FALSE(function.IsSameSignature(original));
}

}  // namespace
}  // namespace pimora::test
