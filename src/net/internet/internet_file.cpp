#include "net/internet/internet_file.h"

#include <algorithm>
#include <array>

#include "base/io/raw_file.h"
#include "net/url.h"

namespace pimora {
namespace {

constexpr std::pair<HttpQueryLevel, std::string_view> kHeaderNames[] = {
    {HttpQueryLevel::kContentType, "Content-Type"},
    {HttpQueryLevel::kContentTransferEncoding, "Content-Transfer-Encoding"},
    {HttpQueryLevel::kContentLength, "Content-Length"},
    {HttpQueryLevel::kDate, "Date"},
    {HttpQueryLevel::kLastModified, "Last-Modified"},
};

// A browser would send a blank in an address this way rather than refuse it.
std::string WithBlanksEncoded(std::string_view url) {
  std::string encoded;
  for (const char character : url) encoded += character == ' ' ? "%20" : std::string(1, character);
  return encoded;
}

// The old file that a local file was to replace stays, and a new one goes.
void Abandon(std::unique_ptr<ZAMFileObject> local_file) {
  if (auto* disk_file = CastTo<ERawFile>(local_file.get())) disk_file->AbandonWriting();
}

void AddHeaderLines(platform::WebRequest& request, std::string_view headers) {
  while (!headers.empty()) {
    const size_t end = std::min(headers.find_first_of("\r\n"), headers.size());
    if (end > 0) request.headers.emplace_back(headers.substr(0, end));
    headers.remove_prefix(std::min(end + 1, headers.size()));
  }
}

}  // namespace

ZAMError EInternetFile::OpenURL(EInternetSession& session, std::string_view url,
                                std::unique_ptr<ZAMFileObject>&& destination,
                                std::string_view headers, const std::function<bool()>& gives_up) {
  Close();
  session_ = &session;
  request_.url = WithBlanksEncoded(url);
  platform::WebRequest request = request_;
  AddHeaderLines(request, headers);
  response_ = session.Begin(*this, std::move(request));
  // Held while the answer is awaited; the body goes into it only once it has come.
  destination_supplied_ = destination != nullptr;
  destination_ = std::move(destination);
  plain_scheme_ = url.starts_with("http:") || url.starts_with("https://");
  awaits_answer_ = true;
  return AwaitAnswer(gives_up);
}

ZAMError EInternetFile::ResumeOpenURL(const std::function<bool()>& gives_up) {
  return awaits_answer_ ? AwaitAnswer(gives_up) : zamErrGeneral;
}

// A request that gave up keeps its response and destination; any other end of the wait lets the
// request go.
ZAMError EInternetFile::AwaitAnswer(const std::function<bool()>& gives_up) {
  using platform::HeaderWait;
  const HeaderWait waited =
      response_ ? response_->ReceiveHeaders(gives_up) : HeaderWait::kNoResponse;
  if (waited == HeaderWait::kGaveUp) return zamErrPending;
  awaits_answer_ = false;
  if (waited == HeaderWait::kNoResponse) {
    response_.reset();
    Abandon(std::move(destination_));
    return zamErrGeneral;
  }
  if (session_->reports_status_) session_->OnStatus(*this, InternetStatus::kResponseReceived);

  if (destination_supplied_) {
    // A device cannot be cut, and is written all the same.
    destination_->LargeSeek(0);
    destination_->SetEndOfFile().Ignore();
    const ZAMError started = Start(std::nullopt, destination_.get());
    if (started.Failed()) Abandon(std::move(destination_));
    return started;
  }
  const std::optional<uint64_t> length = plain_scheme_ ? AnnouncedLength() : std::nullopt;
  destination_ = session_->CreateSpillFile(length);
  return Start(length, destination_.get());
}

ZAMError EInternetFile::Connect(EInternetSession& session, std::string_view server,
                                InternetService service, uint16_t port, std::string_view user,
                                std::string_view password) {
  Close();
  if (server.empty() || !session.client_) return zamErrGeneral;
  session_ = &session;
  request_.url =
      (service == InternetService::kHttps ? "https://" : "http://") + std::string(server);
  if (port != 0) request_.url += ':' + std::to_string(port);
  request_.user = user;
  request_.password = password;
  return zamErrSuccess;
}

ZAMError EInternetFile::Start(std::optional<uint64_t> expected_length, ZAMFileObject* spill) {
  if (!response_ || reader_.IsOpen()) return zamErrGeneral;
  BeginStream(expected_length, spill);
  const ZAMError started = reader_.BeginThread([this] { return ReceiveBody(); });
  if (started.Failed()) EndStream();
  return started;
}

ZAMError EInternetFile::WaitForThread(uint32_t timeout, bool pump) {
  // A reader that has seen the end must not be told that the download is still running.
  if (HasEnded()) return reader_.WaitForExit();
  return pump ? reader_.WaitPumpingMessages(timeout) : reader_.WaitForExit(timeout);
}

ZAMError EInternetFile::Stop(uint32_t timeout, bool pump) {
  if (!reader_.IsOpen()) return zamErrGeneral;
  response_->Cancel();
  return WaitForThread(timeout, pump);
}

bool EInternetFile::HasFailed() {
  return cut_short_ || (destination_supplied_ && HasSpillFailed());
}

void EInternetFile::Close() {
  Stop().Ignore();
  reader_.Close();
  BeginStream();
  EndStream();
  response_.reset();
  request_ = {};
  session_ = nullptr;
  if (std::exchange(awaits_answer_, false)) Abandon(std::move(destination_));
  destination_.reset();
  cut_short_ = false;
}

ZAMError EInternetFile::Send(std::string_view headers) {
  platform::WebRequest request = request_;
  AddHeaderLines(request, headers);
  response_ = session_->Send(*this, std::move(request));
  return SuccessIf(response_ != nullptr);
}

std::optional<std::string_view> EInternetFile::FindHeader(std::string_view name,
                                                          int occurrence) const {
  if (!response_) return std::nullopt;
  const std::string start = std::string(name) + ':';
  for (const std::string_view line : response_->HeaderLines()) {
    if (StartsWithNoCase(line, start) && occurrence-- == 0) return Trim(line.substr(start.size()));
  }
  return std::nullopt;
}

std::optional<uint64_t> EInternetFile::AnnouncedLength() const {
  return ParseLeadingNumber(FindHeader("Content-Length").value_or(""));
}

uint32_t EInternetFile::ReceiveBody() {
  bool stored = true;
  const bool complete = response_->ReceiveBody([&](std::span<const uint8_t> bytes) {
    stored = stored && WriteExactly(bytes.data(), bytes.size());
    if (!stored) response_->Cancel();
  });
  cut_short_ = !complete || !stored;
  // A local file takes its name, or an old file's place, only once the whole body of a page that
  // was found is in it: the text of an error page is no download, and must not cost the player
  // the file that was there.
  constexpr int kStatusOk = 200;
  const bool found = response_->StatusCode() == kStatusOk;
  if (auto* local_file = destination_supplied_ ? CastTo<ERawFile>(destination_.get()) : nullptr) {
    if (!found || cut_short_ || HasSpillFailed() || !local_file->FinishReplacing()) {
      local_file->AbandonWriting();
    }
  }
  EndStream();
  return 0;
}

ZAMError EInternetHttpFile::OpenRequest(std::string_view verb, std::string_view object_name,
                                        std::string_view referrer, std::string_view accept_types,
                                        std::string_view version) {
  const bool has_request = response_ || !request_.method.empty();
  if (!session_ || has_request ||
      std::ranges::any_of(std::array{verb, object_name, referrer, accept_types}, HasLineBreak)) {
    return zamErrGeneral;
  }
  request_.method = verb.empty() ? "GET" : verb;
  request_.url += (object_name.starts_with('/') ? "" : "/") + WithBlanksEncoded(object_name);
  request_.uses_version_1_0 = version == "HTTP/1.0";
  if (!referrer.empty()) request_.headers.push_back("Referer: " + std::string(referrer));
  if (!accept_types.empty()) request_.headers.push_back("Accept: " + std::string(accept_types));
  return zamErrSuccess;
}

ZAMError EInternetHttpFile::SendRequest(std::string_view headers, std::optional<std::string> body) {
  if (request_.method.empty() || response_) return zamErrGeneral;
  request_.body = std::move(body);
  return Send(headers);
}

ZAMError EInternetHttpFile::QueryInfo(HttpQueryLevel level, std::string& text,
                                      int occurrence) const {
  if (response_ && level == HttpQueryLevel::kStatusCode) {
    text = std::to_string(response_->StatusCode());
    return zamErrSuccess;
  }
  for (const auto& [named_level, name] : kHeaderNames) {
    const auto value = named_level == level ? FindHeader(name, occurrence) : std::nullopt;
    if (!value) continue;
    text = *value;
    return zamErrSuccess;
  }
  return zamErrGeneral;
}

ZAMError EInternetHttpFile::QueryStatusCode(uint32_t& status) const {
  if (response_) status = static_cast<uint32_t>(response_->StatusCode());
  return SuccessIf(response_ != nullptr);
}

ZAMError EInternetHttpFile::QueryContentLength(uint64_t& length) const {
  const std::optional<uint64_t> announced = AnnouncedLength();
  if (announced) length = *announced;
  return SuccessIf(announced.has_value());
}

ZAMError EInternetHttpFile::QueryContentType(std::string& type) const {
  return QueryInfo(HttpQueryLevel::kContentType, type);
}

ZAMError EInternetHttpFile::QueryContentTransferEncoding(std::string& encoding) const {
  return QueryInfo(HttpQueryLevel::kContentTransferEncoding, encoding);
}

ZAMError EInternetHttpFile::QueryDate(platform::FileTime& time) const {
  return QueryTime(HttpQueryLevel::kDate, time);
}

ZAMError EInternetHttpFile::QueryLastModified(platform::FileTime& time) const {
  return QueryTime(HttpQueryLevel::kLastModified, time);
}

ZAMError EInternetHttpFile::QueryTime(HttpQueryLevel level, platform::FileTime& time) const {
  using std::chrono::seconds;
  constexpr auto kLatest = std::chrono::floor<seconds>(platform::FileTime::duration::max());
  std::string text;
  RETURN_IF_ERROR(QueryInfo(level, text));
  const std::optional<int64_t> parsed = platform::WebClient::Get()->ParseDate(text);
  if (!parsed || seconds(*parsed) > kLatest) return zamErrGeneral;
  time = platform::FileTime(seconds(*parsed));
  return zamErrSuccess;
}

}  // namespace pimora
