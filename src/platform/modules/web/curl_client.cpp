// WebClient on libcurl. Each response has a multi handle of its own, so that one thread can drive
// it as far as the headers and another through the body, and so that a wait can be interrupted.

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <utility>

#include "platform/network/web_client.h"

namespace pimora::platform {
namespace {

constexpr char kAllowedProtocols[] = "http,https";
constexpr long kRedirectLimit = 20;
constexpr long kReceiveBlockSize = 256 * 1024;
constexpr size_t kHeaderLineLimit = 1000;
constexpr int kLongestPollMilliseconds = 1000;
// While a sender may give up on the headers: how soon it hears that it can.
constexpr int kGiveUpPollMilliseconds = 10;

template <auto kRelease>
struct Releaser {
  void operator()(auto* handle) const { kRelease(handle); }
};
using EasyHandle = std::unique_ptr<CURL, Releaser<curl_easy_cleanup>>;
using MultiHandle = std::unique_ptr<CURLM, Releaser<curl_multi_cleanup>>;
using TextList = std::unique_ptr<curl_slist, Releaser<curl_slist_free_all>>;

// One transfer, moved forward only inside ReceiveHeaders and ReceiveBody, on the thread that calls
// them. libcurl's callbacks run there too and change the fields without a lock, so the two calls
// must not overlap. Cancel is the exception: it touches just the atomic flag and the wake-up.
class CurlResponse final : public WebResponse {
 public:
  CurlResponse(EasyHandle easy, const WebRequest& request) : easy_(std::move(easy)) {
    ApplySettings(request.settings);
    ApplyRequest(request);
    Set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    Set(CURLOPT_HEADERDATA, this);
    Set(CURLOPT_WRITEFUNCTION, &OnBodyBytes);
    Set(CURLOPT_WRITEDATA, this);
    // If the handle can't be added, ended_ stops DriveUntil before its first round and
    // ReceiveHeaders reports kNoResponse.
    ended_ = curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK;
  }
  // The easy handle must leave the multi handle before either is freed.
  ~CurlResponse() override { curl_multi_remove_handle(multi_.get(), easy_.get()); }

  HeaderWait ReceiveHeaders(const std::function<bool()>& gives_up) override {
    DriveUntil(has_headers_, gives_up);
    // Tested before ended_, since a short answer can bring its headers and its end in the same
    // round.
    if (has_headers_) return HeaderWait::kArrived;
    return ended_ || cancelled_ ? HeaderWait::kNoResponse : HeaderWait::kGaveUp;
  }

  int StatusCode() const override { return status_code_; }
  const std::vector<std::string>& HeaderLines() const override { return header_lines_; }

  bool ReceiveBody(const Sink& sink) override {
    // Bytes kept during the header wait go first, to preserve the order. The sink is called here
    // even when there are none.
    sink(std::exchange(early_bytes_, {}));
    sink_ = &sink;
    DriveUntil(ended_);
    sink_ = nullptr;
    return succeeded_;
  }

  void Cancel() override {
    // Set before the wake-up, so that the woken loop finds it. A wake-up that comes just before
    // the poll is not lost: it ends that poll at once.
    cancelled_ = true;
    curl_multi_wakeup(multi_.get());
  }

 private:
  // libcurl reads the value as the type the option expects, with no conversion, so numbers must be
  // passed as long or curl_off_t.
  template <class Value>
  void Set(CURLoption option, Value value) {
    curl_easy_setopt(easy_.get(), option, value);
  }
  void SetText(CURLoption option, const std::string& text) {
    if (!text.empty()) Set(option, text.c_str());
  }

  void ApplySettings(const WebSettings& settings) {
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
    Set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
    Set(CURLOPT_FOLLOWLOCATION, 1L);
    Set(CURLOPT_MAXREDIRS, kRedirectLimit);
    // Without this, a proxy's answer to CONNECT would reach OnHeaderLine like the server's own
    // headers.
    Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    Set(CURLOPT_BUFFERSIZE, kReceiveBlockSize);
    Set(CURLOPT_CONNECTTIMEOUT_MS, long{settings.connect_timeout});
    // Less than one byte a second for the time below ends the transfer. That time is in whole
    // seconds, rounded up: 1,500 ms give 2, while 0 stays 0 and means no limit.
    Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    Set(CURLOPT_LOW_SPEED_TIME, (long{settings.receive_timeout} + 999) / 1000);
    SetText(CURLOPT_USERAGENT, settings.agent);
    SetText(CURLOPT_NOPROXY, settings.proxy_bypass);
    // Not through SetText, as an empty name tells libcurl to use no proxy at all, whereas an unset
    // option lets the environment choose.
    if (settings.proxy) Set(CURLOPT_PROXY, settings.proxy->c_str());

    // The usual way to name trusted authorities, which libcurl leaves to its caller.
    if (const char* authorities = std::getenv("SSL_CERT_FILE")) Set(CURLOPT_CAINFO, authorities);
  }

