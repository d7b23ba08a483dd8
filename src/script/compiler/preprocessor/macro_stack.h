// The open @If, @For and @Macro blocks and the frames of running macros, innermost last, each with
// its own variables.
//
// A macro call pushes two records: a call record that receives the result, and above it the frame
// in which the body runs. A running @For has the same shape, with a new frame for each pass.
// @ExitMacro removes the innermost frame, which is how the code that replays the lines learns to
// stop. The record below a frame is removed only by the code that pushed it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler/names/symbol_table.h"

namespace pimora {

enum class RTMMacroBlockKind {
  kIf,
  kElse,
  kRecordingLoop,
  kRunningLoop,
  kRecordingMacro,
  kFunctionCall,
  kStatementCall,
  kFrame,
};

enum class SkipState {
  kCompiling,
  kSeeking,   // No branch has been taken yet.
  kFinished,  // One has, or the whole block lies in skipped text.
};

// The texts of a @For line, which are evaluated anew whenever they are needed.
struct MacroLoopHeader {
  std::u16string reference_name;
  std::u16string array;
  std::u16string variable_name;
  std::u16string initial_value;
  std::u16string limit;
  std::u16string condition;
  std::u16string step;
};

struct MacroSignature {
  std::u16string name;
  bool is_function = false;
  std::vector<std::u16string> parameters;  // Of a function macro.
  std::u16string pattern;                  // Of a statement macro.
};

struct EMacroBlock {
  bool IsRecording() const {
    return kind == RTMMacroBlockKind::kRecordingLoop || kind == RTMMacroBlockKind::kRecordingMacro;
  }

  RTMMacroBlockKind kind = RTMMacroBlockKind::kFrame;
  SkipState skip_state = SkipState::kCompiling;
  NameMap<ValuePtr> variables;

  // ---- While recording

  std::vector<std::u16string> lines;
  int nesting = 0;  // The @For lines recorded whose @Next is still to come.
  MacroLoopHeader loop;
  MacroSignature macro;
};

class MacroStack {
 public:
  // The record keeps its address until it is removed.
  EMacroBlock& Push(RTMMacroBlockKind kind);
  // Removes all but the outermost `count` records.
  void Truncate(size_t count);
  void Pop() { Truncate(size() - 1); }

  size_t size() const { return blocks_.size(); }
  EMacroBlock* Top() const { return blocks_.empty() ? nullptr : blocks_.back().get(); }
  // The innermost record if it is of that kind, else null.
  EMacroBlock* TopOfKind(RTMMacroBlockKind kind) const;

  bool IsRecording() const { return Top() && Top()->IsRecording(); }
  bool IsSkipping() const { return Top() && Top()->skip_state != SkipState::kCompiling; }
  // Whether a macro or a loop is being replayed.
  bool IsRunning() const;
  bool IsInsideFunctionMacro() const;

  // Removes the innermost frame and what lies above it. False if no body is running.
  bool LeaveFrame();

  // From the innermost record outwards. Null if there is none.
  RTMObject* FindVariable(std::u16string_view name) const;

 private:
  std::vector<std::unique_ptr<EMacroBlock>> blocks_;
};

}  // namespace pimora
