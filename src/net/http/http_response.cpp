// Reading a response, on the socket thread and under the socket's lock.

#include <algorithm>

#include "net/http/http_connection.h"
#include "net/url.h"

namespace pimora {
namespace {

constexpr std::string_view kVersion = "HTTP/1.1";
constexpr size_t kHeaderSizeLimit = 1024 * 1024;
constexpr uint64_t kHighestStatus = 999;

constexpr int kStatusContinue = 100;
constexpr int kStatusNoContent = 204;
constexpr int kStatusNotModified = 304;

int ParseStatusLine(std::string_view line) {
  if (!StartsWithNoCase(line, kVersion)) return 0;
  const uint64_t status = ParseLeadingNumber(line.substr(kVersion.size())).value_or(0);
  return status <= kHighestStatus ? static_cast<int>(status) : 0;
}

}  // namespace

void EHttpConnection::OnReceive(int error) {
  ESocket::OnReceive(error);
  Parse();
}

void EHttpConnection::OnClose(int error) {
  ESocket::OnClose(error);
  Parse();
  const bool ends_by_closing = response_.stage == Stage::kBody && !response_.remaining;
  if (response_.stage != Stage::kDone) EndResponse(ends_by_closing && !HasBroken());
}

void EHttpConnection::Parse() {
  std::string line;
  while (response_.stage != Stage::kDone && received_.bytes.GetLength() > 0) {
    if (response_.stage == Stage::kBody || response_.stage == Stage::kChunkData) {
      TakeBodyBytes();
    } else if (ESocket::ReadLine(line) != kNoLine) {
      ParseLine(TrimEnd(line));
    } else {
      if (IsClosed()) EndResponse(false);
      return;
    }
  }
}

void EHttpConnection::ParseLine(std::string_view line) {
  switch (response_.stage) {
    case Stage::kStatus:
      response_.status_code = ParseStatusLine(line);
      response_.stage = Stage::kHeaders;
      return;
    case Stage::kHeaders:
      return line.empty() ? EndHeaders() : ParseHeader(line);
    case Stage::kChunkSize:
      response_.remaining = ParseLeadingNumber(line, 16);
      if (response_.remaining.value_or(0) == 0) return EndResponse(response_.remaining.has_value());
      response_.stage = Stage::kChunkData;
      return;
    default:
      if (!line.empty()) return EndResponse(false);
      response_.stage = Stage::kChunkSize;
      return;
  }
}

void EHttpConnection::ParseHeader(std::string_view line) {
  const bool is_continuation = IsWhiteSpace(line.front());
  response_.header_size += line.size();
  if (response_.header_size > kHeaderSizeLimit || (is_continuation && response_.headers.empty())) {
    return EndResponse(false);
  }

  if (is_continuation) {
    response_.headers.back().value += line;
  } else if (const size_t colon = line.find(':'); colon != line.npos) {
    response_.headers.push_back(
        {std::string(line.substr(0, colon)), std::string(line.substr(colon + 1))});
  }
}

void EHttpConnection::EndHeaders() {
  const int status = response_.status_code;
  if (status == kStatusContinue && IsPost()) {
    response_ = {};
    OnHeaderComplete();
    return;
  }

  const bool is_chunked = EqualsNoCase(FindHeader("Transfer-Encoding"), "chunked");
  if (!is_chunked) response_.content_length = ParseLeadingNumber(FindHeader("Content-Length"));
  response_.remaining = response_.content_length;
  response_.stage = is_chunked ? Stage::kChunkSize : Stage::kBody;
  header_complete_.Set();
  OnHeaderComplete();

  if (response_.remaining == 0u || status == kStatusNoContent || status == kStatusNotModified) {
    EndResponse(true);
  }
}

void EHttpConnection::TakeBodyBytes() {
  std::optional<uint64_t>& remaining = response_.remaining;
  const EStreamBuffer::EView bytes = received_.bytes.GetReadBuffer(remaining.value_or(0));
  body_.bytes.Write(bytes.data(), bytes.size());
  body_.Announce();
  if (IsBodyEnd(bytes)) body_end_.Set();
  response_.bytes_received += bytes.size();
  received_.Consume(bytes.size());

  if (!remaining || (*remaining -= bytes.size()) > 0) return;
  if (response_.stage == Stage::kBody) return EndResponse(true);
  response_.stage = Stage::kChunkEnd;
}

void EHttpConnection::EndResponse(bool complete) {
  response_.stage = Stage::kDone;
  response_.truncated = !complete;
  content_complete_.Set();
  if (!complete) Abort();
}

// Of several, the last.
std::string_view EHttpConnection::FindHeader(std::string_view name) const {
  const auto found =
      std::find_if(response_.headers.rbegin(), response_.headers.rend(),
                   [&](const HttpHeaderRecord& header) { return EqualsNoCase(header.name, name); });
  return found == response_.headers.rend() ? std::string_view() : Trim(found->value);
}

}  // namespace pimora
