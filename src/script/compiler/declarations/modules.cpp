// The statements that shape the compilation: includes, options, and names announced ahead of, or
// instead of, their definitions.
#include "base/io/raw_file.h"
#include "script/compiler/compilation.h"
#include "script/compiler/compiler.h"
#include "script/compiler/declarations/declaration_compiler.h"
#include "script/compiler/names/symbol_table.h"
#include "script/compiler/names/type_parser.h"

namespace pimora {
namespace {

constexpr int kMaxIncludeDepth = 64;

constexpr ZAMError kBadTypeName = u"型名に不正な文字が使われています。";
constexpr ZAMError kNamesWithoutComma = u"変数名が , 記号で区切られていません。";

struct OptionPhrase {
  std::u16string_view words;
  uint32_t cleared;
  uint32_t set;
};

constexpr uint32_t kKeywordOptions = kOptionExactKeywords | kOptionLowerCaseKeywords;

constexpr OptionPhrase kOptionPhrases[] = {
    {u"strict type", 0, kOptionStrictTypes},
    {u"loose type", kOptionStrictTypes, 0},
    {u"no warning move by equal", 0, kOptionQuietEqualSign},
    {u"warning move by equal", kOptionQuietEqualSign, 0},
    {u"c style number", 0, kOptionCStyleNumbers},
    {u"basic style number", kOptionCStyleNumbers, 0},
    {u"no esc in single quote", 0, kOptionNoEscapesInSingleQuotes},
    {u"esc in single quote", kOptionNoEscapesInSingleQuotes, 0},
    {u"real reserved word", kKeywordOptions, kOptionExactKeywords},
    {u"small reserved word", kKeywordOptions, kOptionLowerCaseKeywords},
    {u"no case reserved word", kKeywordOptions, 0},
};

}  // namespace

// The included text shares everything with the including one, even the open blocks.
ZAMError DeclarationCompiler::CompileInclude(RTMSourceStream& line) {
  const char16_t opener = line.AcceptChar(u"\"<");
  if (opener == 0) return u"インクルードするファイル名が指定されていません。";
  if (include_depth_ == kMaxIncludeDepth) return Compilation::Nesting::kTooDeep;
  EWideString path =
      line.GetStringUntil(opener == u'<' ? u'>' : u'"', RTMSourceStream::kPlainSearch);

  RTMSourceStream source;
  std::unique_ptr<ZAMFileObject> file = state_.Driver().OpenIncludeFile(path);
  if (!file || source.LoadTextFile(*file).Failed()) {
    return state_.Fail(u"'", path, u"' ファイルを開けませんでした。");
  }
  if (const auto* raw_file = CastTo<ERawFile>(file.get())) path = raw_file->GetFilePath();
  file.reset();

  const SourcePosition outer = state_.Position();
  ++include_depth_;
  const ZAMError error = state_.Driver().CompileSource(source, path);
  --include_depth_;
  state_.Position() = outer;
  return error;
}

ZAMError DeclarationCompiler::CompileOption(RTMSourceStream& line) {
  std::u16string words(ReadToken(line).text);
  while (!line.IsEndOfStream()) words += JoinTexts(u" ", ReadToken(line).text);

  for (const OptionPhrase& phrase : kOptionPhrases) {
    if (!MatchIgnoringCase(phrase.words, words)) continue;
    state_.Options().Change(phrase.cleared, phrase.set);
    return zamErrSuccess;
  }
  return u"不正な Option 引数です。";
}

// A bare name is a type whose members are found by name at run time. With "As" it is a class that
// is still empty, which its definition completes.
ZAMError DeclarationCompiler::CompileDeclareType(RTMSourceStream& line) {
  const CompilerOptions& options = state_.Options();
  return ReadItems(line, u"型名が , 記号で区切られていません。", [&]() -> ZAMError {
    const Token name = ReadToken(line);
    if (!name.IsWord()) return kBadTypeName;
    state_.Symbols().AddTypeName(name.text);
    if (!AcceptKeyword(line, u"As", options)) return zamErrSuccess;

    const std::optional<Keyword> kind = FindKeyword(ReadToken(line).text, options);
    if (kind != Keyword::kClass && kind != Keyword::kStructure && kind != Keyword::kEnumerator) {
      return u"型宣言の書式が不正です。";
    }
    FindOrAddClass(name.text).SetName(name.text);
    return zamErrSuccess;
  });
}

ZAMError DeclarationCompiler::CompileDeclareDef(RTMSourceStream& line) {
  const bool is_data = MatchIgnoringCase(u"Data", PeekToken(line).text);
  if (is_data) ReadToken(line);

  return ReadItems(line, kNamesWithoutComma, [&]() -> ZAMError {
    std::u16string_view name;
    RETURN_IF_ERROR(ReadUserName(name, line, kBadVariableName));
    for (RTMExecutionImage* image : {&state_.Target(), &state_.Unit()}) {
      RTMImageVariables& variables = is_data ? image->GetData() : image->GetGlobals();
      variables.unresolved_references.try_emplace(std::u16string(name));
    }
    if (is_data && line.AcceptChar(u"<")) return ReadDeclaredTableType(name, line);
    return ReadDeclaredType(name, line);
  });
}

ZAMError DeclarationCompiler::CompileExternDef(RTMSourceStream& line) {
  return ReadItems(line, kNamesWithoutComma, [&]() -> ZAMError {
    std::u16string_view name;
    RETURN_IF_ERROR(ReadUserName(name, line, kBadVariableName));
    state_.Symbols().AddExternalName(name);
    return ReadDeclaredType(name, line);
  });
}

// An optional ": type".
ZAMError DeclarationCompiler::ReadDeclaredType(std::u16string_view name, RTMSourceStream& line) {
  if (!line.AcceptChar(u":")) return zamErrSuccess;
  RTMTypeDescriptor type;
  RETURN_IF_ERROR(state_.Types().ParseTypeDescriptor(type, line));
  return DeclareType(name, std::move(type));
}

ZAMError DeclarationCompiler::ReadDeclaredTableType(std::u16string_view name,
                                                    RTMSourceStream& line) {
  RTMTypeDescriptor element;
  RETURN_IF_ERROR(state_.Types().ParseTypeDescriptor(element, line));
  if (!line.AcceptChar(u">")) return u"Data テーブル要素型の指定が '>' 記号で閉じられていません。";

  std::optional<RTMTypeDescriptor> table =
      state_.Symbols().MakeDataTableType(std::move(element.prototype));
  if (!table) return u"Data 型の利用には Global 型の宣言が必要です";
  return DeclareType(name, std::move(*table));
}

ZAMError DeclarationCompiler::DeclareType(std::u16string_view name, RTMTypeDescriptor type) {
  if (state_.Symbols().DeclareVariableType(name, std::move(type))) return zamErrSuccess;
  return state_.Fail(name, u" が二重に定義されています。");
}

ZAMError DeclarationCompiler::CompileTypeDef(RTMSourceStream& line) {
  const Token token = ReadToken(line);
  if (!token.IsWord()) return kBadTypeName;

  SymbolTable& symbols = state_.Symbols();
  const std::u16string name = Qualify(token.text);
  if (symbols.IsTypeName(name) || symbols.FindTypeAlias(name) || state_.Target().FindClass(name)) {
    return state_.Fail(u"'", name, u"' は既に定義されています。");
  }
  if (!line.AcceptToken(u":=")) return u"TypeDef で := 記号が見つかりません。";

  RTMTypeDescriptor type;
  RETURN_IF_ERROR(state_.Types().ParseTypeDescriptor(type, line));
  symbols.AddTypeAlias(name, std::move(type));
  return zamErrSuccess;
}

}  // namespace pimora
