// The blocks that are open at the current line, with their local variables and everything that
// their closing statements will need.
//
// The stack mirrors the frames that the code will have at run time, so a local's index is its
// position counted from the start of its function.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/object/name_table.h"
#include "script/object/types/prototype_info.h"

namespace pimora {

// FindBlock searches by range, so related states are neighbours.
enum class RTMBlockState : int32_t {
  kNone = -1,
  kData = 8,
  kEnumerator = 10,
  kStructure = 12,
  kClass = 14,
  kFunction = 20,
  kIf = 22,
  kElseIf = 23,
  kElse = 24,
  kBegin = 26,
  kLabel = 32,
  kTry = 33,
  kCatch = 34,
  kFor = 37,
  kWhile = 39,
  kRepeat = 41,
  kSwitch = 43,
};

inline bool DeclaresMembers(RTMBlockState state) {
  return state == RTMBlockState::kStructure || state == RTMBlockState::kClass;
}

struct LabelRecord {
  std::optional<uint32_t> address;  // None until the Label statement.
  std::vector<uint32_t> jumps;      // The operands of the Gotos, which EndFunc patches.
};

struct SwitchCase {
  ValuePtr value;  // Null for Default.
  uint32_t address = 0;
};

struct EBlock {
  bool HasLocals() const { return !local_types.empty(); }
  bool HasFrame() const { return !lazy_frame || HasLocals(); }
  void AddLocal(std::u16string_view local_name, RTMTypeDescriptor local_type);
  void RemoveLocals();

  RTMBlockState state = RTMBlockState::kNone;
  // Of a label or a data table; the full name of a function or a type.
  std::u16string name;

  // The block opens its frame only when its first local is declared.
  bool lazy_frame = false;
  std::vector<RTMTypeDescriptor> local_types;
  RTMStrTagArray local_names;

  // ---- Control flow

  bool goto_seen = false;   // No local may follow, since the jump would pass its creation.
  bool path_ended = false;  // The code at this level cannot be reached: it returned or threw.
  bool all_ended = false;   // If: so did every earlier branch.
  // If and Switch: the operand of the pending jump. Loops: where Continue goes.
  uint32_t position = 0;
  std::vector<uint32_t> exit_jumps;  // Operands to be patched to the end of the block.

  // ---- Switch

  RTMTypeDescriptor type;
  std::vector<SwitchCase> cases;

  // ---- Function

  RTMPrototypeInfo prototype;
  uint32_t argument_count = 0;  // With `this`. The arguments are the first locals.
  std::map<std::u16string, LabelRecord, std::less<>> labels;
  std::u16string scope_name;  // The class of a member function.

  // ---- Function, Enumerator, Structure and Class

  std::u16string declaring_name;       // The scope of what is declared inside.
  RTMClassInfo* class_info = nullptr;  // Of a type.
  uint32_t access = kAccessPublic;     // Of the members that follow.
  int64_t next_enumerator = 0;
};

class BlockStack {
 public:
  // The record keeps its address until it is popped.
  EBlock& Push(RTMBlockState state);
  // Hands over the innermost block; there must be one.
  std::unique_ptr<EBlock> PopBlock();
  void Clear();

  size_t size() const { return blocks_.size(); }
  // Depth 0 is the innermost block. Null beyond the outermost.
  EBlock* Top(size_t depth = 0) const {
    return depth < blocks_.size() ? blocks_[blocks_.size() - 1 - depth].get() : nullptr;
  }
  RTMBlockState State() const {
    return blocks_.empty() ? RTMBlockState::kNone : blocks_.back()->state;
  }
  // The open Function block, or null. Functions do not nest.
  EBlock* Function() const { return function_; }

  // The innermost block with a state from `low` to `high`, or null.
  EBlock* FindBlock(RTMBlockState low, RTMBlockState high, size_t* depth = nullptr) const;
  EBlock* FindBlock(RTMBlockState state, size_t* depth = nullptr) const {
    return FindBlock(state, state, depth);
  }

  // The local's index in its function's frames, or -1.
  int32_t FindLocalVariable(std::u16string_view name, RTMTypeDescriptor* type = nullptr) const;

  // The full name of the innermost type or function, and the class of the open member function.
  // Both are empty if there is none, and valid while the block is open.
  std::u16string_view GetCurrentScope() const;
  std::u16string_view GetCurrentFunctionScope() const;

 private:
  std::vector<std::unique_ptr<EBlock>> blocks_;
  EBlock* function_ = nullptr;
};

}  // namespace pimora
