// Compiles the control statements. A jump whose target is not known yet is emitted with offset 0
// and noted in its block, whose closing statement patches it.
//
// Blocks hold frames at run time, so whatever jumps out of a block first leaves its frames. A
// statement whose expression fails keeps its block open, so that its closing statement still
// matches and one mistake gives one error.
#pragma once

#include <span>
#include <string>

#include "script/compiler/names/block_stack.h"
#include "script/compiler/source/keywords.h"
#include "script/object/source_stream.h"

namespace pimora {

class Compilation;
class RTMExecutionImage;
struct ForClauses;

class StatementCompiler {
 public:
  explicit StatementCompiler(Compilation& state) : state_(state) {}

  // `line` stands after the keyword, for which IsControlKeyword holds.
  ZAMError CompileControlStatement(Keyword keyword, RTMSourceStream& line);

  // Emits the parameters that follow an opEnter's count, and declares them as locals of `block`.
  ZAMError EmitParameterBinding(EBlock& block, RTMTypeList types,
                                std::span<const std::u16string> names);

 private:
  // ---- statement_compiler.cpp: what the statements share

  RTMExecutionImage& Code();
  // Null unless the innermost block is in that state.
  EBlock* TopBlock(RTMBlockState state);
  ZAMError RefuseInDeclaration(std::u16string_view keyword);
  EBlock& OpenBlock(RTMBlockState state);
  // Patches the exit jumps to here. `path_ended` tells that no path gets through the block.
  void CloseBlock(bool path_ended = false);
  void EndPath();
  void EmitLeave(const EBlock& block);
  void LeaveBlocks(size_t count);
  ZAMError CompileCondition(RTMSourceStream& line);
  ZAMError CompileCondition(std::u16string_view text);
  ZAMError CompileForEffect(std::u16string_view text);

  // ---- branches.cpp

  ZAMError CompileIf(RTMSourceStream& line);
  ZAMError CompileOneLineBranches(std::u16string_view then_text, std::u16string_view else_text);
  ZAMError CompileElseIf(RTMSourceStream& line);
  ZAMError CompileElse();
  ZAMError CompileEndIf();
  void EndBranch(EBlock& block);
  ZAMError CompileBegin(RTMSourceStream& line);
  ZAMError CompileEnd();
  ZAMError CompileSwitch(RTMSourceStream& line);
  ZAMError CompileCase(RTMSourceStream& line);
  ZAMError CompileDefault();
  ZAMError CompileEndSwitch();
  ZAMError EmitCaseTest(const RTMTypeDescriptor& switch_type, const SwitchCase& label);

  // ---- loops.cpp

  ZAMError CompileFor(RTMSourceStream& line);
  ZAMError DeclareLoopVariable(EBlock& loop, const ForClauses& clauses);
  ZAMError EmitStepAndTest(EBlock& loop, const ForClauses& clauses);
  ZAMError DeclareElementVariable(EBlock& loop, const ForClauses& clauses);
  ZAMError CompileNext();
  ZAMError CloseLoop(RTMBlockState kind, ZAMError unmatched);
  ZAMError CompileWhile(RTMSourceStream& line);
  ZAMError CompileEndWhile();
  ZAMError CompileRepeat();
  ZAMError CompileUntil(RTMSourceStream& line);
  ZAMError CompileBreak(RTMSourceStream& line);
  ZAMError CompileContinue(RTMSourceStream& line);
  ZAMError CompileJumpCondition(std::optional<uint32_t>& skip, RTMSourceStream& line,
                                std::u16string_view keyword);

  // ---- transfers.cpp

  ZAMError CompileReturn(RTMSourceStream& line);
  ZAMError CompileReturnValue(const RTMTypeDescriptor& return_type, RTMSourceStream& line,
                              bool leaves);
  ZAMError CompileGoto(RTMSourceStream& line);
  ZAMError CompileLabel(RTMSourceStream& line);
  ZAMError EmitLabelEntry(const EBlock& function, std::u16string_view label);
  ZAMError CompileTry();
  ZAMError CompileCatch(RTMSourceStream& line);
  ZAMError CompileEndTry();
  ZAMError CompileThrow(RTMSourceStream& line);

  Compilation& state_;
};

}  // namespace pimora
