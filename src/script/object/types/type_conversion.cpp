// How well a value of one type fits another: the rule under every assignment check and every
// choice among overloads.
#include <algorithm>
#include <bit>

#include "script/object/types/class_info.h"
#include "script/object/types/structure.h"
#include "script/object/types/type_descriptor.h"
#include "script/object/values/hash.h"
#include "script/object/values/integer.h"

namespace pimora {
namespace {

using enum RTMConversionLevel;

// Grades how well a source type fits a target type, from kExact to kImpossible. GetConversionLevel
// is called on the target; it settles void, the null constant and untyped References, then reduces
// both sides to their final value prototypes for ValueToValue, which picks a rule by type code.
// Integers are compared by width and sign, containers by their element types, and objects by class
// or type name. For a constant Integer the value held in the source's prototype decides, not its
// declared width.
RTMConversionLevel ExactIf(bool fits) { return fits ? kExact : kImpossible; }

// The untyped Reference, or a variable of that type.
bool IsUntypedReference(const RTMObject* prototype) {
  if (IsBoundReferencePrototype(prototype)) prototype = GetNestedPrototype(prototype);
  return As<RTMReference>(prototype) && !GetNestedPrototype(prototype);
}

const RTMClassInfo* ClassOfInstance(const RTMObject& prototype) {
  const RTMClassInfo* class_info = prototype.GetClassInfo();
  // Null for a dynamic structure, which has no class, and for an object that is not a structure;
  // ValueToValue then goes by type name where it can.
  return class_info && CastTo<RTMStructure>(&prototype) ? class_info : nullptr;
}

// ---- Integers ----

struct IntegerRange {
  int bits;
  bool is_signed;
};

IntegerRange RangeOfMask(uint64_t mask) {
  const bool is_signed = (mask & kSignMask) != 0;
  const auto used_bits = static_cast<int>(std::bit_width(mask & ~kSignMask));
  // Rounds up to the next width, so nine used bits count as 16. The 0 catches a mask with no bits
  // besides the sign, which counts as one bit wide.
  for (const int bits : {0, 8, 16, 32}) {
    if (used_bits <= bits) return {std::max(bits, 1), is_signed};
  }
  return {64, is_signed};
}

// A constant counts as the narrowest range that holds it. The odd widths are for positive values
// that leave the sign bit free, and so fit the signed type as well as the unsigned one.
IntegerRange RangeOfConstant(const RTMInteger& constant, IntegerRange target) {
  const int64_t value = constant.Value();
  // Zero takes the target's sign so that it fits a one-bit target too, where equal widths need
  // equal signs.
  if (value == 0) return {1, target.is_signed};

  if (value < 0) {
    for (const int bits : {1, 8, 16, 32}) {
      if (value >= -(int64_t{1} << (bits - 1))) return {bits, true};
    }
  } else {
    // 100 gets 7 bits, less than either 8-bit type, so it is exact for both. 200 gets 8 unsigned
    // bits: exact for unsigned 8, weak for signed 8.
    for (const int bits : {7, 8, 15, 16, 31, 32}) {
      if (value < int64_t{1} << bits) return {bits, false};
    }
  }
  return {RangeOfMask(constant.Mask()).bits, value < 0};
}

RTMConversionLevel IntegerToInteger(const RTMInteger& target, const RTMInteger& source,
                                    bool is_constant) {
  const IntegerRange to = RangeOfMask(target.Mask());
  // Must come before the widths are compared: -1 counts as one bit, so an unsigned 8-bit target
  // would pass as the wider type and give kExact.
  if (is_constant && source.Value() < 0 && !to.is_signed) return kWeak;

  const IntegerRange from = is_constant ? RangeOfConstant(source, to) : RangeOfMask(source.Mask());
  if (to.bits != from.bits) return to.bits > from.bits ? kExact : kWeak;
  return to.is_signed == from.is_signed || to.bits == 64 ? kExact : kWeak;
}

RTMConversionLevel ToInteger(const RTMInteger& target, const RTMObject& source, bool is_constant) {
  switch (source.Type()) {
    case TypeCode::kInteger:
      return IntegerToInteger(target, *As<RTMInteger>(&source), is_constant);
    case TypeCode::kReal:
    case TypeCode::kString:
    case TypeCode::kArray:
      return kWeak;
    default:
      return kImpossible;
  }
}

// ---- Containers ----

RTMConversionLevel ToArray(const RTMArray& target, const RTMObject& source) {
  const auto* array = As<RTMArray>(&source);
  if (!array) return kImpossible;

  const RTMObject* target_element = target.GetInnermostPrototype();
  const RTMObject* source_element = array->GetInnermostPrototype();
  // A different number of dimensions is tolerated just for a source without an element type, and
  // rules out a typed source even if the target is untyped.
  if (target.GetDimensions() != array->GetDimensions()) return source_element ? kImpossible : kWeak;
  if (!target_element) return kExact;
  return source_element ? ExactIf(IsSameType(target_element, source_element)) : kWeak;
}

RTMConversionLevel ToHash(const RTMHash& target, const RTMObject& source) {
  const auto* array = As<RTMArray>(&source);
  // One Hash fits another whatever their element types; those are compared just for an Array
  // source.
  if (!array) return ExactIf(source.Type() == TypeCode::kHash);
  if (IsSameType(target.ElementPrototype(), array->ElementPrototype())) return kExact;
  return array->ElementPrototype() ? kImpossible : kWeak;
}

// ---- Any two types that are not References ----

RTMConversionLevel ValueToValue(const RTMObject& target, RTMObject& source, bool is_constant,
                                RTMConversionMode mode) {
  const bool with_classes = mode == RTMConversionMode::kWithClasses;
  const auto by_name = [&] {
    return ExactIf(target.GetValueTypeName() == source.GetValueTypeName());
  };

  // Objects are settled before the target's type is looked at, so a class can convert to an
  // Integer through ConvertsTo, where ToInteger would answer kImpossible.
  if (source.Type() == TypeCode::kObject) {
    const RTMClassInfo* source_class = ClassOfInstance(source);
    // Without class conversions an instance still fits its own class.
    if (!source_class || !with_classes) return by_name();
    return ExactIf(source_class->ConvertsTo(target));
  }

  switch (target.Type()) {
    case TypeCode::kInteger:
      return ToInteger(*As<RTMInteger>(&target), source, is_constant);
    case TypeCode::kReal:
      if (source.Type() == TypeCode::kInteger) return kConvertible;
      return ExactIf(source.Type() == TypeCode::kReal);
    case TypeCode::kString:
      return ExactIf(source.Type() == TypeCode::kString);
    case TypeCode::kArray:
      return ToArray(*As<RTMArray>(&target), source);
    case TypeCode::kHash:
      return ToHash(*As<RTMHash>(&target), source);
    default:
      break;
  }

  const RTMClassInfo* target_class = ClassOfInstance(target);
  if (!target_class) return by_name();
  return with_classes && target_class->AcceptsAssignmentFrom(source) ? kConvertible : kImpossible;
}

}  // namespace

RTMConversionLevel RTMTypeDescriptor::GetConversionLevel(const RTMTypeDescriptor& source,
                                                         RTMConversionMode mode) const {
  if (IsVoid()) return kImpossible;

  const bool source_is_untyped = IsUntypedReference(source.prototype.get());
  if (IsBoundReferencePrototype(prototype.get())) {
    // Tested ahead of the const rule, so that the rule cannot refuse the null constant.
    if (source_is_untyped && source.HasValue()) return kExact;  // The null constant.
    if (source.IsConst() && !IsConst()) return kImpossible;
  }
  // Stands before the tests on the source, so an untyped target accepts a void source as well. The
  // reverse, an untyped source for a typed target, is weak.
  if (IsUntypedReference(prototype.get())) return kExact;
  if (source_is_untyped) return kWeak;
  if (source.IsVoid()) return kImpossible;

  const RTMObject* target_value = FinalValue(prototype.get());
  if (!target_value) return kExact;
  RTMObject* source_value = FinalValue(source.prototype.get());
  if (!source_value) return kWeak;
  return ValueToValue(*target_value, *source_value, source.HasValue(), mode);
}

}  // namespace pimora
