/*
 * Presents an FTP transfer as a stream file. OpenTransfer() starts it through control_; for a
 * download, DataSocket then moves the arriving bytes into the stream, from which Read() takes
 * them, while Write() sends straight to the data socket. JudgeTransfer() gathers signs of failure
 * in failed_, which stays set until the next opening. control_ exists only while a transfer is
 * open, so Close() and SetEndOfFile() drop it last.
 */
#include "net/ftp/ftp_file.h"

#include <algorithm>

namespace pimora {
namespace {

// A transfer may pause for longer than a reply may take, but not for ever.
uint32_t StallTimeout(uint32_t reply_timeout) {
  constexpr uint64_t kPatience = 6;
  // Multiplied in 64 bits, and capped because Read() passes the result on as an int32_t. A reply
  // time-out of 30000 gives 180000.
  return static_cast<uint32_t>(std::min<uint64_t>(reply_timeout * kPatience, INT32_MAX));
}

}  // namespace

void ESyncFtpFile::DataSocket::OnReceive(int error) {
  ESocket::OnReceive(error);
  MoveIntoStream();
}

void ESyncFtpFile::DataSocket::OnClose(int error) {
  ESocket::OnClose(error);
  // The last bytes must be in the stream before it is ended, or a reader could see the end too
  // early.
  MoveIntoStream();
  stream_.EndStream();
}

void ESyncFtpFile::DataSocket::MoveIntoStream() {
  const EStreamBuffer::EView bytes = received_.bytes.GetReadBuffer();
  // The qualified name bypasses the override in ESyncFtpFile, which would send the bytes back out
  // through the data socket.
  if (stream_.ESyncStreamFile::Write(bytes.data(), bytes.size()) != bytes.size()) Abort();
  received_.Consume(bytes.size());
}

ZAMError ESyncFtpFile::Open(std::string_view url, const FtpLogin& login, uint32_t timeout) {
  return OpenTransfer(&EFtpConnection::Retrieve, url, login, timeout);
}

ZAMError ESyncFtpFile::OpenList(std::string_view url, const FtpLogin& login, uint32_t timeout) {
  return OpenTransfer(&EFtpConnection::List, url, login, timeout);
}

ZAMError ESyncFtpFile::OpenStore(std::string_view url, const FtpLogin& login, uint32_t timeout) {
  return OpenTransfer(&EFtpConnection::Store, url, login, timeout);
}

void ESyncFtpFile::Close() {
  data_.Close();
  if (!control_) return;
  // Asked before EndStream(), which ends the stream itself. Closing a transfer that had not ended
  // counts as failure.
  failed_ = failed_ || !HasEnded();
  EndStream();
  control_.reset();
}

bool ESyncFtpFile::HasFailed() {
  if (control_ && HasEnded()) JudgeTransfer(control_->GivenVerdict());
  return failed_;
}

size_t ESyncFtpFile::Read(void* buffer, size_t size) {
  const auto patience = static_cast<int32_t>(StallTimeout(timeout_));
  size_t total = 0;
  while (total < size) {
    const size_t count =
        ReadWithTimeout(static_cast<uint8_t*>(buffer) + total, size - total, false, patience);
    if (count == 0) break;
    total += count;
  }
  // A short read without the end of the stream means that the data stalled, so the transfer is
  // given up and marked as failed.
  if (total < size && !HasEnded()) Close();
  return total;
}

size_t ESyncFtpFile::Write(const void* buffer, size_t size) {
  const size_t count = data_.WriteAndWait(buffer, size, StallTimeout(timeout_));
  if (count < size) failed_ = true;
  return count;
}

// Once the stream has ended its length is what arrived, so that a reader finds the end even when a
// server announced more than it sent.
uint64_t ESyncFtpFile::GetLargeLength() {
  if (HasEnded()) return ESyncStreamFile::GetLargeLength();
  return control_ ? control_->GetAnnouncedSize() : 0;
}

ZAMError ESyncFtpFile::SetEndOfFile() {
  // In stream mode the closed data connection is what marks the end of an upload, so it must come
  // before the wait for the verdict.
  data_.Close();
  if (control_) {
    EndStream();
    JudgeTransfer(control_->FinishTransfer(timeout_));
    control_.reset();
  }
  return SuccessIf(!failed_);
}

ZAMError ESyncFtpFile::OpenTransfer(Start start, std::string_view url, const FtpLogin& login,
                                    uint32_t timeout) {
  Close();
  // Reset only after Close(), which may have marked the previous transfer as failed.
  failed_ = false;
  timeout_ = timeout;
  control_ = std::make_unique<EFtpConnection>(port_);

  // The size is not known in advance, so every download is kept out of memory.
  const bool is_upload = start == &EFtpConnection::Store;
  const bool can_spill =
      !is_upload &&
      spill_.OpenHandle(platform::File::CreateTemporary(), kCreateForUpdate).Succeeded();
  // Must come before the start, since the data socket writes into this stream as soon as bytes
  // arrive. Without a temporary file the stream gets no spill file.
  BeginStream(std::nullopt, can_spill ? &spill_ : nullptr);
  if (is_upload) mode_ = kFileWrite;

  const ZAMError result = ((*control_).*start)(data_, url, login, timeout);
  if (result.Failed()) Close();
  return result;
}

void ESyncFtpFile::JudgeTransfer(std::optional<ZAMError> verdict) {
  // With 1000 bytes announced and 800 arrived the download was cut short. Uploads and listings
  // announce 0 and never count as such.
  const bool cut_short = GetWrittenLength() < control_->GetAnnouncedSize();
  // A verdict that has not come yet is no failure.
  const bool disowned = verdict && verdict->Failed();
  failed_ = failed_ || cut_short || data_.HasBroken() || disowned;
}

}  // namespace pimora
