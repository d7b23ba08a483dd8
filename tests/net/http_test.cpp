/*
 * Drives two HTTP clients, one built on the project's own sockets and one on an internet session,
 * against a loopback server, with curl as a yardstick for the first. What a test writes into the
 * served folder can be fetched by name. Transfers of the session kind run beside the test, so a
 * test reads to the end or waits for the thread before it asks how things went.
 */
#include <filesystem>

#include "base/io/raw_file.h"
#include "net/http/http_file.h"
#include "net/internet/internet_file.h"
#include "net/net_fixture.h"
#include "net/url.h"
#include "support/scoped_variable.h"

namespace pimora::test {
namespace {

// Members are built in this order and destroyed in reverse: the server needs the path of folder_,
// and the session goes before the server it talks to.
class HttpThreads : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_OK(session_.Open());
    // Spilled data gets a folder apart from the served one, so that a test can check that nothing
    // stays behind in it.
    session_.SetSpillFile(saves_.WidePath("temp"), EInternetSession::kDefaultSpillThreshold);
  }

  ScratchDirectory folder_;
  ScratchDirectory saves_;
  LoopbackServer server_{SourceDirectory(), "http", folder_.Path()};
  EInternetSession session_;
};

TEST_F(HttpThreads, SocketClientReadsEveryKindOfBody) {
  const std::string large = Noise(1'500'000);
  folder_.Write("a b", large);
  folder_.Write("empty", "");
  const struct {
    const char* path;
    std::string body;
    bool truncated;
  } kCases[] = {{"/a b", large, false},         {"/empty", "", false},
                {"/unannounced", "abc", false}, {"/cut", "abc", true},
                {"/cut-chunked", "abc", true},  {"/chunked", "abc</ HTML\r\n>def", false}};

  // The URLs below name no port, so it comes from here. One object serves all cases, so Open must
  // clear the truncation left by "/cut-chunked" before "/chunked".
  ESyncHttpFile file(server_.Port());
  for (const auto& [path, body, truncated] : kCases) {
    SCOPED_TRACE(path);
    ASSERT_OK(file.Open(std::string("http://127.0.0.1") + path));
    EXPECT_TRUE(ReadToEnd(file) == body);
    if (!truncated) {
      const std::string url = "'" + server_.Url(EncodeURL(path)) + "'";
      EXPECT_TRUE(RunCommand("curl -sf " + url).output == body);
    }
    EXPECT_EQ(file.GetConnection().IsTruncated(), truncated);
    // The ending "def" stands for the "/chunked" case: there the end of the body is already known
    // without waiting, while the other cases must not report one.
    EXPECT_EQ(file.GetConnection().WaitBodyEnd(0).Succeeded(), body.ends_with("def"));
  }
}

TEST_F(HttpThreads, SocketClientPostsPastAnInterimAnswer) {
  EHttpConnection connection(server_.Port());
  // The echoed line shows "game", so the agent given with the request wins over this header,
  // whatever the case of its name.
  ASSERT_OK(connection.AddHeader("user-agent: replaced"));
  ASSERT_OK(connection.Request("127.0.0.1/form", {.user_agent = "game", .post_data = "a=1\n"}));
  std::string line;
  connection.ReadLineWithTimeout(line, kPatience);
  EXPECT_EQ(line, "/form|game|None|a=1\n");
  // Plain --data would strip the newline that the expected echo contains; --data-binary keeps it.
  const std::string curl = "printf 'a=1\\n' | curl -sf -A game --data-binary @- ";
  EXPECT_EQ(RunCommand(curl + server_.Url("/form")).output, line);
}

TEST_F(HttpThreads, SocketClientSaysWhatWentWrong) {
  const std::pair<const char*, std::u16string_view> kCases[] = {
      {"127.0.0.1/missing", u"サーバからエラーが返されました。"},
      {"127.0.0.1/old", u"サーバからエラーが返されました。"},
      {"127.0.0.1/continuation", u"サーバから応答がありません。"},
      {"127.0.0.1/endless-line", u"サーバから応答がありません。"},
      {"127.0.0.2/", u"ホストに接続できませんでした。"},
      {"127.0.0.1\r\nInjected: 1/", zamErrGeneral.Text()}};
  for (const auto& [url, message] : kCases) {
    EXPECT_EQ(EHttpConnection(server_.Port()).Request(url).Text(), message) << url;
  }
}

