/*
 * Gives the script's Real its assignment, arithmetic, comparison, mathematical methods, saving and
 * dumping. Operands pass through one conversion that accepts a Real, an Integer or a String, so
 * the three are interchangeable on the right-hand side. The mathematical methods answer a new
 * number and leave the object unchanged, while assignment, operators and loading write to it.
 * Assignment and binary operators release their source only after success, so on an error both the
 * object and the source remain as they were.
 */
#include "script/object/values/real.h"

#include <cmath>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"

namespace pimora {
namespace {

constexpr ZAMError kNoRealSource = u"代入元のオブジェクトが存在しません。";
constexpr ZAMError kNotANumberType = u"定義されていない Real 型への変換操作です。";

// An empty result means a type that has no numeric reading, and each caller turns it into an
// error. Integers beyond 2^53 may lose their lowest digits here.
std::optional<double> ReadAsReal(const RTMObject& value) {
  if (const auto* real = As<RTMReal>(&value)) return real->Value();
  if (const auto* integer = As<RTMInteger>(&value)) return static_cast<double>(integer->Value());
  if (const auto* string = As<RTMString>(&value)) return string->ToReal();
  return std::nullopt;
}

// ---- Script methods.

ZAMError ScriptPi(RTMReal& self, MethodCall& call) {
  constexpr double kScriptPi = 3.14159265359;  // Twelve digits, which scripts' results depend on.
  // Pi is a multiplier, not a constant: called on 2 it answers about 6.28318530718.
  return call.Return(self.Value() * kScriptPi);
}

ZAMError ScriptLog(RTMReal& self, MethodCall& call, std::optional<double> base) {
  const double natural = std::log(self.Value());
  // The count includes the Real itself, so more than 1 means a base was passed. Dividing the
  // logarithms changes the base: 100 with base 10 gives 2. An argument that yields no number falls
  // back to base 10, whereas no argument at all gives the natural logarithm.
  return call.Return(call.Count() > 1 ? natural / std::log(base.value_or(10.0)) : natural);
}

ZAMError ScriptPower(RTMReal& self, MethodCall& call, std::optional<double> exponent) {
  // Without a usable exponent the power is 1, which answers the value itself.
  return call.Return(std::pow(self.Value(), exponent.value_or(1.0)));
}

ZAMError ScriptATan(RTMReal& self, MethodCall& call, std::optional<double> x) {
  // With an argument, the Real is the y coordinate and the argument is x, so the quadrant is kept:
  // 1 with -1 gives about 2.356, where a plain arctangent of their quotient would give -0.785.
  return call.Return(x ? std::atan2(self.Value(), *x) : std::atan(self.Value()));
}

template <double (*kFunction)(double)>
ZAMError Apply(RTMReal& self, MethodCall& call) {
  return call.Return(kFunction(self.Value()));
}

// Registers one function in two forms: wrapped by Apply as a script method, and as a bare pointer
// that can be called on a double without a Real object.
template <double (*kFunction)(double)>
MethodEntry Function(std::u16string_view name) {
  MethodEntry entry = Query<&Apply<kFunction>>(name, 1);
  entry.real_function = kFunction;
  return entry;
}

}  // namespace

const MethodTable& RTMReal::Methods() {
  static const MethodTable table(
      {
          Query<&ScriptPi>(u"Pi", 1),
          Function<std::fabs>(u"Abs"),
          Query<&ScriptLog>(u"Log", 1, 2),
          Query<&ScriptPower>(u"Power", 2),
          Function<std::sqrt>(u"Sqrt"),
          Function<std::sin>(u"Sin"),
          Function<std::cos>(u"Cos"),
          Function<std::tan>(u"Tan"),
          Function<std::asin>(u"ASin"),
          Function<std::acos>(u"ACos"),
          Query<&ScriptATan>(u"ATan", 1, 2),
      },
      {.unknown_name = kUnknownMemberFunction,
       .bad_index = u"不正なメンバ関数を呼び出そうとしています。"});
  return table;
}

ValuePtr RTMReal::Duplicate() { return std::make_unique<RTMReal>(value_); }

ZAMError RTMReal::Move(RTMValueContext& context, ValuePtr& source) {
  const RTMObject* value = FinalValue(source.get());
  if (!value) return kNoRealSource;
  const std::optional<double> number = ReadAsReal(*value);
  if (!number) return u"定義されていない Real 型への代入操作です。";
  // Written only once the conversion has succeeded, so a refused type leaves the old number.
  value_ = *number;
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMReal::UnaryOperate(RTMValueContext& /*context*/, UnaryOperator op) {
  if (op == UnaryOperator::kNegate) {
    // Flips the sign even of zero, so 0.0 becomes -0.0.
    value_ = -value_;
  } else if (op != UnaryOperator::kPlus) {
    return u"定義されていない Real 型の単項演算子です。";
  }
  return zamErrSuccess;
}

ZAMError RTMReal::Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) {
  const RTMObject* value = FinalValue(source.get());
  if (!value) return kNoRealSource;
  const std::optional<double> operand = ReadAsReal(*value);
  if (!operand) return kNotANumberType;
  // value_ is both the left operand and the result. That works because ComputeReal takes its
  // operands by value and writes nothing for an operator it refuses. A zero divisor is no error
  // here, unlike with Integers: 1.0 / 0.0 is infinity.
  if (!ComputeReal(op, value_, *operand, value_)) return u"定義されていない Real 型の演算です。";
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMReal::Compare(RTMValueContext& /*context*/, int32_t& truth, Comparison comparison,
                          RTMObject& other) {
  const std::optional<double> number = ReadAsReal(other);
  if (!number) return kNotANumberType;
  CompareValues(truth, comparison, value_, *number);
  return zamErrSuccess;
}

ZAMError RTMReal::Save(ZAMFileObject& file, RTMValueContext& /*context*/) {
  BinaryWriter out(file);
  out.WriteF64(value_);
  return out.Result(u"実数値の書き出しに失敗しました。");
}

ZAMError RTMReal::Load(ZAMFileObject& file, RTMValueContext& /*context*/) {
  BinaryReader in(file);
  const double value = in.ReadF64();
  if (in.Failed()) return u"実数値の読み込みに失敗しました。";
  // Goes through a local so that a failed read cannot disturb the current number.
  value_ = value;
  return zamErrSuccess;
}

ZAMError RTMReal::DumpObject(EStreamBuffer& out, int /*level*/, RTMValueContext& /*context*/) {
  DumpText(out, EWideString(value_));
  return zamErrSuccess;
}

}  // namespace pimora
