// What all "http://" and "https://" downloads share: the way to the network, and where those too
// large for memory are kept. Set it up before threads use it.
#pragma once

#include <optional>
#include <string>

#include "base/io/file_object.h"
#include "platform/network/web_client.h"

namespace pimora {

class EInternetFile;

enum class InternetOption : uint32_t { kConnectTimeout = 2, kReceiveTimeout = 6 };  // Milliseconds.
enum class InternetStatus { kSendingRequest, kResponseReceived };

class EInternetSession : public ZAMObject {
  ZAM_CLASS(EInternetSession, ZAMObject);

  static constexpr uint64_t kDefaultSpillThreshold = 1024 * 1024;

  // The default settings use the user's proxy.
  ZAMError Open(platform::WebSettings settings = {});
  void Close();

  // Both fail for any number that InternetOption does not name.
  ZAMError QueryOption(InternetOption option, uint32_t& value);
  ZAMError SetOption(InternetOption option, uint32_t value);

  // Switches OnStatus() on or off.
  ZAMError EnableStatusCallback(bool enable);

  // Cookies belong to the process and last as long as it does. An empty name asks for all that
  // apply, in the form of a Cookie header.
  static ZAMError SetCookie(const std::string& url, const std::string& name,
                            const std::string& data);
  static ZAMError GetCookie(const std::string& url, const std::string& name, std::string& cookies);
  static size_t GetCookieLength(const std::string& url, const std::string& name);

  // `prefix` is the start of a path, not a folder.
  virtual void SetSpillFile(std::u16string_view prefix, uint64_t threshold);

  // Null for a length below the threshold, and when no file can be made.
  virtual std::unique_ptr<ZAMFileObject> CreateSpillFile(std::optional<uint64_t> expected_length);

 protected:
  // On the thread that makes the request.
  virtual void OnStatus(EInternetFile& /*file*/, InternetStatus /*status*/) {}

 private:
  friend class EInternetFile;

  // Null when there is no response.
  std::unique_ptr<platform::WebResponse> Send(EInternetFile& file, platform::WebRequest request);
  // The same without waiting for the headers, which the response's ReceiveHeaders() awaits.
  std::unique_ptr<platform::WebResponse> Begin(EInternetFile& file, platform::WebRequest request);
  uint32_t* FindOption(InternetOption option);

  platform::WebClient* client_ = nullptr;  // While open.
  platform::WebSettings settings_;
  bool reports_status_ = false;
  std::u16string spill_prefix_;
  uint64_t spill_threshold_ = kDefaultSpillThreshold;
};

}  // namespace pimora
