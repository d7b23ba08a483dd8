// A connection that exchanges commands, each one XML element on one line (see line_codec.h).
// Those that arrive wait in a queue until the owner takes them.
#pragma once

#include <list>

#include "net/hvrn/line_codec.h"
#include "net/socket/socket.h"
#include "platform/threads/message_queue.h"

namespace pimora {

class EHvrnConnection : public ESocket {
  ZAM_CLASS(EHvrnConnection, ZAMObject, ESocket);

  ~EHvrnConnection() override { ESocket::Close(); }

  // For all later lines in both directions, so the peer must switch at the same line.
  void SetCodecMode(HvrnCodecMode mode, std::string_view key = {});

  // Posts `message` for each command that arrives, with this connection as its parameter.
  void SetNotify(std::shared_ptr<platform::MessageQueue> queue, uint32_t message);

  // Only the tag and the attributes travel.
  ZAMError SendCommand(const EDescription& command);

  // Takes the oldest command, or the oldest with that tag. Fails when there is none.
  ZAMError ReceiveCommand(EDescription& command, std::optional<std::u16string_view> tag = {});
  ZAMError WaitCommand(uint32_t timeout, bool pump = false);

  // Also drops the queue and the notify target, and returns to plain lines.
  void Close() override;

 protected:
  void OnReceive(int error) override;
  void OnClose(int error) override;

 private:
  void QueueCommands();

  HvrnLineCodec codec_;
  std::list<EDescription> commands_;
  platform::Event has_command_;
  std::shared_ptr<platform::MessageQueue> notify_queue_;
  uint32_t notify_message_ = 0;
};

}  // namespace pimora
