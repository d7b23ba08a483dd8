#include "net/internet/internet_session.h"

#include "base/io/raw_file.h"

namespace pimora {

ZAMError EInternetSession::Open(platform::WebSettings settings) {
  Close();
  settings_ = std::move(settings);
  client_ = platform::WebClient::Get();
  return SuccessIf(client_);
}

void EInternetSession::Close() {
  client_ = nullptr;
  reports_status_ = false;
}

ZAMError EInternetSession::QueryOption(InternetOption option, uint32_t& value) {
  const uint32_t* setting = FindOption(option);
  if (setting) value = *setting;
  return SuccessIf(setting);
}

ZAMError EInternetSession::SetOption(InternetOption option, uint32_t value) {
  uint32_t* setting = FindOption(option);
  if (setting) *setting = value;
  return SuccessIf(setting);
}

ZAMError EInternetSession::EnableStatusCallback(bool enable) {
  reports_status_ = client_ && enable;
  return SuccessIf(client_);
}

ZAMError EInternetSession::SetCookie(const std::string& url, const std::string& name,
                                     const std::string& data) {
  platform::WebClient* client = platform::WebClient::Get();
  return SuccessIf(client && client->SetCookie(url, name, data));
}

ZAMError EInternetSession::GetCookie(const std::string& url, const std::string& name,
                                     std::string& cookies) {
  cookies.clear();
  platform::WebClient* client = platform::WebClient::Get();
  if (!client) return zamErrGeneral;
  for (const std::string& cookie : client->GetCookies(url)) {
    if (!name.empty() && !cookie.starts_with(name + '=')) continue;
    cookies += cookies.empty() ? cookie : "; " + cookie;
  }
  return SuccessIf(!cookies.empty());
}

size_t EInternetSession::GetCookieLength(const std::string& url, const std::string& name) {
  std::string cookies;
  return GetCookie(url, name, cookies).Succeeded() ? cookies.size() : 0;
}

void EInternetSession::SetSpillFile(std::u16string_view prefix, uint64_t threshold) {
  spill_prefix_ = prefix;
  spill_threshold_ = threshold;
}

std::unique_ptr<ZAMFileObject> EInternetSession::CreateSpillFile(
    std::optional<uint64_t> expected_length) {
  if (expected_length && *expected_length < spill_threshold_) return nullptr;
  auto file = std::make_unique<ERawFile>();
  const ZAMError error =
      file->OpenHandle(platform::File::CreateTemporary(spill_prefix_), kCreateForUpdate);
  return error.Succeeded() ? std::move(file) : nullptr;
}

std::unique_ptr<platform::WebResponse> EInternetSession::Send(EInternetFile& file,
                                                              platform::WebRequest request) {
  if (!client_) return nullptr;
  request.settings = settings_;
  if (reports_status_) OnStatus(file, InternetStatus::kSendingRequest);
  std::unique_ptr<platform::WebResponse> response = client_->Send(request);
  if (response && reports_status_) OnStatus(file, InternetStatus::kResponseReceived);
  return response;
}

std::unique_ptr<platform::WebResponse> EInternetSession::Begin(EInternetFile& file,
                                                               platform::WebRequest request) {
  if (!client_) return nullptr;
  request.settings = settings_;
  if (reports_status_) OnStatus(file, InternetStatus::kSendingRequest);
  return client_->Begin(request);
}

uint32_t* EInternetSession::FindOption(InternetOption option) {
  if (!client_) return nullptr;
  if (option == InternetOption::kConnectTimeout) return &settings_.connect_timeout;
  return option == InternetOption::kReceiveTimeout ? &settings_.receive_timeout : nullptr;
}

}  // namespace pimora
