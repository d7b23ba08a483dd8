/*
 * Gives the network tests their shared data, reading loop and loopback connections. ConnectPair
 * joins two sockets through a short-lived Listener, whose accept callback sets an event that
 * AwaitPeer waits for.
 */
#pragma once

#include "base/io/file_object.h"
#include "net/socket/socket.h"
#include "support/loopback_server.h"
#include "support/printers.h"
#include "support/project_paths.h"
#include "support/scratch_directory.h"

namespace pimora::test {

// Only a fault makes a test wait this long.
inline constexpr uint32_t kPatience = 30'000;

inline std::string ReadToEnd(ZAMFileObject& file) {
  std::string text;
  char block[5000];
  while (const size_t count = file.Read(block, sizeof block)) text.append(block, count);
  return text;
}

// The fixed seed makes the bytes the same on every run, starting 0, 28. The top byte of the state
// is used because the low bits of such a generator repeat after short cycles.
inline std::string Noise(size_t size) {
  std::string text(size, '\0');
  uint32_t state = 1;
  for (char& byte : text) byte = static_cast<char>((state = state * 69069 + 1) >> 24);
  return text;
}

class Listener : public ESocket {
 public:
  // Port 0 lets the system pick a free port, which Port() then tells.
  explicit Listener(std::string_view address = "127.0.0.1", uint16_t port = 0) {
    EXPECT_OK(Create(port, kAllSocketEvents, address));
    EXPECT_OK(Listen(1));
  }
  // Closes while waiting_ still exists, since OnAccept sets it.
  ~Listener() override { Close(); }

  uint16_t Port() { return GetLocalAddress().port; }
  bool WasCalled() const { return waiting_.IsSet(); }

  void AwaitPeer(ESocket& accepted, uint32_t timeout = kPatience) {
    ASSERT_OK(Wait(waiting_, timeout));
    waiting_.Reset();
    ASSERT_OK(Accept(accepted));
  }

 private:
  void OnAccept(int) override { waiting_.Set(); }

  platform::Event waiting_;
};

inline void ConnectPair(ESocket& client, ESocket& server) {
  Listener listener;
  ASSERT_OK(client.Create());
  // Connecting may still be in progress here, which is an answer other than success; only the
  // general error is final.
  ASSERT_NE(client.Connect("localhost", listener.Port()), zamErrGeneral);
  ASSERT_OK(client.WaitConnected(kPatience));
  listener.AwaitPeer(server);
}

}  // namespace pimora::test
