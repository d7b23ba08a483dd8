// Compiles the control statements. A jump whose target is not known yet is emitted with offset 0
// and noted in its block, whose closing statement patches it.
#pragma once

#include <span>
#include <string>

#include "script/compiler/names/block_stack.h"
#include "script/compiler/source/keywords.h"
#include "script/object/source_stream.h"

namespace pimora {

class Compilation;

class StatementCompiler {
 public:
  explicit StatementCompiler(Compilation& state) : state_(state) {}

  // `line` stands after the keyword, for which IsControlKeyword holds.
  ZAMError CompileControlStatement(Keyword keyword, RTMSourceStream& line);

  // Emits the parameters that follow an opEnter's count, and declares them as locals of `block`.
  ZAMError EmitParameterBinding(EBlock& block, RTMTypeList types,
                                std::span<const std::u16string> names);

 private:
  Compilation& state_;
};

}  // namespace pimora
