#include <gmock/gmock.h>

#include <thread>

#include "net/ftp/ftp_file.h"
#include "net/net_fixture.h"
#include "net/url.h"

namespace pimora::test {
namespace {

TEST(FtpThreads, RetrievesListsAndStores) {
  const ScratchDirectory folder;
  const std::string contents = Noise(1'200'000);
  folder.Write("game.dat", contents);
  const LoopbackServer server(SourceDirectory(), "ftp", folder.Path());
  ESyncFtpFile file(server.Port());

  ASSERT_OK(file.Open("ftp://127.0.0.1/game.dat", {}, kPatience));
  EXPECT_TRUE(ReadToEnd(file) == contents);
  EXPECT_FALSE(file.HasFailed());

  ASSERT_OK(file.OpenList("FTP://127.0.0.1", {}, kPatience));
  EXPECT_THAT(ReadToEnd(file), testing::HasSubstr("game.dat"));

  ASSERT_OK(file.OpenStore("ftp://player:secret@127.0.0.1/my save", {}, kPatience));
  ASSERT_TRUE(file.WriteExactly(contents.data(), contents.size()));
  EXPECT_OK(file.SetEndOfFile());
  EXPECT_TRUE(folder.Read("my%20save") == contents);

  EXPECT_EQ(file.Open("ftp://127.0.0.1/missing", {}, kPatience), zamErrGeneral);
  EXPECT_EQ(file.OpenStore("ftp://127.0.0.1/forbidden", {}, kPatience), zamErrGeneral);
  EXPECT_EQ(file.Open("ftp://127.0.0.1/game.dat", {"player", "wrong"}, kPatience), zamErrGeneral);
  EXPECT_EQ(file.Open("ftp://127.0.0.1/game.dat", {"player", "secret\r\nNOOP"}, kPatience),
            zamErrGeneral);
}

// Says everything at once, since the client takes one reply after each command.
class ScriptedServer {
 public:
  ScriptedServer(const std::string& host_numbers, const std::string& after_passive) {
    const std::string port = std::to_string(data_listener.Port() / 256) + ',' +
                             std::to_string(data_listener.Port() % 256);
    speaker_ = std::jthread([=, this] {
      const std::string replies =
          "220-a\r\n230 b\r\n220 c\r\n331 \r\n230 \r\n200 \r\n200 \r\n227 (" + host_numbers + ", " +
          port + ")\r\n" + after_passive;
      listener.AwaitPeer(control_);
      control_.Write(replies.data(), replies.size());
    });
  }

  // Says more once everything before has been said.
  void Say(const std::string& more) {
    speaker_.join();
    control_.Write(more.data(), more.size());
  }

  Listener listener;
  Listener data_listener;

 private:
  ESocket control_;
  std::jthread speaker_;
};

// Less than the announced size is a failure even when the server calls the transfer complete, and
// the file then ends where its bytes do.
TEST(FtpThreads, ReportsWhatTheServerDisownsOrCutsShort) {
  for (const char* last_reply : {"426 lost\r\n", "226 done\r\n"}) {
    SCOPED_TRACE(last_reply);
    ScriptedServer server("127,0,0,1", std::string("150 x (1234 bytes)\r\n") + last_reply);
    ESyncFtpFile file(server.listener.Port());
    ASSERT_OK(file.Open("ftp://127.0.0.1/x", {}, kPatience));
    EXPECT_EQ(file.GetLength(), 1234u);
    ESocket data;
    server.data_listener.AwaitPeer(data);
    data.Write("abc", 3);
    data.Close();
    EXPECT_EQ(ReadToEnd(file), "abc");
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_TRUE(file.HasFailed());
    EXPECT_EQ(file.SetEndOfFile(), zamErrGeneral);
  }
}

// A download is judged on what has arrived when the script asks, so that asking never waits.
// The server sends "abc" over the data connection and closes it.
void DownloadThreeBytes(ScriptedServer& server, ESyncFtpFile& file) {
  ASSERT_OK(file.Open("ftp://127.0.0.1/x", {}, kPatience));
  ESocket data;
  server.data_listener.AwaitPeer(data);
  data.Write("abc", 3);
  data.Close();
  EXPECT_EQ(ReadToEnd(file), "abc");
}

TEST(FtpThreads, AnswersAtOnceWhetherADownloadFailed) {
  const std::pair<const char*, bool> cases[] = {
      {"", false}, {"226 done\r\n", false}, {"426 lost\r\n", true}};
  for (const auto& [last_reply, failed] : cases) {
    SCOPED_TRACE(last_reply);
    ScriptedServer server("127,0,0,1", std::string("150 x\r\n") + last_reply);
    ESyncFtpFile file(server.listener.Port());
    DownloadThreeBytes(server, file);
    const platform::Deadline soon(1'000);
    EXPECT_EQ(file.HasFailed(), failed);
    EXPECT_GT(soon.Remaining(), 0u);
  }
}

// Asking before the rest of a reply of several lines has come must not lose its start.
TEST(FtpThreads, TakesALastReplyThatArrivesInPiecesWhole) {
  ScriptedServer server("127,0,0,1", "150 x\r\n226-Transfer complete\r\n");
  ESyncFtpFile file(server.listener.Port());
  DownloadThreeBytes(server, file);
  EXPECT_FALSE(file.HasFailed());
  server.Say(" 3 bytes sent\r\n226 Bye\r\n");
  EXPECT_OK(file.SetEndOfFile());
  EXPECT_FALSE(file.HasFailed());
}

TEST(FtpThreads, RefusesBadPassiveAddresses) {
  for (const char* numbers : {"127,0,0,257", "127,0,1", "127,0,0,0,1", "127,0,0,x"}) {
    ScriptedServer server(numbers, "150 \r\n");
    EXPECT_EQ(ESyncFtpFile(server.listener.Port()).Open("ftp://127.0.0.1/x", {}, kPatience),
              zamErrGeneral);
  }
}

// Another address of this machine stands for a third party that the server aims at.
TEST(FtpThreads, SendsTheDataToTheServerWhateverHostItNames) {
  ScriptedServer server("127,0,0,2", "150 \r\n");
  Listener third_party("127.0.0.2", server.data_listener.Port());
  ESyncFtpFile file(server.listener.Port());
  ASSERT_OK(file.Open("ftp://127.0.0.1/x", {}, kPatience));
  ESocket data;
  ASSERT_NO_FATAL_FAILURE(server.data_listener.AwaitPeer(data, 5'000));
  data.Write("abc", 3);
  data.Close();
  EXPECT_EQ(ReadToEnd(file), "abc");
  EXPECT_FALSE(third_party.WasCalled());
}

TEST(Url, EncodesAndDecodes) {
  EXPECT_EQ(EncodeURL("a b%20\r~\x95/?\""), "a%20b%2520%0D%7E%95/?\"");
  EXPECT_EQ(DecodeURL("%4a%4A%zz%4"), std::string("JJ\0", 3));
  EXPECT_EQ(ParseFtpURL("ftp://user@host").host, "user@host");
}

}  // namespace
}  // namespace pimora::test
