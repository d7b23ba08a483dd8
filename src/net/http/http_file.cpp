#include "net/http/http_file.h"

namespace pimora {

ZAMError ESyncHttpFile::Open(std::string_view url, const HttpRequestOptions& options) {
  Close();
  RETURN_IF_ERROR(connection_.Request(url, options));
  connection_.BeginStreaming();
  return zamErrSuccess;
}

void ESyncHttpFile::Connection::BeginStreaming() {
  std::scoped_lock lock(mutex_);
  uint64_t length = 0;
  GetProgress(&length);
  stream_.BeginStream(length == 0 ? std::nullopt : std::optional(length));
  streaming_ = true;
  MoveIntoStream();
}

void ESyncHttpFile::Connection::Close() {
  EHttpConnection::Close();
  streaming_ = false;
  stream_.EndStream();
}

void ESyncHttpFile::Connection::OnReceive(int error) {
  EHttpConnection::OnReceive(error);
  MoveIntoStream();
}

void ESyncHttpFile::Connection::OnClose(int error) {
  EHttpConnection::OnClose(error);
  MoveIntoStream();
}

void ESyncHttpFile::Connection::MoveIntoStream() {
  if (!streaming_) return;
  const EStreamBuffer::EView bytes = body_.bytes.GetReadBuffer();
  body_.Consume(stream_.Write(bytes.data(), bytes.size()));
  if (IsContentComplete()) stream_.EndStream();
}

}  // namespace pimora
