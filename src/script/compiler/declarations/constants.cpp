// Constant and Data. A constant exists only while compiling, unless it stands in a Data block: then
// it is an element of that table, which the image keeps.
#include "script/compiler/compilation.h"
#include "script/compiler/declarations/declaration_compiler.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/names/type_parser.h"
#include "script/compiler/preprocessor/evaluator.h"

namespace pimora {

ZAMError DeclarationCompiler::CompileConstant(RTMSourceStream& line) {
  return ReadItems(line, u"定数数が , 記号で区切られていません。",
                   [&] { return CompileConstantItem(line); });
}

ZAMError DeclarationCompiler::CompileConstantItem(RTMSourceStream& line) {
  std::u16string name;
  if (!IsInitializerSign(PeekToken(line))) {
    std::u16string_view written;
    RETURN_IF_ERROR(ReadUserName(written, line, u"定数名に不正な文字が使用されています。"));
    name = Qualify(written);
  }

  const Token sign = ReadToken(line);
  if (!IsInitializerSign(sign)) return u"定数値を := で結び付けてください。";
  RETURN_IF_ERROR(state_.WarnAboutEqualSign(
      sign.text, u"定数値の定義に = が使われています。:= を使用してください（推奨）。"));
  ValuePtr value;
  RETURN_IF_ERROR(state_.Evaluator().EvaluateConstantExpression(value, line, 0, u","));

  if (state_.Blocks().State() == RTMBlockState::kData)
    return AddDataElement(name, std::move(value));
  if (name.empty()) return u"Data ブロックの外の Constant 文では、定数名を省略できません。";
  if (state_.Symbols().AddConstant(name, std::move(value))) return zamErrSuccess;
  return state_.Fail(u"大域定数 '", name, u"' は既に定義されています。");
}

ZAMError DeclarationCompiler::AddDataElement(std::u16string_view name, ValuePtr value) {
  const RTMGlobal& tables = state_.Target().GetData().prototypes;
  auto* table = CastTo<RTMGlobal>(tables.FindVariable(state_.Blocks().Top()->name));
  if (!table) return u"Data 文コンパイラー内部エラー";

  const RTMObject* element_type = table->ElementPrototype();
  if (state_.Options().IsStrict() && element_type && !IsSameType(element_type, value.get())) {
    RETURN_IF_ERROR(state_.Warn(u"Data テーブル要素の型が一致しません"));
  }
  table->AddVariable(name, std::move(value));
  return zamErrSuccess;
}

ZAMError DeclarationCompiler::CompileData(RTMSourceStream& line) {
  std::u16string_view name;
  RETURN_IF_ERROR(ReadUserName(name, line, u"定数テーブル名に不正な文字が使用されています。"));
  if (state_.Target().GetData().prototypes.Names().Find(name) >= 0) {
    return state_.Fail(u"定数テーブル名 '", name, u"' は既に定義されています。");
  }

  const Token form = ReadToken(line);
  if (form.IsEnd()) return OpenDataTable(name, nullptr);
  if (form != u":" && form != u"<") {
    return state_.Fail(u"Data 文に不正なトークン '", form.text, u"' が記述されています。");
  }

  RTMTypeDescriptor type;
  RETURN_IF_ERROR(state_.Types().ParseTypeDescriptor(type, line));
  if (form == u":") {
    if (type.IsVoid()) return u"void 変数が定義されています。";
    return DefineImageVariable(RTMStorage::kData, name, type, nullptr);
  }
  if (!line.AcceptChar(u">")) return u"Data テーブル要素型が '>' で閉じられていません。";
  return OpenDataTable(name, std::move(type.prototype));
}

// A misplaced table is opened all the same, so that its EndData finds it.
ZAMError DeclarationCompiler::OpenDataTable(std::u16string_view name, ValuePtr element_prototype) {
  auto table = std::make_unique<RTMGlobal>();
  table->SetElementPrototype(std::move(element_prototype));
  AddImageVariable(RTMStorage::kData, name, std::move(table));

  BlockStack& blocks = state_.Blocks();
  blocks.Push(RTMBlockState::kData).name = name;
  return blocks.size() == 1 ? zamErrSuccess
                            : u"Data 構文が他の制御ブロックの中に記述されています。";
}

ZAMError DeclarationCompiler::CompileEndData() {
  if (state_.Blocks().State() != RTMBlockState::kData) {
    return u"EndData 文が Data 文と対応していません。";
  }
  state_.Blocks().PopBlock();
  return zamErrSuccess;
}

}  // namespace pimora
