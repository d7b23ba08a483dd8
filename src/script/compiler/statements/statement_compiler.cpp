/*
 * Dispatches control statements to their compile methods and holds the block, frame and condition
 * helpers these share. A statement typically opens a block, emits code and notes forward jumps in
 * that block; its closing statement emits the code that leaves the block and then calls
 * CloseBlock, which patches the jumps. The block stack exists at compile time, while frames are
 * opened and left by emitted instructions, so the two must be kept in step by hand.
 */
#include "script/compiler/statements/statement_compiler.h"

#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/instructions.h"

namespace pimora {

ZAMError StatementCompiler::CompileControlStatement(Keyword keyword, RTMSourceStream& line) {
  switch (keyword) {
    case Keyword::kIf:
      return CompileIf(line);
    case Keyword::kElseIf:
      return CompileElseIf(line);
    case Keyword::kElse:
      return CompileElse();
    case Keyword::kEndIf:
      return CompileEndIf();
    case Keyword::kBegin:
      return CompileBegin(line);
    case Keyword::kEnd:
      return CompileEnd();
    case Keyword::kBreak:
      return CompileBreak(line);
    case Keyword::kContinue:
      return CompileContinue(line);
    case Keyword::kReturn:
      return CompileReturn(line);
    case Keyword::kGoto:
      return CompileGoto(line);
    case Keyword::kLabel:
      return CompileLabel(line);
    case Keyword::kTry:
      return CompileTry();
    case Keyword::kCatch:
      return CompileCatch(line);
    case Keyword::kEndTry:
      return CompileEndTry();
    case Keyword::kThrow:
      return CompileThrow(line);
    case Keyword::kFor:
      return CompileFor(line);
    case Keyword::kNext:
      return CompileNext();
    case Keyword::kWhile:
      return CompileWhile(line);
    case Keyword::kEndWhile:
      return CompileEndWhile();
    case Keyword::kRepeat:
      return CompileRepeat();
    case Keyword::kUntil:
      return CompileUntil(line);
    case Keyword::kSwitch:
      return CompileSwitch(line);
    case Keyword::kEndSwitch:
      return CompileEndSwitch();
    case Keyword::kCase:
      return CompileCase(line);
    case Keyword::kDefault:
      return CompileDefault();
    default:
      return zamErrInvalidParam;
  }
}

RTMExecutionImage& StatementCompiler::Code() { return state_.Code(); }

// Closing statements use this to check their match: an inner block that is still open gives null,
// even if the wanted one lies further out.
EBlock* StatementCompiler::TopBlock(RTMBlockState state) {
  return state_.Blocks().State() == state ? state_.Blocks().Top() : nullptr;
}

// Both forms of message in a Data block are errors; the keyword decides the wording alone. It is
// compared exactly, so callers pass it as spelled here.
ZAMError StatementCompiler::RefuseInDeclaration(std::u16string_view keyword) {
  const auto refuse = [&](std::u16string_view block) {
    return state_.Fail(block, u" ブロックの中で ", keyword, u" 文が記述されています。");
  };
  switch (state_.Blocks().State()) {
    case RTMBlockState::kData:
      if (keyword == u"If" || keyword == u"Begin" || keyword == u"Switch") return refuse(u"Data");
      return state_.Fail(keyword, u" 文は Data ブロックの中では記述できません。");
    case RTMBlockState::kEnumerator:
      return refuse(u"Enumerator");
    case RTMBlockState::kStructure:
      return refuse(u"Structure");
    case RTMBlockState::kClass:
      return refuse(u"Class");
    default:
      return zamErrSuccess;
  }
}

EBlock& StatementCompiler::OpenBlock(RTMBlockState state) {
  EBlock& block = state_.Blocks().Push(state);
  block.lazy_frame = state == RTMBlockState::kIf || state == RTMBlockState::kWhile ||
                     state == RTMBlockState::kRepeat || state == RTMBlockState::kSwitch;
  // While and Repeat jump back to this address, so they open the block before compiling anything
  // that must run again. For replaces it in EmitStepAndTest.
  block.position = Code().GetCodeLength();
  return block;
}

void StatementCompiler::CloseBlock(bool path_ended) {
  const std::unique_ptr<EBlock> block = state_.Blocks().PopBlock();
  // The jumps land at the current end of the code, so a loop's jump back has to be emitted before
  // this call.
  for (const uint32_t jump : block->exit_jumps) PatchJumpToHere(Code(), jump);
  // The block is already popped, so this marks the one around it.
  if (path_ended) EndPath();
}

void StatementCompiler::EndPath() {
  if (EBlock* top = state_.Blocks().Top()) top->path_ended = true;
}

// Of a For block this leaves the body's frame, but not the one that holds the counter.
void StatementCompiler::EmitLeave(const EBlock& block) {
  if (block.HasFrame()) Code().EmitOpcode(opLeave);
}

// Leaves every frame of the innermost `count` blocks.
void StatementCompiler::LeaveBlocks(size_t count) {
  // Emits code without popping blocks, since compilation goes on inside them. For a Break in an If
  // in a For, `count` is 2: the If's frame goes first, if it has one, then both frames of the For.
  for (size_t depth = 0; depth < count; ++depth) {
    const EBlock& block = *state_.Blocks().Top(depth);
    EmitLeave(block);
    if (block.state == RTMBlockState::kFor) Code().EmitOpcode(opLeave);
  }
}

ZAMError StatementCompiler::CompileCondition(RTMSourceStream& line) {
  RTMTypeDescriptor type;
  RETURN_IF_ERROR(state_.Expressions().CompileExpression(type, line));
  return state_.Expressions().CheckBooleanConversion(type, Warnings::kGiven);
}

ZAMError StatementCompiler::CompileCondition(std::u16string_view text) {
  RTMSourceStream line(text);
  return CompileCondition(line);
}

// An empty text is no statement.
ZAMError StatementCompiler::CompileForEffect(std::u16string_view text) {
  if (text.empty()) return zamErrSuccess;
  RTMTypeDescriptor type;
  RETURN_IF_ERROR(state_.Expressions().CompileText(type, text));
  // The unused result must be dropped, or a loop step such as "i += 2" would leave one more value
  // on the stack at every pass.
  if (!type.IsVoid()) Code().EmitOpcode(opFree);
  return zamErrSuccess;
}

ZAMError StatementCompiler::EmitParameterBinding(EBlock& block, RTMTypeList types,
                                                 std::span<const std::u16string> names) {
  ExpressionCompiler& expressions = state_.Expressions();
  // `names` needs an entry for every type. The type and name pairs must stay together behind the
  // opEnter, so code that works on the arguments waits for the second loop.
  for (size_t index = 0; index < types.size(); ++index) {
    expressions.EmitDeclaredType(*types[index].prototype);
    Code().EmitConstString(names[index]);
    block.AddLocal(names[index], types[index]);
  }

  // A function's parameters are its first locals; a Catch's are found from the top of the stack.
  const auto count = static_cast<int32_t>(types.size());
  // With two parameters the slots are 0 and 1 in a function, but -2 and -1 in a Catch.
  int32_t slot = block.state == RTMBlockState::kFunction ? 0 : -count;
  for (const RTMTypeDescriptor& type : types) {
    const auto* array = As<RTMArray>(type.prototype.get());
    if (array && array->GetInnermostPrototype()) {
      EmitLoadByIndex(Code(), RTMStorage::kStack, slot);
      RETURN_IF_ERROR(expressions.EmitArrayConstant(*array));
      Code().EmitOpcode(opFree);
    }
    // Parameters that need no array setup take up a slot too.
    ++slot;
  }
  return zamErrSuccess;
}

}  // namespace pimora
