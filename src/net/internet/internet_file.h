// An "http://" or "https://" URL as a file. Opening waits for the headers; then a thread of its own
// brings the body, which can be read while it arrives. Any status opens, a 404 included.
#pragma once

#include <atomic>
#include <functional>

#include "base/io/sync_stream_file.h"
#include "base/thread/thread.h"
#include "net/internet/internet_session.h"
#include "platform/files/files.h"

namespace pimora {

enum class InternetService { kHttp, kHttps };

class EInternetFile : public ESyncStreamFile {
  ZAM_CLASS(EInternetFile, ESyncStreamFile);

  // The reader calls this object's virtual functions until it stops, so it must stop before any
  // part of the object goes: a class derived from this one stops it in its own destructor.
  ~EInternetFile() override { Close(); }

  // `headers` are lines. A `destination`, which must be readable too, is emptied once the server
  // has answered and then receives the whole body; it is taken over only on success. One that
  // writes a draft over an old file takes the old file's place only when the whole body is in it,
  // and one that created its file removes it when the body is not. `gives_up` may end the wait for
  // the answer (see platform::WebRequest): that gives zamErrPending, and the request, with the
  // destination, waits for ResumeOpenURL() or Close().
  ZAMError OpenURL(EInternetSession& session, std::string_view url,
                   std::unique_ptr<ZAMFileObject>&& destination = nullptr,
                   std::string_view headers = {}, const std::function<bool()>& gives_up = {});
  // Goes on waiting for the answer to a request that gave up, as OpenURL() does.
  ZAMError ResumeOpenURL(const std::function<bool()>& gives_up);
  bool AwaitsAnswer() const { return awaits_answer_; }

  // The first step of a request made by hand; see EInternetHttpFile. Port 0 is the usual one.
  ZAMError Connect(EInternetSession& session, std::string_view server, InternetService service,
                   uint16_t port = 0, std::string_view user = {}, std::string_view password = {});

  // Starts bringing the body of the response. The spill file is borrowed.
  ZAMError Start(std::optional<uint64_t> expected_length = {}, ZAMFileObject* spill = nullptr);

  // Success once the body has ended, else zamErrTimeout; zamErrGeneral when it never started.
  ZAMError WaitForThread(uint32_t timeout, bool pump = false);

  // Ends the download early. What has arrived can still be read.
  ZAMError Stop(uint32_t timeout = kInfinite, bool pump = false);

  // Whether a download that has ended was cut short, or could not be written to its destination.
  bool HasFailed();

  void Close();

 protected:
  ZAMError Send(std::string_view headers);
  std::optional<std::string_view> FindHeader(std::string_view name, int occurrence = 0) const;
  std::optional<uint64_t> AnnouncedLength() const;

  EInternetSession* session_ = nullptr;
  platform::WebRequest request_;
  std::unique_ptr<platform::WebResponse> response_;

 private:
  uint32_t ReceiveBody();
  ZAMError AwaitAnswer(const std::function<bool()>& gives_up);

  ZAMThread reader_;
  std::unique_ptr<ZAMFileObject> destination_;
  bool awaits_answer_ = false;  // Between an OpenURL() that gave up and its resumption.
  bool plain_scheme_ = false;
  bool destination_supplied_ = false;
  std::atomic<bool> cut_short_ = false;
};

enum class HttpQueryLevel {
  kContentType = 1,
  kContentTransferEncoding = 2,
  kContentLength = 5,
  kDate = 9,
  kLastModified = 11,
  kStatusCode = 19,
};

// Adds the response's headers, and requests made in steps: Connect(), OpenRequest(), SendRequest()
// and Start().
class EInternetHttpFile final : public EInternetFile {
  ZAM_CLASS(EInternetHttpFile, EInternetFile);

  ~EInternetHttpFile() override { Close(); }

  ZAMError OpenRequest(std::string_view verb, std::string_view object_name,
                       std::string_view referrer = {}, std::string_view accept_types = {},
                       std::string_view version = "HTTP/1.0");
  ZAMError SendRequest(std::string_view headers = {}, std::optional<std::string> body = {});

  // Each fails when there is no response, or it lacks the header.
  ZAMError QueryInfo(HttpQueryLevel level, std::string& text, int occurrence = 0) const;
  ZAMError QueryStatusCode(uint32_t& status) const;
  ZAMError QueryContentLength(uint64_t& length) const;
  ZAMError QueryContentType(std::string& type) const;
  ZAMError QueryContentTransferEncoding(std::string& encoding) const;
  ZAMError QueryDate(platform::FileTime& time) const;
  ZAMError QueryLastModified(platform::FileTime& time) const;

 private:
  ZAMError QueryTime(HttpQueryLevel level, platform::FileTime& time) const;
};

}  // namespace pimora
