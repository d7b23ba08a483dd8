// The part of TypeParser that reads function prototypes.
#include <algorithm>

#include "script/compiler/compilation.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/names/type_parser.h"
#include "script/compiler/preprocessor/evaluator.h"

namespace pimora {
namespace {

constexpr std::u16string_view kOperatorWord = u"operator";

struct Modifier {
  std::u16string_view word;
  uint32_t flag;
};

constexpr Modifier kModifiers[] = {
    {u"const", kFunctionConst},   {u"static", kFunctionStatic}, {u"abstract", kFunctionAbstract},
    {u"native", kFunctionNative}, {u"inline", kFunctionInline},
};

std::u16string ReadNameComponent(RTMSourceStream& line) {
  const Token token = ReadToken(line);
  return token == u"~" ? JoinTexts(u"~", ReadToken(line).text) : std::u16string(token.text);
}

// Like ReadQualifiedName, but a component may be a destructor's. "::~" is a single token.
QualifiedName ReadFunctionName(RTMSourceStream& line) {
  QualifiedName name(ReadNameComponent(line));
  for (;;) {
    if (line.AcceptToken(u"::")) {
      name.AddComponent(ReadNameComponent(line));
    } else if (line.AcceptToken(u"::~")) {
      name.AddComponent(JoinTexts(u"~", ReadToken(line).text));
    } else {
      return name;
    }
  }
}

void SetNames(RTMPrototypeInfo& prototype, const QualifiedName& name,
              std::u16string_view operator_suffix = {}) {
  const std::u16string_view space = operator_suffix.empty() ? u"" : u" ";
  prototype.SetName(JoinTexts(name.Last(), space, operator_suffix));
  prototype.SetFullName(JoinTexts(name.Full(), space, operator_suffix));
}

void AddFlag(RTMPrototypeInfo& prototype, uint32_t flag) {
  prototype.SetFlags(prototype.GetFlags() | flag);
}

}  // namespace

ZAMError TypeParser::ParsePrototype(RTMPrototypeInfo& prototype, RTMSourceStream& line) {
  RETURN_IF_ERROR(ParseReturnTypeAndName(prototype, line));
  if (!line.AcceptChar(u"(")) return u"関数プロトタイプ構文に引数が見つかりません。";
  RETURN_IF_ERROR(ParseArgumentList(prototype, line));
  return ParseModifiers(prototype, line);
}

// The first words are read as a name, and only if that leads nowhere again as a return type.
ZAMError TypeParser::ParseReturnTypeAndName(RTMPrototypeInfo& prototype, RTMSourceStream& line) {
  const int start = line.GetPosition();
  QualifiedName name = ReadFunctionName(line);
  RTMTypeDescriptor return_type;

  if (name.Last() == kOperatorWord) {  // A conversion, named after its result.
    RETURN_IF_ERROR(ParseTypeDescriptor(return_type, line));
    SetNames(prototype, name, return_type.FormatTypeName());
  } else if (IsNextOneOf(line, u"(")) {
    if (state_.Options().IsStrict())
      RETURN_IF_ERROR(state_.Warn(u"関数の返り値型が省略されています"));
    return_type.prototype = std::make_unique<RTMReference>();
    SetNames(prototype, name);
  } else {
    line.SetPosition(start);
    RETURN_IF_ERROR(ParseTypeDescriptor(return_type, line));
    name = ReadFunctionName(line);
    std::u16string sign;
    if (name.Last() == kOperatorWord) {
      RETURN_IF_ERROR(ParseOperatorSign(sign, line));
    } else {
      AddFlag(prototype, kFunctionOverrides);
    }
    SetNames(prototype, name, sign);
  }
  prototype.SetReturnType(std::move(return_type));
  return zamErrSuccess;
}

ZAMError TypeParser::ParseOperatorSign(std::u16string& sign, RTMSourceStream& line) {
  RTMOperatorToken token;
  RETURN_IF_ERROR(ClassifyOperator(state_, token, ReadToken(line).text, OperatorPosition::kInfix));
  if (token.kind == RTMOperatorKind::kConditional) {
    return u"operator として使用できない演算子が指定されています。";
  }
  if (token.kind == RTMOperatorKind::kIndex && !line.AcceptChar(u"]")) {
    return u"[] 演算子の閉じ括弧 ] が見つかりません。";
  }
  sign = GetOperatorFunctionName(token);
  return sign.empty() ? u"不正なオペレーターです。" : zamErrSuccess;
}

ZAMError TypeParser::ParseArgumentList(RTMPrototypeInfo& prototype, RTMSourceStream& line) {
  if (line.AcceptChar(u")")) return zamErrSuccess;
  for (;;) {
    if (line.AcceptToken(u"...")) {
      AddFlag(prototype, kFunctionVariadic);
      return line.AcceptChar(u")") ? zamErrSuccess : u"関数引数の閉じ括弧 ) が見つかりません。";
    }

    RTMTypeDescriptor type;
    RETURN_IF_ERROR(ParseTypeDescriptor(type, line));
    if (type.IsVoid()) {
      if (prototype.GetArgumentCount() != 0) return u"関数の引数に void が指定されています。";
      return line.AcceptChar(u")") ? zamErrSuccess
                                   : u"関数の引数構文の閉じ括弧 ) が見つかりません。";
    }
    RETURN_IF_ERROR(ParseArgument(prototype, std::move(type), line));

    if (line.AcceptChar(u")")) return zamErrSuccess;
    if (!line.AcceptChar(u",")) return u"関数の引数が , 記号で区切られていません。";
  }
}

// What follows the type: a name and a default value, both optional.
ZAMError TypeParser::ParseArgument(RTMPrototypeInfo& prototype, RTMTypeDescriptor type,
                                   RTMSourceStream& line) {
  const RTMClassInfo* class_info = state_.Symbols().GetTypeClassInfo(type);
  if (class_info && !class_info->IsNative() && !class_info->IsStructure() &&
      !As<RTMReference>(type.prototype.get())) {
    RETURN_IF_ERROR(state_.Warn(u"クラスオブジェクトは参照型で渡すことが推奨されます。"));
  }

  const std::u16string_view name = PeekToken(line).IsWord() ? ReadToken(line).text : u"";
  const size_t index = prototype.AddArgument(std::move(type), name);
  if (!IsInitializerSign(PeekToken(line))) return zamErrSuccess;

  RETURN_IF_ERROR(state_.WarnAboutEqualSign(
      ReadToken(line).text,
      u"引数のデフォルト値に = が用いられています。:= を使ってください（推奨）。"));
  RTMTypeDescriptor value(kTypeHasValue, nullptr);
  RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value.prototype, line, 0, u",)"));
  if (prototype.GetArgumentTypes()[index].GetConversionLevel(value) != RTMConversionLevel::kExact) {
    return u"引数初期値の型が適合しません。";
  }
  prototype.SetDefaultValue(index, std::move(value.prototype));
  return zamErrSuccess;
}

ZAMError TypeParser::ParseModifiers(RTMPrototypeInfo& prototype, RTMSourceStream& line) {
  while (!line.IsEndOfStream()) {
    const Token token = ReadToken(line);
    const auto* modifier = std::ranges::find_if(kModifiers, [&](const Modifier& candidate) {
      return state_.Options().MatchKeyword(candidate.word, token.text);
    });
    if (modifier == std::end(kModifiers)) return u"不正な関数修飾子です。";
    AddFlag(prototype, modifier->flag);
  }

  if (prototype.HasFlag(kFunctionConst) && prototype.HasFlag(kFunctionStatic)) {
    return u"関数修飾子として const と static は同時に指定することは出来ません。";
  }
  if (prototype.HasFlag(kFunctionAbstract) && prototype.HasFlag(kFunctionInline)) {
    return u"関数修飾子として abstract と inline は同時に指定することは出来ません。";
  }
  return zamErrSuccess;
}

}  // namespace pimora
