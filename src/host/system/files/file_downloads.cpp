// A File whose bytes are still arriving.

#include "base/io/sync_stream_file.h"
#include "host/system/files/file.h"

namespace pimora {

// The engine has no HTTP client, so no URL opens and no base file is a download.
ZAMError RTMFile::OpenURL(std::u16string_view, std::u16string_view, RTMEnvironment*) {
  CloseFile();
  return zamErrGeneral;
}

int64_t RTMFile::GetCurrentDownloaded() const {
  auto* stream = CastTo<ESyncStreamFile>(GetBaseFile());
  return stream ? static_cast<int64_t>(stream->GetWrittenLength()) : -1;
}

int64_t RTMFile::GetDownloadingFileLength() const { return -1; }

bool RTMFile::IsFileDownloaded() const { return true; }

bool RTMFile::IsFileDownloadFailed() const { return false; }

void RTMFile::CancelFileDownloading() {}

}  // namespace pimora
