// Return, Goto and Label, and exceptions.
#include "script/compiler/compilation.h"
#include "script/compiler/expressions/expression_compiler.h"
#include "script/compiler/expressions/operand_types.h"
#include "script/compiler/instructions.h"
#include "script/compiler/names/type_parser.h"
#include "script/compiler/statements/statement_compiler.h"

namespace pimora {
namespace {

// Emits the statements that leave the normal flow, and keeps the frames right on each path. Return
// converts its value to the function's type before the return instruction. Goto leaves the blocks
// inside the function and records a jump under the label's name, while Label stores the address
// and can add a separately callable entry. Try, Catch and EndTry share one exit jump, which
// changes its meaning halfway. Throw is tied to Catch by name: it emits a call to the same frame
// name that a Catch enters with.
constexpr std::u16string_view kTryFrameName = u"@TRY";
constexpr std::u16string_view kCatchFrameName = u"@CATCH";
// A throw is an opCall that calls nothing, so its kind is not looked at.
constexpr auto kThrowCallKind = static_cast<RTMCallKind>(0);

void EmitLoadZero(RTMExecutionImage& code) {
  EmitLoadImmediate(code, RTMOperandType::kInteger);
  code.EmitWord(0);
}

// Whether what the value designates may end with the function, where no conversion has copied it.
bool MustCopyReturnValue(const RTMTypeDescriptor& return_type, const RTMTypeDescriptor& value,
                         bool is_untyped) {
  // A function that returns by value has had a typed value converted already; a dynamic one still
  // has to be copied.
  if (!IsReference(return_type)) return IsDynamic(value);
  if (!IsDynamic(return_type) || !IsReference(value)) return false;
  if ((value.flags & kOperandIsLocal) != 0) return true;
  // An untyped function hands out a scalar as a value, even when the expression refers to a
  // variable that is not local.
  return is_untyped && IsScalarPrototype(value.GetTargetPrototype());
}

}  // namespace

// ---- Return

ZAMError StatementCompiler::CompileReturn(RTMSourceStream& line) {
  const EBlock* function = state_.Blocks().Function();
  if (!function) return u"Return 文に対応する Function 文が見つかりません。";
  const RTMTypeDescriptor& return_type = function->prototype.GetReturnType();

  // The word is peeked at first, because any other token belongs to the returned expression.
  const bool leaves = state_.Options().MatchKeyword(u"Leave", PeekToken(line).text);
  if (leaves) ReadToken(line);
  RETURN_IF_ERROR(CompileReturnValue(return_type, line, leaves));

  // Leave in a void function has no value to hand on and gives an ordinary return.
  if (leaves && !return_type.IsVoid()) {
    EmitInstruction(Code(), opReturn, RTMReturnMode::kTailCall);
  } else {
    EmitInstruction(Code(), opExReturn, uint8_t{!return_type.IsVoid()});
  }
  EndPath();
  return zamErrSuccess;
}

// With loose typing, a function without a declared type may return anything; nothing reads as 0.
ZAMError StatementCompiler::CompileReturnValue(const RTMTypeDescriptor& return_type,
                                               RTMSourceStream& line, bool leaves) {
  const bool is_untyped = IsDynamic(return_type) && !state_.Options().IsStrict();
  RTMTypeDescriptor value;
  if (!line.IsEndOfStream()) {
    RETURN_IF_ERROR(state_.Expressions().CompileExpression(value, line));
  } else if (!return_type.IsVoid() && !is_untyped) {
    return u"返り値が記述されていません。";
  }
  // This covers an empty Return as well as an expression that yields void, such as a call of a
  // void function.
  if (is_untyped && value.IsVoid()) {
    EmitLoadZero(Code());
    return zamErrSuccess;
  }

  RETURN_IF_ERROR(state_.Expressions().ConvertValue(return_type, value, Conversion::kPlain));
  // The machine recognises a tail call only if nothing stands between the call and the return.
  const bool is_tail_call = leaves && Code().GetLastOpcode() == opCall;
  if (!is_tail_call && MustCopyReturnValue(return_type, value, is_untyped)) {
    EmitInstruction(Code(), opExOperate2, RTMSpecialOperation::kCopyValue);
  }
  return zamErrSuccess;
}

// ---- Goto and Label. Labels stand only at a function's top level, and each opens a block that
// lasts until the next, so every label is reached with the function's own frame alone.

ZAMError StatementCompiler::CompileGoto(RTMSourceStream& line) {
  BlockStack& blocks = state_.Blocks();
  size_t function_depth = 0;
  EBlock* function = blocks.FindBlock(RTMBlockState::kFunction, &function_depth);
  if (!function) return u"Goto 文は Function ブロック内でしか使用できません。";

  EBlock* label_block = blocks.FindBlock(RTMBlockState::kLabel);
  (label_block ? label_block : function)->goto_seen = true;
  // The depth counts the blocks inside the function, so its own frame stays. From an If within a
  // Label the depth is 2, and the frames of both are left.
  LeaveBlocks(function_depth);
  // The lookup creates the record when the label is still to come. A jump to a label that is
  // already defined is recorded in the same way.
  function->labels[std::u16string(ReadToken(line).text)].jumps.push_back(EmitJump(Code()));
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileLabel(RTMSourceStream& line) {
  EBlock* function = state_.Blocks().Function();
  if (!function) return u"Label 文は Function ブロック内でしか使用できません。";
  const EBlock* previous = TopBlock(RTMBlockState::kLabel);
  // The innermost block must be the function itself or the previous label.
  if (!previous && state_.Blocks().Top() != function) {
    return u"Label 文が制御ブロックの中に記述されています。";
  }

  Token name = ReadToken(line);
  const bool is_public = MatchIgnoringCase(u"Public", name.text);
  if (is_public || MatchIgnoringCase(u"Private", name.text)) name = ReadToken(line);
  if (!name.IsWord()) return u"ラベル名に不正な文字が使用されています。";

  // Code that runs on from the previous label leaves that label's frame here, and so arrives like
  // a Goto, with the function's frame alone.
  if (previous) {
    EmitLeave(*previous);
    CloseBlock();
  }
  // An earlier Goto may have made this record, so its existence is no sign of a duplicate; a
  // stored address is.
  LabelRecord& label = function->labels[std::u16string(name.text)];
  if (label.address) return state_.Fail(u"ラベル '", name.text, u"' は既に定義されています。");
  if (is_public) RETURN_IF_ERROR(EmitLabelEntry(*function, name.text));

  // The address is taken after the public entry, which runs on into it, and before the opEnter, so
  // that every way in opens the label's frame.
  label.address = Code().GetCodeLength();
  OpenBlock(RTMBlockState::kLabel).name = name.text;
  EmitEnter(Code());
  return zamErrSuccess;
}

// The function "label@function", which rebuilds the function's frame and runs on into the label.
ZAMError StatementCompiler::EmitLabelEntry(const EBlock& function, std::u16string_view label) {
  ExpressionCompiler& expressions = state_.Expressions();
  // Code running down from above must not enter the frame a second time. For label "retry" in
  // function "Main", the entry skipped here is "retry@Main".
  const uint32_t over_entry = EmitJump(Code());
  const std::u16string entry_name = JoinTexts(label, u"@", function.name);
  RETURN_IF_ERROR(Code().AddFunction(entry_name, Code().GetCodeLength(), 0));

  EmitEnter(Code(), entry_name, static_cast<int32_t>(function.argument_count));
  // The locals are rebuilt in their declared order, so that each keeps the slot that code after
  // the label uses. The arguments come first, as type and name pairs that belong to the opEnter.
  for (size_t index = 0; index < function.local_types.size(); ++index) {
    RTMObject& prototype = *function.local_types[index].prototype;
    const std::u16string_view name = function.local_names.At(index).View();
    if (index < function.argument_count) {
      expressions.EmitDeclaredType(prototype);
      Code().EmitConstString(name);
      continue;
    }

    RETURN_IF_ERROR(expressions.EmitNewVariable(RTMStorage::kStack, name, prototype));
    // Scalars get the value held by their prototype stored into them; other types stay as
    // EmitNewVariable made them.
    if (!IsScalarPrototype(&prototype)) continue;
    if (const auto* integer = As<RTMInteger>(&prototype)) {
      const int64_t value = integer->Value();
      // Integers are loaded at 64 bits, whatever their size, so no part of the value is cut off.
      EmitLoadImmediate(Code(), RTMOperandType::kInteger64);
      Code().EmitBytes(&value, sizeof value);
    } else {
      RTMTypeDescriptor loaded;
      RETURN_IF_ERROR(expressions.EmitConstantLoad(loaded, prototype));
    }
    EmitInstruction(Code(), opStore, kPlainAssignment);
  }
  PatchJumpToHere(Code(), over_entry);
  return zamErrSuccess;
}

// ---- Exceptions. The Catch block opens inside the Try block, whose frame survives a throw. The
// Try block's exit jump is first the way to the Catch, and then the way around it.

ZAMError StatementCompiler::CompileTry() {
  RETURN_IF_ERROR(RefuseInDeclaration(u"Try"));
  EBlock& block = OpenBlock(RTMBlockState::kTry);
  EmitEnter(Code(), kTryFrameName, kTryFrame);
  Code().EmitByte(uint8_t{0});
  // CompileCatch takes the first exit jump for this offset, so nothing may be noted in the block
  // before it.
  block.exit_jumps.push_back(EmitJumpOffset(Code()));
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileCatch(RTMSourceStream& line) {
  EBlock* try_block = TopBlock(RTMBlockState::kTry);
  if (!try_block) return u"Catch 文に対応する Try 文がありません。";
  // The end of the Try body jumps around the handler. This jump is emitted before the old offset
  // is patched, so that a throw lands behind it, at the Catch's opEnter.
  const uint32_t over_catch = EmitJump(Code());
  PatchJumpToHere(Code(), std::exchange(try_block->exit_jumps.front(), over_catch));

  if (!line.AcceptChar(u"(")) return u"Catch 文に引数リストが指定されていません。";
  RTMPrototypeInfo parameters;
  RETURN_IF_ERROR(state_.Types().ParseArgumentList(parameters, line));
  std::vector<std::u16string> names;
  for (size_t index = 0; index < parameters.GetArgumentCount(); ++index) {
    names.push_back(parameters.GetArgumentName(index));
  }

  EBlock& block = OpenBlock(RTMBlockState::kCatch);
  EmitEnter(Code(), kCatchFrameName, static_cast<int32_t>(names.size()));
  return EmitParameterBinding(block, parameters.GetArgumentTypes(), names);
}

ZAMError StatementCompiler::CompileEndTry() {
  const EBlock* catch_block = TopBlock(RTMBlockState::kCatch);
  if (!catch_block) return u"EndTry 文に対応する Catch 文がありません。";
  // Read now, because CloseBlock destroys the block this pointer refers to.
  const bool catch_ended = catch_block->path_ended;
  EmitLeave(*catch_block);
  CloseBlock();

  const EBlock* try_block = TopBlock(RTMBlockState::kTry);
  if (!try_block) return u"EndTry 文に対応する Try 文がありません。";
  // The code after EndTry is unreachable only if both bodies ended, as with a Return in the Try
  // and a Throw in the Catch. The jump around the Catch is patched to the opLeave below, so both
  // paths leave the Try's frame.
  CloseBlock(catch_ended && try_block->path_ended);
  Code().EmitOpcode(opLeave);
  return zamErrSuccess;
}

ZAMError StatementCompiler::CompileThrow(RTMSourceStream& line) {
  if (!line.AcceptChar(u"(")) return u"Throw 文に引数が指定されていません";
  ArgumentTypes values;
  RETURN_IF_ERROR(state_.Expressions().CompileArguments(values, nullptr, line));
  // The arguments are already on the stack and the call passes their count. The kThrow return
  // follows directly and turns the pair into a throw.
  EmitCallByName(Code(), kThrowCallKind, values.size(), kCatchFrameName);
  EmitInstruction(Code(), opReturn, RTMReturnMode::kThrow);
  EndPath();
  return zamErrSuccess;
}

}  // namespace pimora
