// One HTTP/1.1 exchange on a plain socket. The socket thread parses the response as it arrives;
// Read(), ReadLine() and WaitReceived() see only the body, without its chunk framing.
#pragma once

#include <vector>

#include "net/http/body_end_matcher.h"
#include "net/socket/socket.h"

namespace pimora {

struct HttpRequestOptions {
  uint32_t timeout = platform::kInfinite;  // For connecting, and again for the headers.
  bool pump = false;
  std::string user_agent;
  std::optional<std::string> post_data;
  std::string content_type;  // Empty: a form.
};

class EHttpConnection : public ESocket {
  ZAM_CLASS(EHttpConnection, ZAMObject, ESocket);

  static constexpr uint16_t kDefaultPort = 80;
  static constexpr int kNoStatus = -1;

  // A URL never names the port.
  explicit EHttpConnection(uint16_t port = kDefaultPort) : port_(port) {}
  ~EHttpConnection() override { ESocket::Close(); }

  // Connects, sends and waits for the headers. Any status but 2xx is a failure.
  ZAMError Request(std::string_view url, const HttpRequestOptions& options = {});

  // ---- The same in steps. A text with a line break inside it is refused.

  ZAMError SetURL(std::string_view url, std::string_view method);
  // Replaces a header of the same name.
  ZAMError AddHeader(std::string_view line);
  ZAMError SetAccept(std::string_view types = "*/*");
  ZAMError SetAcceptEncoding(std::string_view encoding);
  ZAMError SetUserAgent(std::string_view agent);
  // These two do nothing unless the method is POST.
  ZAMError SetPostData(std::string_view data);
  ZAMError SetPostText(std::string_view text, std::string_view charset = {});

  // Gives what Connect() gives.
  ZAMError ConnectToHost();
  void SendRequest();

  // ---- The response.

  bool IsHeaderComplete() const { return header_complete_.IsSet(); }
  // Also true once the server has closed, however much had come: ask IsTruncated() then.
  bool IsContentComplete() const { return content_complete_.IsSet(); }
  bool IsTruncated();

  ZAMError WaitHeader(uint32_t timeout, bool pump = false);
  ZAMError WaitBodyEnd(uint32_t timeout, bool pump = false);
  ZAMError WaitContentComplete(uint32_t timeout, bool pump = false);

  // 0 for a status line of another version.
  int GetStatusCode();
  // The bytes of the body so far. The length is 0 when none was announced.
  uint64_t GetProgress(uint64_t* content_length = nullptr);

  size_t Read(void* buffer, size_t size) override;
  int ReadLine(std::string& line) override;
  ZAMError WaitReceived(uint32_t timeout, bool pump = false) override;

 protected:
  void OnReceive(int error) override;
  void OnClose(int error) override;
  virtual void OnHeaderComplete() { body_end_matcher_ = {}; }
  virtual bool IsBodyEnd(std::span<const uint8_t> bytes) { return body_end_matcher_.Feed(bytes); }

  Inbox body_;

 private:
  enum class Stage { kStatus, kHeaders, kBody, kChunkSize, kChunkData, kChunkEnd, kDone };

  struct HttpHeaderRecord {
    std::string name;
    std::string value;
  };

  // Everything that starts afresh with each request.
  struct Response {
    Stage stage = Stage::kStatus;
    int status_code = kNoStatus;
    std::vector<HttpHeaderRecord> headers;
    size_t header_size = 0;
    std::optional<uint64_t> content_length;
    std::optional<uint64_t> remaining;  // Of the body or the chunk; nothing means until the close.
    uint64_t bytes_received = 0;
    bool truncated = false;
  };

  bool IsPost() const;
  ZAMError Prepare(std::string_view url, const HttpRequestOptions& options);

  // http_response.cpp
  void Parse();
  void ParseLine(std::string_view line);
  void ParseHeader(std::string_view line);
  void EndHeaders();
  void TakeBodyBytes();
  void EndResponse(bool complete);
  std::string_view FindHeader(std::string_view name) const;

  uint16_t port_;
  std::string method_;
  std::string host_;
  std::string path_;
  std::string post_data_;
  std::vector<std::string> request_headers_;

  Response response_;
  BodyEndMatcher body_end_matcher_;
  platform::Event header_complete_;
  platform::Event body_end_;
  platform::Event content_complete_;
};

}  // namespace pimora
