#include "script/compiler/preprocessor/macro_stack.h"

#include <algorithm>

namespace pimora {
namespace {

// Whether the record is the one directly below a frame.
bool RunsBody(RTMMacroBlockKind kind) {
  return kind == RTMMacroBlockKind::kFunctionCall || kind == RTMMacroBlockKind::kStatementCall ||
         kind == RTMMacroBlockKind::kRunningLoop;
}

}  // namespace

EMacroBlock& MacroStack::Push(RTMMacroBlockKind kind) {
  EMacroBlock& block = *blocks_.emplace_back(std::make_unique<EMacroBlock>());
  block.kind = kind;
  return block;
}

void MacroStack::Truncate(size_t count) {
  while (blocks_.size() > count) blocks_.pop_back();
}

EMacroBlock* MacroStack::TopOfKind(RTMMacroBlockKind kind) const {
  return Top() && Top()->kind == kind ? Top() : nullptr;
}

bool MacroStack::IsRunning() const {
  return std::ranges::any_of(blocks_, [](const auto& block) { return RunsBody(block->kind); });
}

bool MacroStack::IsInsideFunctionMacro() const {
  return std::ranges::any_of(
      blocks_, [](const auto& block) { return block->kind == RTMMacroBlockKind::kFunctionCall; });
}

// A file that a body includes is read to its end even after it has left the frame. It must not get
// at the frames further out, whose owners are still at work.
bool MacroStack::LeaveFrame() {
  for (size_t index = blocks_.size(); index-- > 0 && !RunsBody(blocks_[index]->kind);) {
    if (blocks_[index]->kind != RTMMacroBlockKind::kFrame) continue;
    Truncate(index);
    return true;
  }
  return false;
}

RTMObject* MacroStack::FindVariable(std::u16string_view name) const {
  for (size_t index = blocks_.size(); index-- > 0;) {
    const NameMap<ValuePtr>& variables = blocks_[index]->variables;
    if (const auto entry = variables.find(name); entry != variables.end()) {
      return entry->second.get();
    }
  }
  return nullptr;
}

}  // namespace pimora
