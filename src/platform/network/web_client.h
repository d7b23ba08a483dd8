// HTTP and HTTPS as a browser speaks them: certificates verified, redirects followed, the user's
// proxy honoured, and cookies shared by the whole process. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pimora::platform {

struct WebSettings {
  std::string agent;
  std::optional<std::string> proxy;  // Nothing: the user's. Empty: none.
  std::string proxy_bypass;          // Hosts, with commas between them.
  uint32_t connect_timeout = 30'000;
  uint32_t receive_timeout = 60'000;  // For a server that sends nothing.
};

struct WebRequest {
  WebSettings settings;
  std::string url;
  std::string method;  // Empty: GET, or POST with a body.
  std::vector<std::string> headers;
  std::optional<std::string> body;
  std::string user;
  std::string password;
  bool uses_version_1_0 = false;
  // Asked now and then, on the thread that sends, while the headers are awaited. True ends the
  // wait at once, as if no response had come.
  std::function<bool()> gives_up;
};

// What became of a wait for a response's headers.
enum class HeaderWait { kArrived, kGaveUp, kNoResponse };

// A response whose headers have arrived, or from WebClient::Begin(), are awaited. One thread at a
// time receives; any may cancel, or look at the headers.
class WebResponse {
 public:
  using Sink = std::function<void(std::span<const uint8_t>)>;

  virtual ~WebResponse() = default;

  // Waits for the final headers, until `gives_up` (which may be empty) says so. A wait that gave
  // up may be made again later: the connection keeps what the server sends meanwhile.
  virtual HeaderWait ReceiveHeaders(const std::function<bool()>& gives_up) = 0;

  virtual int StatusCode() const = 0;
  // The status line, then each header, without line ends.
  virtual const std::vector<std::string>& HeaderLines() const = 0;

  // Blocks until the body has ended. False unless all of it came.
  virtual bool ReceiveBody(const Sink& sink) = 0;
  virtual void Cancel() = 0;
};

class WebClient {
 public:
  // Loads the back end on first use; null when it cannot be.
  static WebClient* Get();

  // Blocks until the final headers. Any status is a response; null means that there was none.
  virtual std::unique_ptr<WebResponse> Send(const WebRequest& request) = 0;
  // Makes the request without waiting for its answer, which the response's ReceiveHeaders() awaits.
  virtual std::unique_ptr<WebResponse> Begin(const WebRequest& request) = 0;

  virtual bool SetCookie(const std::string& url, const std::string& name,
                         const std::string& value) = 0;
  // The "name=value" pairs that a request for `url` would carry.
  virtual std::vector<std::string> GetCookies(const std::string& url) = 0;

  // Seconds since 1970 of a date as headers write it.
  virtual std::optional<int64_t> ParseDate(const std::string& text) = 0;

 protected:
  ~WebClient() = default;
};

}  // namespace pimora::platform

// The module's one export.
extern "C" pimora::platform::WebClient* PimoraWebClient();
