#include "net/hvrn/line_codec.h"

#include "base/io/stream_file_buffer.h"
#include "base/text/escapes.h"

namespace pimora {
namespace {

constexpr size_t kCoderBufferSize = 4096;
constexpr size_t kCommandSizeLimit = 16 * 1024 * 1024;
constexpr char kLineEnd[] = "\r\n";

EWideString ElementText(const EDescription& element) {
  EWideString text = u"<" + element.GetTagName();
  for (int index = 0; index < element.GetAttributeCount(); ++index) {
    EWideString value = element.GetAttributeValueAt(index);
    zamEncodeCEscapes(value);
    text += u" " + element.GetAttributeNameAt(index) + u"=\"" + value + u"\"";
  }
  return text + u"/>";
}

// Replaces `bytes` by what the encoder makes of them.
ZAMError RunEncoder(TOVAKEncodeContext& encoder, EStreamBuffer& bytes, bool with_end_code) {
  EStreamFileBuffer coded;
  encoder.AttachOutputFile(&coded);
  const EStreamBuffer::EView plain = bytes.GetReadBuffer();
  const bool complete = encoder.Encode(plain.data(), plain.size()) == plain.size();
  if (with_end_code) encoder.EncodeDictionaryEnd();
  RETURN_IF_ERROR(encoder.Finish());
  bytes = std::move(coded);
  return SuccessIf(complete);
}

// Moves `bytes` into `input`, which becomes all that the decoder can read.
void FeedDecoder(TOVAKDecodeContext& decoder, EStreamFileBuffer& input, EStreamBuffer& bytes) {
  static_cast<EStreamBuffer&>(input) = std::move(bytes);
  decoder.ClearBitBuffer();
  decoder.AttachInputFile(&input);
}

}  // namespace

HvrnLineCodec::HvrnLineCodec(HvrnCodecMode mode, std::string_view key) {
  const bool both = mode == HvrnCodecMode::kCompressedAndEnciphered;
  if (both || mode == HvrnCodecMode::kCompressed) {
    compressor_ = std::make_unique<TOVAKEncodeContext>(kCoderBufferSize);
    compressor_->PrepareDictionaryEncoder();
    decompressor_ = std::make_unique<TOVAKDecodeContext>(kCoderBufferSize);
    decompressor_->PrepareDictionaryDecoder();
  }
  if (both || mode == HvrnCodecMode::kEnciphered) {
    encipherer_ = std::make_unique<TOVAKEncodeContext>(kCoderBufferSize);
    encipherer_->PrepareCipherEncoder(key);
    decipherer_ = std::make_unique<TOVAKDecodeContext>(kCoderBufferSize);
    decipherer_->PrepareCipherDecoder(key);
  }
}

ZAMError HvrnLineCodec::EncodeCommand(const EDescription& command, std::string& line) {
  EString text;
  RETURN_IF_ERROR(zamEncodeText(text, ElementText(command), ZAMTextEncoding::kShiftJIS));
  line = std::string(text.view()) + kLineEnd;
  if (!compressor_ && !encipherer_) return zamErrSuccess;

  EStreamBuffer payload(line.data(), line.size());
  if (compressor_) RETURN_IF_ERROR(RunEncoder(*compressor_, payload, true));
  if (encipherer_) RETURN_IF_ERROR(RunEncoder(*encipherer_, payload, false));
  zamEncodeBase64(text, payload.GetReadBuffer().data(), payload.GetLength());
  line = std::string("#") + (compressor_ ? "p" : "") + (encipherer_ ? "c" : "") + ':';
  line.append(text.view()).append(kLineEnd);
  return zamErrSuccess;
}

ZAMError HvrnLineCodec::DecodeCommand(EDescription& command, std::string_view line) {
  EStreamBuffer bytes;
  if (line.starts_with('#')) {
    RETURN_IF_ERROR(Unwrap(bytes, line));
  } else {
    bytes.Write(line.data(), line.size());
  }

  EDescription document;
  document.ReadDescription(bytes).Ignore();
  if (const EDescription* first = document.GetElementAt(0)) command = *first;
  return zamErrSuccess;
}

ZAMError HvrnLineCodec::Unwrap(EStreamBuffer& bytes, std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == line.npos || colon < 2) return zamErrGeneral;
  RETURN_IF_ERROR(zamDecodeBase64(bytes, line.substr(colon + 1)));

  std::string_view flags = line.substr(0, colon);
  if (flags.ends_with('c')) {
    RETURN_IF_ERROR(Decipher(bytes));
    flags.remove_suffix(1);
  }
  return flags.ends_with('p') ? Decompress(bytes) : zamErrSuccess;
}

ZAMError HvrnLineCodec::Decipher(EStreamBuffer& bytes) {
  if (!decipherer_) return zamErrGeneral;
  const size_t size = bytes.GetLength();
  EStreamFileBuffer input;
  FeedDecoder(*decipherer_, input, bytes);
  bytes.CommitWriteBuffer(decipherer_->DecodeCipherBytes(bytes.GetWriteBuffer(size), size));
  return zamErrSuccess;
}

ZAMError HvrnLineCodec::Decompress(EStreamBuffer& bytes) {
  if (!decompressor_) return zamErrGeneral;
  EStreamFileBuffer input;
  FeedDecoder(*decompressor_, input, bytes);
  decompressor_->RestartDictionaryDecoder();
  size_t count = 0;
  do {
    if (bytes.GetLength() > kCommandSizeLimit) return zamErrGeneral;
    uint8_t* block = bytes.GetWriteBuffer(kCoderBufferSize);
    count = bytes.CommitWriteBuffer(decompressor_->DecodeDictionaryBytes(block, kCoderBufferSize));
  } while (count == kCoderBufferSize);
  return zamErrSuccess;
}

}  // namespace pimora
