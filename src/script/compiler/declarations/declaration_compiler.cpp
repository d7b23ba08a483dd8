#include "script/compiler/declarations/declaration_compiler.h"

#include "script/compiler/compilation.h"
#include "script/compiler/names/symbol_table.h"

namespace pimora {

ZAMError DeclarationCompiler::CompileDeclaration(Keyword keyword, RTMSourceStream& line) {
  switch (keyword) {
    case Keyword::kInclude:
      return CompileInclude(line);
    case Keyword::kOption:
      return CompileOption(line);
    case Keyword::kDeclareType:
      return CompileDeclareType(line);
    case Keyword::kDeclareDef:
      return CompileDeclareDef(line);
    case Keyword::kExternDef:
      return CompileExternDef(line);
    case Keyword::kTypeDef:
      return CompileTypeDef(line);
    case Keyword::kVariable:
      return CompileVariable(line);
    case Keyword::kConstant:
      return CompileConstant(line);
    case Keyword::kData:
      return CompileData(line);
    case Keyword::kEndData:
      return CompileEndData();
    case Keyword::kEnumerator:
      return CompileEnumerator(line);
    case Keyword::kEndEnum:
      return CompileEndEnum();
    case Keyword::kStructure:
      return CompileStructure(line);
    case Keyword::kEndStruct:
      return CompileEndStruct();
    case Keyword::kClass:
      return CompileClass(line);
    case Keyword::kEndClass:
      return CompileEndClass();
    case Keyword::kPublic:
      return CompileAccess(u"Public", kAccessPublic);
    case Keyword::kProtected:
      return CompileAccess(u"Protected", kAccessProtected);
    case Keyword::kPrivate:
      return CompileAccess(u"Private", kAccessPrivate);
    case Keyword::kPrototype:
      return CompilePrototype(line);
    case Keyword::kFunction:
      return CompileFunction(line);
    case Keyword::kEndFunc:
      return CompileEndFunc();
    default:
      return zamErrInvalidParam;
  }
}

ZAMError DeclarationCompiler::ReadUserName(std::u16string_view& name, RTMSourceStream& line,
                                           ZAMError not_a_word) {
  const Token token = ReadToken(line);
  name = token.text;
  return token.IsWord() ? state_.Symbols().ValidateUserName(name) : not_a_word;
}

std::u16string DeclarationCompiler::Qualify(std::u16string_view name) const {
  return JoinScope(state_.Blocks().GetCurrentScope(), name);
}

}  // namespace pimora