  void ApplyRequest(const WebRequest& request) {
    for (const std::string& header : request.headers) {
      // Appending returns the list's head, so ownership is let go and taken back. libcurl does not
      // copy the list, which has to live as long as the transfer.
      request_headers_.reset(curl_slist_append(request_headers_.release(), header.c_str()));
    }
    Set(CURLOPT_HTTPHEADER, request_headers_.get());
    Set(CURLOPT_URL, request.url.c_str());
    SetText(CURLOPT_CUSTOMREQUEST, request.method);
    SetText(CURLOPT_USERNAME, request.user);
    SetText(CURLOPT_PASSWORD, request.password);
    // Changing the method's name alone would leave libcurl waiting for a body that HEAD does not
    // bring.
    if (request.method == "HEAD") Set(CURLOPT_NOBODY, 1L);
    if (request.uses_version_1_0) Set(CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_0});
    if (request.body) {
      // The size must be set before the copy, which would otherwise stop at the first zero byte.
      Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
      Set(CURLOPT_COPYPOSTFIELDS, request.body->data());
    }
  }

  // `done` is a reference because the callbacks change it inside curl_multi_perform. Without
  // gives_up the poll may last its full second, as activity or Cancel ends it early.
  void DriveUntil(const bool& done, const std::function<bool()>& gives_up = {}) {
    const int poll_milliseconds = gives_up ? kGiveUpPollMilliseconds : kLongestPollMilliseconds;
    while (!ended_ && !cancelled_) {
      int running = 0;
      ended_ = curl_multi_perform(multi_.get(), &running) != CURLM_OK || running == 0;
      int queued = 0;
      // Read before the return below, because the transfer's result is reported here and
      // ReceiveBody returns it.
      if (const CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        succeeded_ = message->data.result == CURLE_OK;
      }
      if (done || ended_ || (gives_up && gives_up())) return;
      curl_multi_poll(multi_.get(), nullptr, 0, poll_milliseconds, nullptr);
    }
  }

  // Interim answers and redirects are followed by another set of headers.
  void EndHeaders() {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    const bool has_location = std::ranges::any_of(header_lines_, [](const std::string& line) {
      constexpr std::string_view kName = "Location:";
      return strncasecmp(line.c_str(), kName.data(), kName.size()) == 0;
    });
    status_code_ = static_cast<int>(status);
    // A 100, or a 302 with a location, is dropped with its lines and the next set awaited; a 304
    // without one counts as the answer. When redirects run past the limit, no set counts and
    // ReceiveHeaders gives kNoResponse.
    has_headers_ = status >= 200 && !(status / 100 == 3 && has_location);
    if (!has_headers_) header_lines_.clear();
  }

  static size_t OnHeaderLine(char* bytes, size_t, size_t size, CurlResponse* self) {
    if (self->has_headers_) return size;  // A trailer.
    // Returning less than size makes libcurl abort. The blank line needs room as well, so a set
    // passes with up to 999 lines, status line included.
    if (self->header_lines_.size() >= kHeaderLineLimit) return 0;
    std::string line(bytes, size);
    // For a bare line end the search gives npos, and npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of("\r\n") + 1);
    if (line.empty()) {
      self->EndHeaders();
    } else {
      self->header_lines_.push_back(std::move(line));
    }
    return size;
  }

  static size_t OnBodyBytes(char* bytes, size_t, size_t size, CurlResponse* self) {
    const std::span body(reinterpret_cast<const uint8_t*>(bytes), size);
    if (self->sink_) {
      (*self->sink_)(body);
    } else {
      self->early_bytes_.insert(self->early_bytes_.end(), body.begin(), body.end());
    }
    return self->cancelled_ ? 0 : size;
  }

