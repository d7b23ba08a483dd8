#include "script/compiler/names/block_stack.h"

namespace pimora {

void EBlock::AddLocal(std::u16string_view local_name, RTMTypeDescriptor local_type) {
  local_names.Add(local_name);
  local_types.push_back(std::move(local_type));
}

void EBlock::RemoveLocals() {
  local_names.RemoveAll();
  local_types.clear();
}

EBlock& BlockStack::Push(RTMBlockState state) {
  EBlock& block = *blocks_.emplace_back(std::make_unique<EBlock>());
  block.state = state;
  if (state == RTMBlockState::kFunction) function_ = &block;
  return block;
}

std::unique_ptr<EBlock> BlockStack::PopBlock() {
  std::unique_ptr<EBlock> block = std::move(blocks_.back());
  blocks_.pop_back();
  if (block.get() == function_) function_ = nullptr;
  return block;
}

void BlockStack::Clear() {
  while (!blocks_.empty()) PopBlock();
}

EBlock* BlockStack::FindBlock(RTMBlockState low, RTMBlockState high, size_t* depth) const {
  for (size_t level = 0; EBlock* block = Top(level); ++level) {
    if (block->state < low || block->state > high) continue;
    if (depth) *depth = level;
    return block;
  }
  return nullptr;
}

int32_t BlockStack::FindLocalVariable(std::u16string_view name, RTMTypeDescriptor* type) const {
  int32_t index = -1;
  for (size_t depth = 0; const EBlock* block = Top(depth); ++depth) {
    if (index >= 0) {
      index += static_cast<int32_t>(block->local_types.size());
    } else {
      index = block->local_names.Find(name);
      if (index >= 0 && type) *type = block->local_types[static_cast<size_t>(index)];
    }
    if (block == function_) break;
  }
  return index;
}

std::u16string_view BlockStack::GetCurrentScope() const {
  for (size_t depth = 0; const EBlock* block = Top(depth); ++depth) {
    if (!block->declaring_name.empty()) return block->declaring_name;
  }
  return {};
}

std::u16string_view BlockStack::GetCurrentFunctionScope() const {
  return function_ ? std::u16string_view(function_->scope_name) : std::u16string_view();
}

}  // namespace pimora
