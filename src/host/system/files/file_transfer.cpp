// How values are written to a File and read back: as lines of text, as bytes and as dumps.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "base/text/text_stream.h"
#include "host/system/files/file.h"
#include "script/object/runtime/save_scope.h"
#include "script/vm/context.h"

namespace pimora {
namespace {

constexpr size_t kBlockSize = 64 * 1024;

constexpr int64_t kFractionUnits = 1'000'000'000;

// The digits of a fraction counted in billionths, without trailing zeros.
void AppendFraction(std::string& text, int64_t fraction) {
  fraction = std::clamp<int64_t>(fraction, 0, kFractionUnits - 1);
  for (int64_t unit = kFractionUnits / 10; fraction > 0; unit /= 10) {
    text += static_cast<char>('0' + fraction / unit);
    fraction %= unit;
  }
}

// Up to nine decimals without trailing zeros, but always the point: 2.0 is "2.". Each step rounds
// to a double, as the files that scripts already keep were written, so a value halfway between two
// billionths goes the way that the doubles take it.
std::string RealToText(double value) {
  constexpr double kScale = 1e9;
  // Where the value in billionths no longer fits in 64 bits.
  constexpr double kLargestScaled = 9'223'372'036'854'775'807.0;
  std::string text = value < 0 ? "-" : "";
  const double magnitude = std::abs(value);
  if (!std::isfinite(magnitude)) return text + "0.0";

  const double scaled = magnitude * kScale + 0.5;
  if (scaled < kLargestScaled) {
    const int64_t whole = static_cast<int64_t>(scaled) / kFractionUnits;
    text += std::to_string(whole) + ".";
    const double fraction = magnitude - static_cast<double>(whole);
    const double scaled_fraction = fraction * kScale + 0.5;  // Not negative: a cut rounds.
    AppendFraction(text, static_cast<int64_t>(scaled_fraction));
    return text;
  }
  // Counting in billionths would overflow, and writing "0.0" would lose a large value, so the
  // whole part, which is exact in a double this large, is written as it is.
  const double whole = std::floor(magnitude);
  char digits[std::numeric_limits<double>::max_exponent10 + 2];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  text += std::string(digits) + ".";
  const double scaled_fraction = (magnitude - whole) * kScale + 0.5;
  AppendFraction(text, static_cast<int64_t>(scaled_fraction));
  return text;
}

std::optional<EWideString> ToText(const RTMObject& value) {
  if (const auto* string = As<RTMString>(&value)) return string->Text();
  if (const auto* integer = As<RTMInteger>(&value)) return EWideString(integer->Value());
  if (const auto* real = As<RTMReal>(&value)) {
    return EWideString(std::string_view(RealToText(real->Value())));
  }
  return std::nullopt;
}

size_t IntegerSize(int32_t requested) {
  return requested < 1 ? sizeof(int32_t) : std::min<size_t>(requested, sizeof(int64_t));
}

// 0 when not even a float fits.
size_t RealSize(int32_t requested) {
  const auto size = static_cast<size_t>(requested);
  if (requested <= 0 || size >= sizeof(double)) return sizeof(double);
  return size >= sizeof(float) ? sizeof(float) : 0;
}

template <typename Stored>
size_t ReadReal(RTMFile& file, RTMReal& target) {
  Stored value = 0;
  const size_t count = file.Read(&value, sizeof value);
  target.SetValue(value);
  return count;
}

template <typename Stored>
size_t WriteReal(RTMFile& file, const RTMReal& real) {
  const auto value = static_cast<Stored>(real.Value());
  return file.Write(&value, sizeof value);
}

// The threads are held so that the values do not change while `dump` reads them.
template <typename Dump>
ZAMError WriteDump(RTMFile& file, RTMContext& context, Dump dump) {
  if (!context.GetImage()) return zamErrGeneral;
  EStreamBuffer text;
  RETURN_IF_ERROR(context.WithThreadsHeld([&] {
    dump(text);
    return zamErrSuccess;
  }));
  return SuccessIf(text.WriteToFile(*file.GetCurrentFile()).Succeeded());
}

}  // namespace

// ---- Lines.

bool RTMFile::WaitUntilReadable(std::optional<int32_t> size, uint32_t milliseconds) {
  if (!CanRead()) return true;
  if (!size) {
    const size_t unit_size = encoding_ == ZAMTextEncoding::kUTF16 ? sizeof(char16_t) : 1;
    return current_.WaitUntilLineReadable(unit_size, milliseconds);
  }
  return current_.WaitUntilReadable(static_cast<size_t>(std::max(*size, 1)), milliseconds);
}

ZAMError RTMFile::ReadLineToObject(RTMObject& target) {
  if (!CanRead()) return zamErrGeneral;
  const size_t unit_size = encoding_ == ZAMTextEncoding::kUTF16 ? sizeof(char16_t) : 1;
  const std::string_view bytes = current_.ReadLine(unit_size);

  if (auto* string = As<RTMString>(&target)) {
    string->SetCursor(0);
    return zamDecodeText(string->Text(), bytes, encoding_);
  }
  EStreamWideString text;
  RETURN_IF_ERROR(zamDecodeText(text, bytes, encoding_));
  if (auto* integer = As<RTMInteger>(&target)) {
    integer->SetValue(static_cast<int32_t>(text.GetInteger()));
  } else if (auto* real = As<RTMReal>(&target)) {
    real->SetValue(text.GetReal());
  } else {
    return u"不正な型変換です。";
  }
  return zamErrSuccess;
}

size_t RTMFile::WriteLineFromObject(RTMObject& value) {
  std::optional<EWideString> line = CanWrite() ? ToText(value) : std::nullopt;
  return line && line->Append(u"\r\n") ? WriteString(line->view(), 0) : 0;
}

// ---- Bytes.

size_t RTMFile::ReadToObject(RTMObject& target, int32_t size) {
  if (!CanRead()) return 0;
  if (auto* string = As<RTMString>(&target)) return ReadString(*string, size);
  if (auto* integer = As<RTMInteger>(&target)) {
    int64_t value = 0;
    const size_t count = Read(&value, IntegerSize(size));
    integer->SetValue(value);
    return count;
  }
  if (auto* real = As<RTMReal>(&target)) {
    if (RealSize(size) == sizeof(double)) return ReadReal<double>(*this, *real);
    return RealSize(size) == sizeof(float) ? ReadReal<float>(*this, *real) : 0;
  }
  auto* file = CastTo<RTMFile>(&target);
  return file ? CopyTo(*file, static_cast<uint32_t>(size)) : 0;
}

size_t RTMFile::WriteFromObject(RTMObject& value, int32_t size) {
  if (!CanWrite()) return 0;
  if (const auto* string = As<RTMString>(&value)) return WriteString(string->View(), size);
  if (const auto* integer = As<RTMInteger>(&value)) {
    const int64_t bits = integer->Value();
    return Write(&bits, IntegerSize(size));
  }
  if (const auto* real = As<RTMReal>(&value)) {
    if (RealSize(size) == sizeof(double)) return WriteReal<double>(*this, *real);
    return RealSize(size) == sizeof(float) ? WriteReal<float>(*this, *real) : 0;
  }
  auto* file = CastTo<RTMFile>(&value);
  return file ? file->CopyTo(*this, static_cast<uint32_t>(size)) : 0;
}

// Memory grows with what arrives, so a size far beyond the file costs nothing.
size_t RTMFile::ReadString(RTMString& target, int32_t size) {
  const bool is_wide = encoding_ == ZAMTextEncoding::kUTF16;
  size_t wanted = static_cast<size_t>(std::max(size, 0));
  if (is_wide) wanted += wanted % 2;

  std::string bytes;
  size_t count = 0;
  while (count == bytes.size() && count < wanted) {
    bytes.resize(std::min(wanted, 2 * count + kBlockSize));
    count += Read(bytes.data() + count, bytes.size() - count);
  }
  bytes.resize(is_wide ? count + count % 2 : count);
  target.SetText({});
  return zamDecodeText(target.Text(), bytes, encoding_).Succeeded() ? count : 0;
}

size_t RTMFile::WriteString(std::u16string_view text, int32_t size) {
  EString encoded;
  if (zamEncodeText(encoded, text, encoding_).Failed()) return 0;
  const std::string_view bytes = encoded.view().substr(0, size > 0 ? size : std::string::npos);
  return Write(bytes.data(), bytes.size());
}

size_t RTMFile::CopyTo(RTMFile& target, uint32_t size) {
  if (!CanRead() || !target.CanWrite()) return 0;
  std::vector<uint8_t> block(std::min<size_t>(size, kBlockSize));
  size_t total = 0;
  while (total < size) {
    const size_t wanted = std::min(block.size(), size - total);
    const size_t written = target.Write(block.data(), Read(block.data(), wanted));
    total += written;
    if (written < wanted) break;
  }
  return total;
}

// ---- Dumps.

ZAMError RTMFile::WriteObjectDump(RTMObject& object, RTMContext& context) {
  if (!CanWrite()) return zamErrGeneral;
  return WriteDump(*this, context, [&](EStreamBuffer& text) {
    SaveScope scope;
    scope.Prepare(object);
    object.DumpObject(text, 0, context).Ignore();
  });
}

ZAMError RTMFile::WriteContextDump(RTMContext& context) {
  if (!CanWrite()) return zamErrGeneral;
  return WriteDump(*this, context, [&](EStreamBuffer& text) { context.DumpContext(text); });
}

}  // namespace pimora