  TextList request_headers_;
  EasyHandle easy_;
  MultiHandle multi_{curl_multi_init()};
  std::vector<std::string> header_lines_;
  std::vector<uint8_t> early_bytes_;  // Those that came together with the headers.
  const Sink* sink_ = nullptr;
  int status_code_ = 0;
  bool has_headers_ = false;
  bool ended_ = false;
  bool succeeded_ = false;
  std::atomic<bool> cancelled_ = false;
};

// Where a URL leads, as far as cookies care.
struct Site {
  std::string host;
  std::string path;
  bool is_secure = false;
};

std::optional<Site> ParseSite(const std::string& url) {
  const std::unique_ptr<CURLU, Releaser<curl_url_cleanup>> parsed(curl_url());
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto part = [&](CURLUPart which) {
    char* text = nullptr;
    curl_url_get(parsed.get(), which, &text, 0);
    const std::unique_ptr<char, Releaser<curl_free>> owner(text);
    return std::string(text ? text : "");
  };
  return Site{part(CURLUPART_HOST), part(CURLUPART_PATH), part(CURLUPART_SCHEME) == "https"};
}

// `line` is in the cookie-file format: seven fields with tabs between them.
std::optional<std::string> CookieForSite(std::string_view line, const Site& site) {
  constexpr std::string_view kHiddenMark = "#HttpOnly_";
  if (line.starts_with(kHiddenMark)) line.remove_prefix(kHiddenMark.size());
  std::string domain, with_subdomains, path, secure, expiry, name, value;
  std::istringstream fields{std::string(line)};
  for (std::string* field : {&domain, &with_subdomains, &path, &secure, &expiry, &name, &value}) {
    std::getline(fields, *field, '\t');
  }
  // The added dot keeps matches to whole labels: .b.c fits the hosts a.b.c and b.c, but not xb.c.
  const bool host_fits =
      with_subdomains == "TRUE" ? ('.' + site.host).ends_with(domain) : site.host == domain;
  if (!host_fits || !site.path.starts_with(path) || (secure == "TRUE" && !site.is_secure))
    return {};
  return name + '=' + value;
}

class CurlClient final : public WebClient {
 public:
  CurlClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    cookies_ = curl_share_init();
    curl_share_setopt(cookies_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(cookies_, CURLSHOPT_LOCKFUNC, &Lock);
    curl_share_setopt(cookies_, CURLSHOPT_UNLOCKFUNC, &Unlock);
    curl_share_setopt(cookies_, CURLSHOPT_USERDATA, this);
  }

  // Null when no headers come or gives_up ends the wait. The unfinished response is then
  // destroyed, which drops the transfer.
  std::unique_ptr<WebResponse> Send(const WebRequest& request) override {
    auto response = std::make_unique<CurlResponse>(NewHandle(), request);
    const bool arrived = response->ReceiveHeaders(request.gives_up) == HeaderWait::kArrived;
    return arrived ? std::move(response) : nullptr;
  }

  std::unique_ptr<WebResponse> Begin(const WebRequest& request) override {
    return std::make_unique<CurlResponse>(NewHandle(), request);
  }

  bool SetCookie(const std::string& url, const std::string& name,
                 const std::string& value) override {
    const std::optional<Site> site = ParseSite(url);
    // A tab or line break would shift the fields of the line built below.
    if (!site || (name + value).find_first_of("\t\r\n") != std::string::npos) return false;
    // The path is cut after its last slash, so /a/b gives /a/. The 0 in the line makes this a
    // session cookie.
    const std::string folder = site->path.substr(0, site->path.rfind('/') + 1);
    const std::string line =
        site->host + "\tFALSE\t" + folder + "\tFALSE\t0\t" + name + '\t' + value;
    // The handle is a throwaway: the cookie lands in the shared store, where later handles find
    // it.
    return curl_easy_setopt(NewHandle().get(), CURLOPT_COOKIELIST, line.c_str()) == CURLE_OK;
  }

  std::vector<std::string> GetCookies(const std::string& url) override {
    const std::optional<Site> site = ParseSite(url);
    curl_slist* lines = nullptr;
    if (site) curl_easy_getinfo(NewHandle().get(), CURLINFO_COOKIELIST, &lines);
    const TextList owner(lines);

    std::vector<std::string> cookies;
    // Without a site there are no lines, so *site is read only when it is set.
    for (const curl_slist* line = lines; line; line = line->next) {
      if (auto cookie = CookieForSite(line->data, *site)) cookies.push_back(std::move(*cookie));
    }
    return cookies;
  }

  std::optional<int64_t> ParseDate(const std::string& text) override {
    // curl_getdate returns -1 for text it cannot read, so dates before 1970 give no value either.
    const time_t seconds = curl_getdate(text.c_str(), nullptr);
    return seconds < 0 ? std::nullopt : std::optional<int64_t>(seconds);
  }

 private:
  EasyHandle NewHandle() const {
    EasyHandle easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_SHARE, cookies_);
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");  // No file, but it switches cookies on.
    return easy;
  }

  static void Lock(CURL*, curl_lock_data, curl_lock_access, CurlClient* self) {
    self->mutex_.lock();
  }
  static void Unlock(CURL*, curl_lock_data, CurlClient* self) { self->mutex_.unlock(); }

  // Handles from NewHandle point to this store, so the client must outlive its responses.
  CURLSH* cookies_;
  std::recursive_mutex mutex_;
};

}  // namespace
}  // namespace pimora::platform

// Never destroyed, since a download may still be running while the process ends.
pimora::platform::WebClient* PimoraWebClient() {
  static auto* const client = new pimora::platform::CurlClient;
  return client;
}
