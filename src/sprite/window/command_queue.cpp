#include "sprite/window/command_queue.h"

#include <utility>

namespace pimora {

EWndSpriteCmd::EWndSpriteCmd(std::u16string_view full_id, int32_t notification, int32_t parameter)
    : nNotification(notification), nParameter(parameter) {
  const size_t separator = full_id.find_last_of(u"\\/");
  strID = separator == std::u16string_view::npos ? full_id : full_id.substr(separator + 1);
  strFullID = full_id;
}

void CommandQueue::Push(EWndSpriteCmd command) {
  const std::lock_guard lock(lock_);
  commands_.push_back(std::move(command));
  ready_.Set();
}

void CommandQueue::Clear() {
  const std::lock_guard lock(lock_);
  commands_.clear();
  ready_.Reset();
}

ZAMError CommandQueue::PeekCommand(EWndSpriteCmd& command, uint32_t milliseconds, bool remove) {
  if (!ready_.Wait(milliseconds)) return zamErrTimeout;

  const std::lock_guard lock(lock_);
  if (commands_.empty()) return zamErrGeneral;
  command = commands_.front();
  if (remove) commands_.pop_front();
  if (commands_.empty()) ready_.Reset();
  return zamErrSuccess;
}

}  // namespace pimora
