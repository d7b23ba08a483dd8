/*
 * Runs sockets and the command connections built on them in connected pairs within one process.
 * The socket tests look at limits, line reading and lost peers; the command tests send whole
 * commands through each codec mode and past lines that cannot be decoded.
 */
#include <thread>

#include "net/hvrn/hvrn_connection.h"
#include "net/net_fixture.h"
#include "net/socket/socket_file.h"

namespace pimora::test {
namespace {

TEST(SocketThreads, CarriesMoreThanItsBuffersHold) {
  const std::string sent = Noise(6'000'000);
  ESocketFile sender;
  ESocketFile receiver;
  // A limit far below the 6,000,000 bytes sent forces the sender to wait for the reader again and
  // again.
  receiver.GetSocket().SetReceiveLimit(10'000);
  ConnectPair(sender.GetSocket(), receiver.GetSocket());
  // Writing needs its own thread: the data outgrows the buffers, so a writer on this thread would
  // wait for a reader that never starts. SetEndOfFile then lets ReadToEnd finish.
  std::jthread writer([&] {
    EXPECT_TRUE(sender.WriteExactly(sent.data(), sent.size()));
    EXPECT_OK(sender.SetEndOfFile());
  });
  EXPECT_TRUE(ReadToEnd(receiver) == sent);
}

TEST(SocketThreads, ReadsWholeLinesAndGivesUpOnEndlessOnes) {
  ESocket client;
  ESocket server;
  server.SetReceiveLimit(16);
  ConnectPair(client, server);
  std::string line;
  client.Write("abc\r\nde", 7);
  EXPECT_EQ(server.ReadLineWithTimeout(line, kPatience, true), 5);
  EXPECT_EQ(line, "abc\r\n");
  // The remaining "de" has no line end, so the wait runs out, but the connection stays open for
  // the rest.
  EXPECT_EQ(server.ReadLineWithTimeout(line, 20), ESocket::kNoLine);
  EXPECT_FALSE(server.IsClosed());

  // With the "de" left over, 21 bytes precede the newline, more than the limit of 16. Even an
  // endless wait must therefore give up, and the socket closes.
  client.Write("0123456789012345678\n", 20);
  EXPECT_EQ(server.ReadLineWithTimeout(line, platform::kInfinite), ESocket::kNoLine);
  EXPECT_TRUE(server.IsClosed());
}

TEST(SocketThreads, ARefusedOrVanishedPeerEndsEveryWait) {
  ESocket unlistening;
  // Bound but not listening, so the port is taken and refuses connections.
  ASSERT_OK(unlistening.Create(0, kAllSocketEvents, "127.0.0.1"));
  ESocket client;
  ASSERT_OK(client.Create());
  EXPECT_EQ(client.Connect("127.0.0.1", unlistening.GetLocalAddress().port), zamErrTimeout);
  // A refusal also ends this wait with success; only the wait for data below tells that the
  // connection is gone.
  EXPECT_OK(client.WaitConnected(kPatience));
  EXPECT_EQ(client.WaitReceived(kPatience), zamErrAborted);

  ESocket server;
  ConnectPair(client, server);
  server.Close();
  const std::string bytes(20'000'000, 'x');
  // The endless timeout means that only the loss of the peer can end this call, with part of the
  // bytes unwritten.
  EXPECT_LT(client.WriteAndWait(bytes.data(), bytes.size(), platform::kInfinite), bytes.size());
}

TEST(HvrnThreads, ManyLinesCrossInEveryMode) {
  const std::pair<HvrnCodecMode, const char*> kModes[] = {
      {HvrnCodecMode::kPlain, "<say "},
      {HvrnCodecMode::kCompressed, "#p:"},
      {HvrnCodecMode::kEnciphered, "#c:"},
      {HvrnCodecMode::kCompressedAndEnciphered, "#pc:"}};
  // Lengths run from 3 characters for 0 to 4,062 for 99. The quote, backslash and newline must be
  // escaped, or they would break the quoted attribute or the line that carries it.
  const auto text = [](int number) { return std::u16string(number * 41, u'表') + u"\"\\\n"; };

  for (const auto& [mode, prefix] : kModes) {
    SCOPED_TRACE(prefix);
    EHvrnConnection sender;
    EHvrnConnection receiver;
    ConnectPair(sender, receiver);
    sender.SetCodecMode(mode, "key");
    receiver.SetCodecMode(mode, "key");

    EDescription command(u"say");
    for (int number = 0; number < 100; ++number) {
      command.SetAttrString(u"text", text(number));
      ASSERT_OK(sender.SendCommand(command));
    }
    std::string line;
    // Encodes the last command once more to prove that the mode shapes the line; a round trip
    // alone would also pass if both ends ignored it.
    ASSERT_OK(HvrnLineCodec(mode, "key").EncodeCommand(command, line));
    EXPECT_TRUE(line.starts_with(prefix));

    for (int number = 0; number < 100; ++number) {
      ASSERT_OK(receiver.WaitCommand(kPatience));
      ASSERT_OK(receiver.ReceiveCommand(command));
      ASSERT_EQ(command.GetAttrString(u"text").view(), text(number));
    }
  }
}

TEST(HvrnThreads, DropsWhatItCannotDecodeAndKeepsTheLastWords) {
  ESocket peer;
  EHvrnConnection connection;
  ConnectPair(peer, connection);
  connection.SetNotify(platform::MessageQueue::Current(), 7);
  // The first two lines cannot be decoded and must vanish without a message, so exactly the two
  // commands are announced.
  const std::string lines = "#p:AAAA\r\n#\r\n<first/>\r\n<second/>\r\n";
  peer.Write(lines.data(), lines.size());
  peer.Close();
  for (int count = 0; count < 2; ++count)
    EXPECT_EQ(platform::MessageQueue::Current()->Get().id, 7u);

  EDescription command;
  // Asking by name takes "second" out of turn and leaves "first" in place. Both outlive the peer's
  // close, and only the empty queue reports the abort.
  EXPECT_OK(connection.ReceiveCommand(command, u"second"));
  EXPECT_OK(connection.ReceiveCommand(command));
  EXPECT_EQ(command.GetTagName().view(), u"first");
  EXPECT_EQ(connection.WaitCommand(kPatience), zamErrAborted);
}

}  // namespace
}  // namespace pimora::test
