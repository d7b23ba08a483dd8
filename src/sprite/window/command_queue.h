// What the controls of a window report, kept in order until a script asks. For any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string_view>

#include "base/error.h"
#include "base/text/wide_string.h"
#include "platform/threads/wait.h"

namespace pimora {

class EWndSpriteCmd : public ZAMObject {
  ZAM_CLASS(EWndSpriteCmd, ZAMObject);

  EWndSpriteCmd() = default;
  EWndSpriteCmd(std::u16string_view full_id, int32_t notification, int32_t parameter);

  EWideString strID;      // The last component of the path.
  EWideString strFullID;  // The IDs from the outermost container down, joined by backslashes.
  int32_t nNotification = 0;
  int32_t nParameter = 0;
};

class CommandQueue {
 public:
  void Push(EWndSpriteCmd command);
  void Clear();

  // Waits for the oldest command. `command` is untouched after a failure.
  ZAMError PeekCommand(EWndSpriteCmd& command, uint32_t milliseconds, bool remove);

 private:
  std::mutex lock_;
  std::deque<EWndSpriteCmd> commands_;
  platform::Event ready_;  // Set while there are commands.
};

}  // namespace pimora
