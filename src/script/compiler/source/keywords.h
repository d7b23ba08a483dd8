// The words that begin a statement or a directive.
#pragma once

#include <optional>
#include <string_view>

#include "script/compiler/source/options.h"

namespace pimora {

// The values are indexes into kKeywords, so a new word goes to the same place in both.
// Declarations have to stay before kIf, and kDefault has to stay last for the size check of the
// list.
enum class Keyword {
  // Declarations.
  kInclude,
  kOption,
  kDeclareType,
  kDeclareDef,
  kExternDef,
  kTypeDef,
  kVariable,
  kConstant,
  kData,
  kEndData,
  kEnumerator,
  kEndEnum,
  kStructure,
  kEndStruct,
  kClass,
  kEndClass,
  kPublic,
  kProtected,
  kPrivate,
  kPrototype,
  kFunction,
  kEndFunc,
  // Control statements.
  kIf,
  kElseIf,
  kElse,
  kEndIf,
  kBegin,
  kEnd,
  kBreak,
  kContinue,
  kReturn,
  kGoto,
  kLabel,
  kTry,
  kCatch,
  kEndTry,
  kThrow,
  kFor,
  kNext,
  kWhile,
  kEndWhile,
  kRepeat,
  kUntil,
  kSwitch,
  kEndSwitch,
  kCase,
  kDefault,
};

// Rests on the order alone: kEndFunc, just before kIf, gives false, and kIf and all after it give
// true.
inline bool IsControlKeyword(Keyword keyword) { return keyword >= Keyword::kIf; }

// The values are indexes into kDirectives, whose size is checked against kUndefMacro as the last
// one.
enum class Directive {
  kError,
  kWarning,
  kCompile,
  kIf,
  kElseIf,
  kElse,
  kEndIf,
  kLet,
  kLocal,
  kFor,
  kNext,
  kLiteral,
  kMacro,
  kEndMacro,
  kExitMacro,
  kUndefMacro,
};

std::optional<Keyword> FindKeyword(std::u16string_view word, const CompilerOptions& options);
std::optional<Directive> FindDirective(std::u16string_view word, const CompilerOptions& options);

}  // namespace pimora
