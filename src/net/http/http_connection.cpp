#include "net/http/http_connection.h"

#include <algorithm>

#include "net/url.h"

namespace pimora {
namespace {

constexpr char kFormType[] = "application/x-www-form-urlencoded";

}  // namespace

ZAMError EHttpConnection::Request(std::string_view url, const HttpRequestOptions& options) {
  RETURN_IF_ERROR(Prepare(url, options));
  if (ConnectToHost() == zamErrGeneral || WaitConnected(options.timeout, options.pump).Failed() ||
      HasBroken()) {
    return u"ホストに接続できませんでした。";
  }
  SendRequest();
  if (WaitHeader(options.timeout, options.pump).Failed()) return u"サーバから応答がありません。";
  return GetStatusCode() / 100 == 2 ? zamErrSuccess : u"サーバからエラーが返されました。";
}

ZAMError EHttpConnection::Prepare(std::string_view url, const HttpRequestOptions& options) {
  RETURN_IF_ERROR(SetURL(url, options.post_data ? "POST" : "GET"));
  if (options.post_data) {
    RETURN_IF_ERROR(SetPostData(*options.post_data));
    const std::string type = options.content_type.empty() ? kFormType : options.content_type;
    RETURN_IF_ERROR(AddHeader("Content-Type: " + type));
  }
  return options.user_agent.empty() ? zamErrSuccess : SetUserAgent(options.user_agent);
}

ZAMError EHttpConnection::SetURL(std::string_view url, std::string_view method) {
  const HostAndPath location = SplitURL(url, "http:");
  if (HasLineBreak(location.host) || HasLineBreak(Trim(method))) return zamErrGeneral;
  std::scoped_lock lock(mutex_);
  host_ = location.host;
  path_ = EncodeURL(location.path);
  method_ = Trim(method);

  // A server would wait for the body that an earlier request's length promises.
  post_data_.clear();
  std::erase_if(request_headers_, [](const std::string& header) {
    return StartsWithNoCase(header, "Content-Length:");
  });
  return AddHeader("Host: " + host_);
}

ZAMError EHttpConnection::AddHeader(std::string_view line) {
  line = TrimEnd(line);
  if (HasLineBreak(line)) return zamErrGeneral;
  if (const size_t colon = line.find(':'); colon != line.npos) {
    std::erase_if(request_headers_, [name = line.substr(0, colon + 1)](const std::string& header) {
      return StartsWithNoCase(header, name);
    });
  }
  if (!line.empty()) request_headers_.emplace_back(line);
  return zamErrSuccess;
}

ZAMError EHttpConnection::SetAccept(std::string_view types) {
  return AddHeader("Accept: " + std::string(types));
}

ZAMError EHttpConnection::SetAcceptEncoding(std::string_view encoding) {
  return AddHeader("Accept-Encoding: " + std::string(encoding));
}

ZAMError EHttpConnection::SetUserAgent(std::string_view agent) {
  return AddHeader("User-Agent: " + std::string(agent));
}

ZAMError EHttpConnection::SetPostData(std::string_view data) {
  if (!IsPost()) return zamErrSuccess;
  post_data_ = data;
  return AddHeader("Content-Length: " + std::to_string(data.size()));
}

ZAMError EHttpConnection::SetPostText(std::string_view text, std::string_view charset) {
  if (!IsPost()) return zamErrSuccess;
  RETURN_IF_ERROR(SetPostData(text));
  std::string header = std::string("Content-Type: ") + kFormType;
  if (!charset.empty()) header.append("; charset=").append(charset);
  return AddHeader(header);
}

ZAMError EHttpConnection::ConnectToHost() {
  RETURN_IF_ERROR(Create());
  {
    std::scoped_lock lock(mutex_);
    response_ = {};
    body_.Consume(body_.bytes.GetLength());
    for (platform::Event* event : {&header_complete_, &body_end_, &content_complete_}) {
      event->Reset();
    }
  }
  return Connect(host_, port_);
}

void EHttpConnection::SendRequest() {
  std::string request = method_ + ' ' + path_ + " HTTP/1.1\r\n";
  for (const std::string& header : request_headers_) request += header + "\r\n";
  request += "\r\n" + post_data_;
  Write(request.data(), request.size());
}

bool EHttpConnection::IsPost() const { return EqualsNoCase(method_, "POST"); }

bool EHttpConnection::IsTruncated() {
  std::scoped_lock lock(mutex_);
  return response_.truncated;
}

ZAMError EHttpConnection::WaitHeader(uint32_t timeout, bool pump) {
  return Wait(header_complete_, timeout, pump);
}

ZAMError EHttpConnection::WaitBodyEnd(uint32_t timeout, bool pump) {
  return Wait(body_end_, timeout, pump);
}

ZAMError EHttpConnection::WaitContentComplete(uint32_t timeout, bool pump) {
  return Wait(content_complete_, timeout, pump);
}

int EHttpConnection::GetStatusCode() {
  std::scoped_lock lock(mutex_);
  return response_.status_code;
}

uint64_t EHttpConnection::GetProgress(uint64_t* content_length) {
  std::scoped_lock lock(mutex_);
  if (content_length) *content_length = response_.content_length.value_or(0);
  return response_.bytes_received;
}

size_t EHttpConnection::Read(void* buffer, size_t size) {
  std::scoped_lock lock(mutex_);
  return body_.Read(buffer, size);
}

int EHttpConnection::ReadLine(std::string& line) {
  std::scoped_lock lock(mutex_);
  line.clear();
  return body_.ReadLine(line);
}

ZAMError EHttpConnection::WaitReceived(uint32_t timeout, bool pump) {
  return Wait(body_.filled, timeout, pump);
}

}  // namespace pimora
