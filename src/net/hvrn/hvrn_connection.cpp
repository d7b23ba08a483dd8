#include "net/hvrn/hvrn_connection.h"

#include <algorithm>

namespace pimora {

void EHvrnConnection::SetCodecMode(HvrnCodecMode mode, std::string_view key) {
  std::scoped_lock lock(mutex_);
  codec_ = HvrnLineCodec(mode, key);
}

void EHvrnConnection::SetNotify(std::shared_ptr<platform::MessageQueue> queue, uint32_t message) {
  std::scoped_lock lock(mutex_);
  notify_queue_ = std::move(queue);
  notify_message_ = message;
}

// One lock around both steps, so that lines leave in the order in which they were coded.
ZAMError EHvrnConnection::SendCommand(const EDescription& command) {
  std::scoped_lock lock(mutex_);
  std::string line;
  RETURN_IF_ERROR(codec_.EncodeCommand(command, line));
  return SuccessIf(Write(line.data(), line.size()) == line.size());
}

ZAMError EHvrnConnection::ReceiveCommand(EDescription& command,
                                         std::optional<std::u16string_view> tag) {
  std::scoped_lock lock(mutex_);
  const auto found = std::ranges::find_if(
      commands_, [&](const EDescription& queued) { return !tag || queued.GetTagName() == *tag; });
  if (found == commands_.end()) return zamErrGeneral;
  command = *found;
  commands_.erase(found);
  if (commands_.empty()) has_command_.Reset();
  return zamErrSuccess;
}

ZAMError EHvrnConnection::WaitCommand(uint32_t timeout, bool pump) {
  return Wait(has_command_, timeout, pump);
}

void EHvrnConnection::Close() {
  ESocket::Close();
  std::scoped_lock lock(mutex_);
  commands_.clear();
  has_command_.Reset();
  notify_queue_.reset();
  codec_ = {};
}

void EHvrnConnection::OnReceive(int error) {
  ESocket::OnReceive(error);
  QueueCommands();
}

void EHvrnConnection::OnClose(int error) {
  ESocket::OnClose(error);
  QueueCommands();
}

void EHvrnConnection::QueueCommands() {
  for (std::string line; ReadLine(line) != kNoLine;) {
    if (codec_.DecodeCommand(commands_.emplace_back(), line).Failed()) {
      commands_.pop_back();
      continue;
    }
    has_command_.Set();
    if (notify_queue_) {
      notify_queue_->PostNumbered(notify_message_, reinterpret_cast<intptr_t>(this));
    }
  }
}

}  // namespace pimora
