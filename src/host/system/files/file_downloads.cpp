// A File whose bytes are still arriving. The queries look at the base file, so they keep working
// when an archive has been opened over a download.

#include "host/system/files/file.h"
#include "net/ftp/ftp_file.h"
#include "net/internet/internet_file.h"
#include "script/vm/environment/environment.h"

namespace pimora {

ZAMError RTMFile::OpenURL(std::u16string_view url, std::u16string_view local_name,
                          RTMEnvironment* environment, std::function<bool()> gives_up) {
  if (awaited_download_ && url == awaited_url_ && local_name == awaited_local_name_) {
    const ZAMError result = awaited_download_->ResumeOpenURL(gives_up);
    if (result == zamErrPending) return result;
    std::unique_ptr<EInternetHttpFile> download = std::move(awaited_download_);
    return result.Succeeded() ? SetBaseFile(std::move(download), kFileRead) : zamErrGeneral;
  }
  CloseFile().Ignore();
  if (!environment || !(url.starts_with(u"http://") || url.starts_with(u"https://"))) {
    return zamErrGeneral;
  }

  // Readable too, because what has left memory is read back from there. The body is written to a
  // draft, which takes the name, or the old file's place, only once the whole body is in it: a
  // download that fails or is cut short, by the script's end, a kill or a crash too, leaves the
  // name as it was.
  std::unique_ptr<ZAMFileObject> local_file;
  if (!local_name.empty()) {
    local_file = environment->OpenFile(local_name, kCreateForUpdate | kFileNamedWhenFinished);
    if (!local_file) return zamErrGeneral;
  }
  std::unique_ptr<EInternetHttpFile> download =
      environment->OpenURL(url, std::move(local_file), std::move(gives_up));
  if (download && download->AwaitsAnswer()) {
    awaited_download_ = std::move(download);
    awaited_url_ = url;
    awaited_local_name_ = local_name;
    return zamErrPending;
  }
  return SetBaseFile(std::move(download), kFileRead);
}

int64_t RTMFile::GetCurrentDownloaded() const {
  auto* stream = CastTo<ESyncStreamFile>(GetBaseFile());
  return stream ? static_cast<int64_t>(stream->GetWrittenLength()) : -1;
}

int64_t RTMFile::GetDownloadingFileLength() const {
  const auto* download = CastTo<EInternetHttpFile>(GetBaseFile());
  uint64_t length = 0;
  if (!download || download->QueryContentLength(length).Failed()) return -1;
  return static_cast<int64_t>(length);
}

bool RTMFile::IsFileDownloaded() const {
  auto* download = CastTo<EInternetFile>(GetBaseFile());
  return !download || download->WaitForThread(0).Succeeded();
}

bool RTMFile::HoldsDownload() const {
  ZAMFileObject* const base = GetBaseFile();
  return download_cut_by_save_ || CastTo<EInternetFile>(base) || CastTo<ESyncFtpFile>(base);
}

bool RTMFile::IsFileDownloadFailed() const {
  constexpr uint32_t kStatusOk = 200;
  if (download_cut_by_save_) return true;
  if (auto* transfer = CastTo<ESyncFtpFile>(GetBaseFile())) return transfer->HasFailed();

  auto* download = CastTo<EInternetHttpFile>(GetBaseFile());
  if (!download || !IsFileDownloaded()) return false;
  uint32_t status = 0;
  return download->QueryStatusCode(status).Failed() || status != kStatusOk || download->HasFailed();
}

void RTMFile::CancelFileDownloading() {
  if (auto* download = CastTo<EInternetFile>(GetBaseFile())) download->Stop().Ignore();
}

}  // namespace pimora