TEST_F(HttpThreads, DownloadsAreCompleteLiveAndOnDisk) {
  // Empty, one byte either side of 16 KiB and exactly on it, and one byte either side of 1 MiB.
  for (const size_t size : {0, 16'383, 16'384, 16'385, 1'048'575, 1'048'577}) {
    SCOPED_TRACE(size);
    const std::string contents = Noise(size);
    folder_.Write("file", contents);
    EInternetHttpFile file;
    ASSERT_OK(file.OpenURL(session_, server_.Url("/file")));
    EXPECT_EQ(file.GetLength(), size);
    EXPECT_TRUE(ReadToEnd(file) == contents);

    ASSERT_OK(file.OpenURL(session_, server_.Url("/file"),
                           OpenRawFile(folder_.WidePath("copy"), kCreateForUpdate)));
    // The copy is complete only once the thread has ended; reading it earlier could find just a
    // part.
    ASSERT_OK(file.WaitForThread(kPatience, true));
    EXPECT_FALSE(file.HasFailed());
    EXPECT_TRUE(folder_.Read("copy") == contents);
  }
  // Each file object died with its pass of the loop, so its spill file must be gone by now.
  EXPECT_TRUE(std::filesystem::is_empty(saves_.Path()));
}

TEST_F(HttpThreads, DownloadsReportTheirFailures) {
  // HasFailed speaks of the transfer, not of the status: a whole 404 page has not failed, a cut
  // 200 has.
  const std::tuple<const char*, uint32_t, bool> kCases[] = {{"/redirect", 200, false},
                                                            {"/missing", 404, false},
                                                            {"/cut", 200, true},
                                                            {"/cut-chunked", 200, true}};
  EInternetHttpFile file;
  for (const auto& [path, expected_status, failed] : kCases) {
    uint32_t status = 0;
    ASSERT_OK(file.OpenURL(session_, server_.Url(path)));
    ASSERT_OK(file.WaitForThread(kPatience));
    ASSERT_OK(file.QueryStatusCode(status));
    EXPECT_EQ(std::pair(status, file.HasFailed()), std::pair(expected_status, failed)) << path;
  }
  EXPECT_EQ(file.OpenURL(session_, server_.Url("/redirect-to-file")), zamErrGeneral);

  // Every write to /dev/full fails for lack of space. The reader must still get the body, and the
  // failure must still be reported.
  ASSERT_OK(file.OpenURL(session_, server_.Url("/unannounced"),
                         OpenRawFile(u"/dev/full", kOpenForUpdate)));
  EXPECT_EQ(ReadToEnd(file), "abc");
  EXPECT_TRUE(file.HasFailed());

  char start[3];
  ASSERT_OK(file.OpenURL(session_, server_.Url("/stall")));
  // Three bytes in hand prove that the transfer is under way, so the zero wait must time out and
  // Stop has something to interrupt.
  ASSERT_TRUE(file.ReadExactly(start, sizeof start));
  EXPECT_EQ(file.WaitForThread(0), zamErrTimeout);
  EXPECT_OK(file.Stop(kPatience));
  EXPECT_TRUE(file.HasFailed());
}

TEST_F(HttpThreads, RequestsMadeByHandCarryCookies) {
  std::string cookies;
  // Cookies are set and read through the class, not through session_, yet the request below sends
  // this one. Its path is "/game/", so "/" must not see it while "/game/score" does.
  ASSERT_OK(EInternetSession::SetCookie(server_.Url("/game/"), "level", "3"));
  EXPECT_EQ(EInternetSession::GetCookie(server_.Url("/"), "", cookies), zamErrGeneral);
  EXPECT_OK(EInternetSession::GetCookie(server_.Url("/game/score"), "level", cookies));
  EXPECT_EQ(cookies, "level=3");

  EInternetHttpFile file;
  ASSERT_OK(file.Connect(session_, "127.0.0.1", InternetService::kHttp, server_.Port()));
  // The steps go in this order: connect, open, send, start, read. The path lacks its leading slash
  // here, but the server sees "/game/score".
  ASSERT_OK(file.OpenRequest("POST", "game/score"));
  ASSERT_OK(file.SendRequest("User-Agent: game\r\n", "100"));
  ASSERT_OK(file.Start());
  EXPECT_EQ(ReadToEnd(file), "/game/score|game|level=3|100");

  platform::FileTime date;
  ASSERT_OK(file.QueryDate(date));
  EXPECT_LT(std::chrono::abs(date - std::chrono::system_clock::now()), std::chrono::minutes(5));
  EXPECT_EQ(file.QueryLastModified(date), zamErrGeneral);
}

TEST_F(HttpThreads, HttpsNeedsATrustedCertificate) {
  // The address goes into subjectAltName because that is where clients look for an IP address. The
  // files must exist before the server that is given this folder starts.
  ASSERT_EQ(RunCommand("cd " + folder_.Path() +
                       " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
                       " -subj /CN=test -addext subjectAltName=IP:127.0.0.1 -keyout key.pem"
                       " -out certificate.pem 2>&1")
                .status,
            0);
  const LoopbackServer secure(SourceDirectory(), "https", folder_.Path());
  EInternetHttpFile file;
  EXPECT_EQ(file.OpenURL(session_, secure.Url("/chunked")), zamErrGeneral);

  // OpenSSL takes its trusted certificates from the file that this variable names. The same
  // session_ has just refused the server, so the change must take effect without opening a new
  // one.
  const ScopedVariable trust("SSL_CERT_FILE", folder_.Path("certificate.pem").c_str());
  ASSERT_OK(file.OpenURL(session_, secure.Url("/chunked")));
  EXPECT_EQ(ReadToEnd(file), "abc</ HTML\r\n>def");
}

}  // namespace
}  // namespace pimora::test
