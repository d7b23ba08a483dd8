/*
 * Carries out what scripts do with an integer: assignment, operators, comparison, bit and text
 * methods, saving and dumping. Computation runs on whole 64-bit values, and SetValue then narrows
 * the result by the object's mask, so an operation usually keeps the width of its left side.
 * Logical operators turn the object into a boolean, and loading replaces value and mask together.
 * A Real on the right moves the operation over to a Real, which then stands in for the Integer.
 * Move and Operate take over their source only when they succeed; after an error it is still the
 * caller's.
 */
#include "script/object/values/integer.h"

#include <algorithm>
#include <bit>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/math/rounding.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"

namespace pimora {
namespace {

// One row ties together the names that a width goes by: the type code, the mask, the bit count and
// the word shown to scripts.
struct Width {
  TypeCode type;
  uint64_t mask;
  int bits;
  std::u16string_view name;
};

// Kept out of the table below because it is the answer when a search there finds nothing.
constexpr Width kFullWidth = {TypeCode::kInteger, kInt64Mask, 64, RTMInteger::kTypeName};
constexpr Width kNarrowWidths[] = {
    {TypeCode::kBoolean, kBooleanMask, 1, u"boolean"}, {TypeCode::kInt8, kInt8Mask, 8, u"int8"},
    {TypeCode::kUint8, kUint8Mask, 8, u"uint8"},       {TypeCode::kInt16, kInt16Mask, 16, u"int16"},
    {TypeCode::kUint16, kUint16Mask, 16, u"uint16"},   {TypeCode::kInt32, kInt32Mask, 32, u"int32"},
    {TypeCode::kUint32, kUint32Mask, 32, u"uint32"},
};

// The member pointer picks the column to search, so one function serves lookups by type and by
// mask. It cannot fail: a mask that no row has, such as 0xFFF, gives the full width.
template <typename Key>
const Width& FindWidth(Key Width::*field, Key key) {
  const Width* found = std::ranges::find(kNarrowWidths, key, field);
  return found != std::end(kNarrowWidths) ? *found : kFullWidth;
}

// Subtracting as unsigned avoids signed overflow. The most negative value has no positive
// counterpart and comes back as itself.
int64_t Negate(int64_t value) { return static_cast<int64_t>(0 - static_cast<uint64_t>(value)); }

// What an Integer, a String or a File counts as in integer arithmetic.
std::optional<int64_t> ReadAsInteger(RTMObject& value) {
  // Reals are not read here, since callers treat them differently: Move rounds them, Operate
  // changes over to Real arithmetic, and Compare compares as doubles.
  if (const auto* integer = As<RTMInteger>(&value)) return integer->Value();
  if (const auto* string = As<RTMString>(&value)) return string->ToInteger();
  if (ScriptFile* file = value.AsScriptFile()) return file->GetFilePosition();
  return std::nullopt;
}

// Rotates the bits that the Integer's width has. A negative count rotates to the right.
int64_t RotateLeft(const RTMInteger& integer, int64_t count) {
  const int bits = FindWidth(&Width::type, integer.GetStorageTypeCode()).bits;
  const int unused_bits = 64 - bits;
  // Each width is a power of two, so the mask works as a modulo that also handles negative counts.
  // With 8 bits, -1 becomes 7 places to the left, which is one to the right.
  const auto places = static_cast<int>(count & (bits - 1));

  // Working in the top bits lets the last shift extend the sign.
  const uint64_t top = static_cast<uint64_t>(integer.Value()) << unused_bits;
  // Zero places needs its own case, because at full width the right shift would be by 64, which is
  // undefined. For a uint8 of 0x81 and one place, the top bit comes round to the bottom and the
  // result is 0x03; stray bits below the width fall out in the last shift.
  const uint64_t rotated = places == 0 ? top : (top << places) | (top >> (bits - places));
  const bool is_signed = (integer.Mask() & kSignMask) != 0;
  // The sign must be extended before the value is stored. An int8 of 64 rotated by one gives -128;
  // left as 128, it would be narrowed to 0.
  return is_signed ? static_cast<int64_t>(rotated) >> unused_bits
                   : static_cast<int64_t>(rotated >> unused_bits);
}

// ---- Script methods.

ZAMError StoreAndReturn(RTMInteger& self, MethodCall& call, int64_t value) {
  self.SetValue(value);
  // Answers the value as narrowed, which can differ from the one passed in.
  return call.Return(self.Value());
}

ZAMError ScriptChar(RTMInteger& self, MethodCall& call) {
  // Keeps the low 16 bits as a single UTF-16 unit: both 65 and 0x10041 give "A".
  const auto unit = static_cast<char16_t>(self.Value());
  return call.Return(std::u16string_view(&unit, 1));
}

// What Format answers. A radix of 2 or more is unsigned. Any other is signed: its negation, or else
// decimal. The digits are written from the end of the room, the last first.
std::u16string_view FormatOf(int64_t value, int32_t radix, int32_t width, NumberTextRoom& room) {
  constexpr int32_t kMaxWidth = 256;
  constexpr std::u16string_view kDigits = u"0123456789ABCDEF";
  static_assert(std::tuple_size_v<NumberTextRoom> > kMaxWidth);

  const bool negative = radix <= 1 && value < 0;
  // Widening before std::abs matters for the most negative int32_t, whose magnitude does not fit
  // 32 bits. Radix -16 gives base 16, while -1, 0 and 1 give base 10.
  const auto base = static_cast<uint64_t>(radix < -1 || radix > 1 ? std::abs(int64_t{radix}) : 10);
  // A width outside 1 to 256 counts as none, and the text is then as long as the number needs.
  const bool exact = width >= 1 && width <= kMaxWidth;

  size_t start = room.size();
  auto rest = static_cast<uint64_t>(negative ? Negate(value) : value);
  // The body runs at least once, so zero still gets its "0". With a width it runs exactly that
  // many times, padding with zeros or dropping high digits: 255 in radix 16 is "00FF" at width 4
  // and "F" at width 1.
  do {
    const uint64_t digit = rest % base;
    // Bases above 16 are computed correctly but run out of digit characters: in radix 20, 35 is
    // "1F" and 39 is "1?".
    room[--start] = digit < kDigits.size() ? kDigits[digit] : u'?';
    rest /= base;
  } while (exact ? room.size() - start < static_cast<size_t>(width) : rest != 0);

  // This keeps the text at the asked width: -5 in decimal at width 3 goes from "005" to "-05".
  if (negative && exact) ++start;  // The sign takes the place of the first digit.
  if (negative) room[--start] = u'-';
  return {room.data() + start, room.size() - start};
}

ZAMError ScriptFormat(RTMInteger& self, MethodCall& call, int32_t radix, int32_t width) {
  NumberTextRoom room;
  return call.Return(FormatOf(self.Value(), radix, width, room));
}

ZAMError ScriptAbs(RTMInteger& self, MethodCall& call) {
  // Nothing is stored, so the answer is not narrowed to the object's width: an int8 of -128
  // answers 128.
  return call.Return(self.Value() < 0 ? Negate(self.Value()) : self.Value());
}

ZAMError ScriptTestBit(RTMInteger& self, MethodCall& call, uint32_t bit) {
  // The range test must come first, since shifting by 64 or more is undefined. Such bits read as
  // clear.
  return call.Return(bit < 64 && ((self.Value() >> bit) & 1) != 0);
}

ZAMError ScriptSetBit(RTMInteger& self, MethodCall& call, int32_t bit) {
  // Narrowing takes the sign from bit 63 alone. On an int8 of 0, setting bit 7 leaves 0, while
  // setting bit 63 gives -128.
  return StoreAndReturn(self, call, self.Value() | ShiftIntegerLeft(1, bit));
}

ZAMError ScriptResetBit(RTMInteger& self, MethodCall& call, int32_t bit) {
  return StoreAndReturn(self, call, self.Value() & ~ShiftIntegerLeft(1, bit));
}

ZAMError ScriptRotateLeft(RTMInteger& self, MethodCall& call, int32_t count) {
  return StoreAndReturn(self, call, RotateLeft(self, count));
}

ZAMError ScriptRotateRight(RTMInteger& self, MethodCall& call, int32_t count) {
  // The count is widened before it is negated, because the most negative int32_t has no positive
  // counterpart in 32 bits.
  return StoreAndReturn(self, call, RotateLeft(self, -int64_t{count}));
}

ZAMError ScriptShiftLeft(RTMInteger& self, MethodCall& call, int32_t count) {
  return StoreAndReturn(self, call, ShiftIntegerLeft(self.Value(), count));
}

ZAMError ScriptShiftRight(RTMInteger& self, MethodCall& call, int32_t count) {
  // The shift copies the sign, so a negative value ends at -1, not 0, once everything is shifted
  // out.
  return StoreAndReturn(self, call, ShiftIntegerRight(self.Value(), count));
}

MethodEntry IntegerText(std::u16string_view name) {
  MethodEntry entry = Query<&ScriptFormat>(name, 1, 3);
  // FormatOf needs neither an Integer nor a MethodCall, so the entry can offer it beside the
  // ordinary method for use on a bare number.
  entry.integer_text = &FormatOf;
  return entry;
}

}  // namespace

const MethodTable& RTMInteger::Methods() {
  static const MethodTable table(
      {
          Query<&ScriptChar>(u"Char", 1),
          IntegerText(u"Format"),
          Query<&ScriptAbs>(u"Abs", 1),
          Query<&ScriptTestBit>(u"TestBit", 2),
          Method<&ScriptSetBit>(u"SetBit", 2),
          Method<&ScriptResetBit>(u"ResetBit", 2),
          Method<&ScriptRotateLeft>(u"RotateLeft", 2),
          Method<&ScriptRotateRight>(u"RotateRight", 2),
          Method<&ScriptShiftLeft>(u"ShiftLeft", 2),
          Method<&ScriptShiftRight>(u"ShiftRight", 2),
      },
      {.unknown_name = kUnknownMemberFunction, .bad_index = kBadMemberFunctionIndex});
  return table;
}

// A mask can come from a file, so this takes the narrowest width that holds any mask.
TypeCode RTMInteger::GetStorageTypeCode() const {
  const bool is_signed = (Mask() & kSignMask) != 0;
  // The sign bit is taken off first, or each signed mask would count as 64 bits wide. A mask of
  // kSignMask | 0xFFF has 12 magnitude bits and gives kInt16; with no magnitude bits the answer is
  // kBoolean, signed or not.
  const int magnitude_bits = static_cast<int>(std::bit_width(Mask() & ~kSignMask));
  if (magnitude_bits > 32) return TypeCode::kInteger;
  if (magnitude_bits > 16) return is_signed ? TypeCode::kInt32 : TypeCode::kUint32;
  if (magnitude_bits > 8) return is_signed ? TypeCode::kInt16 : TypeCode::kUint16;
  if (magnitude_bits > 0) return is_signed ? TypeCode::kInt8 : TypeCode::kUint8;
  return TypeCode::kBoolean;
}

uint64_t RTMInteger::MaskOfTypeCode(TypeCode type) { return FindWidth(&Width::type, type).mask; }

std::u16string_view RTMInteger::GetValueTypeName() const {
  // Needs an exact mask, unlike GetStorageTypeCode: 0xFFF is stored as a uint16 but named
  // "Integer".
  return FindWidth(&Width::mask, Mask()).name;
}

ValuePtr RTMInteger::Duplicate() { return std::make_unique<RTMInteger>(Value(), Mask()); }

ZAMError RTMInteger::Move(RTMValueContext& context, ValuePtr& source) {
  RTMObject* value = FinalValue(source.get());
  if (!value) return kNoSourceObject;

  const auto* real = As<RTMReal>(value);
  const std::optional<int64_t> number =
      real ? RoundDoubleToInt64(real->Value()) : ReadAsInteger(*value);
  if (!number) return u"定義されていない Integer 型への代入操作です。";
  // The target's width stays and the source's is ignored, so assigning 200 to an int8 stores 72.
  SetValue(*number);
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMInteger::UnaryOperate(RTMValueContext& /*context*/, UnaryOperator op) {
  switch (op) {
    case UnaryOperator::kPlus:
      return zamErrSuccess;
    case UnaryOperator::kNegate:
      // The negated value is narrowed too: an int8 of -128 becomes 128 and is stored as 0.
      SetValue(Negate(Value()));
      return zamErrSuccess;
    case UnaryOperator::kComplement:
      SetValue(~Value());
      return zamErrSuccess;
    case UnaryOperator::kLogicalNot:
      SetValue(ScriptTruth(Value() == 0));
      // The width changes along with the value, so later stores into this object are narrowed as
      // for a boolean.
      cell_.mask = kBooleanMask;
      return zamErrSuccess;
  }
  return u"Integer 型に未定義の単項演算子です。";
}

ZAMError RTMInteger::Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) {
  RTMObject* value = FinalValue(source.get());
  if (!value) return kNoSourceObject;

  if (As<RTMReal>(value)) {
    std::unique_ptr<RTMReal> result = context.NewReal(static_cast<double>(Value()));
    // The Real's Operate reads and releases the source, so this branch must not release it again.
    // If it fails, the new Real is dropped and this Integer is unchanged.
    RETURN_IF_ERROR(result->Operate(context, op, source));
    SetSubstitute(std::move(result));
    return zamErrSuccess;
  }

  const bool logical = op == BinaryOperator::kLogicalAnd || op == BinaryOperator::kLogicalOr;
  const auto* string = As<RTMString>(value);
  // For the logical operators a String counts by its length, so "0" is true and "" is false. The
  // other operators use the number it spells.
  const std::optional<int64_t> operand =
      logical && string ? std::ssize(string->View()) : ReadAsInteger(*value);
  if (!operand) return u"定義されていない Integer 型への変換操作です。";

  int64_t result = 0;
  if (!ComputeInteger(op, Value(), *operand, result)) {
    // ComputeInteger reports both failures as false. For a known dividing operator the cause can
    // only be a zero divisor.
    const bool divides = op == BinaryOperator::kDivide || op == BinaryOperator::kModulo;
    return divides ? u"零除算エラー。\n" : u"未定義の二項演算子です。";
  }
  // Narrowing happens after the arithmetic: a uint8 of 200 plus 100 is 300, stored as 44.
  SetValue(result);
  if (logical) cell_.mask = kBooleanMask;
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMInteger::Compare(RTMValueContext& /*context*/, int32_t& truth, Comparison comparison,
                             RTMObject& other) {
  if (const auto* real = As<RTMReal>(&other)) {
    // Integers beyond 2^53 may be rounded here, so 2^53 + 1 compares as equal to a Real of 2^53.
    CompareValues(truth, comparison, static_cast<double>(Value()), real->Value());
    return zamErrSuccess;
  }
  const std::optional<int64_t> number = ReadAsInteger(other);
  if (!number) return u"定義されていない Integer 型への変換です。";
  CompareValues(truth, comparison, Value(), *number);
  return zamErrSuccess;
}

ZAMError RTMInteger::ToBoolean(int32_t& truth) {
  truth = ScriptTruth(Value() != 0);
  return zamErrSuccess;
}

ZAMError RTMInteger::Save(ZAMFileObject& file, RTMValueContext& /*context*/) {
  BinaryWriter out(file);
  // Load reads in this same order, value before mask.
  out.WriteI64(Value());
  out.WriteU64(Mask());
  return out.Result(u"整数値の保存に失敗しました。");
}

ZAMError RTMInteger::Load(ZAMFileObject& file, RTMValueContext& /*context*/) {
  BinaryReader in(file);
  const int64_t value = in.ReadI64();
  const uint64_t mask = in.ReadU64();
  if (in.Failed()) return u"整数値の読み込みに失敗しました。";
  // Reset is needed because SetValue would narrow the loaded value by the mask that the object had
  // before. Both reads are checked first, so a failed load leaves the object as it was.
  Reset(value, mask);
  return zamErrSuccess;
}

ZAMError RTMInteger::DumpObject(EStreamBuffer& out, int /*level*/, RTMValueContext& /*context*/) {
  constexpr int64_t kLargestDecimal = 0x10000;
  // From -65536 to 65536 the dump is decimal. Beyond that it is hexadecimal, and a negative number
  // shows its unsigned 64-bit pattern.
  if (Value() >= -kLargestDecimal && Value() <= kLargestDecimal) {
    DumpText(out, EWideString(Value()));
  } else {
    EWideString digits;
    digits.FormatHex(static_cast<uint64_t>(Value()));
    DumpText(out, u"0" + digits + u"H");
  }
  return zamErrSuccess;
}

}  // namespace pimora
