// The body of an EHttpConnection as a file that can be read while it arrives.
#pragma once

#include "base/io/sync_stream_file.h"
#include "net/http/http_connection.h"

namespace pimora {

class ESyncHttpFile : public ESyncStreamFile {
  ZAM_CLASS(ESyncHttpFile, ESyncStreamFile);

  explicit ESyncHttpFile(uint16_t port = EHttpConnection::kDefaultPort)
      : connection_(*this, port) {}

  ZAMError Open(std::string_view url, const HttpRequestOptions& options = {});
  void Close() { connection_.Close(); }

  EHttpConnection& GetConnection() { return connection_; }

 private:
  // Holds the body back until the status has been found good and the stream begun.
  class Connection : public EHttpConnection {
   public:
    Connection(ESyncStreamFile& stream, uint16_t port) : EHttpConnection(port), stream_(stream) {}
    ~Connection() override { Connection::Close(); }

    void BeginStreaming();
    void Close() override;

   private:
    void OnReceive(int error) override;
    void OnClose(int error) override;
    void MoveIntoStream();

    ESyncStreamFile& stream_;
    bool streaming_ = false;
  };

  Connection connection_;
};

}  // namespace pimora
