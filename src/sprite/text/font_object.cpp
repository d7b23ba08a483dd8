#include "sprite/text/font_object.h"

#include "platform/text/cp932.h"

namespace pimora {
namespace {

constexpr size_t kMaxFaceBytes = 31;
constexpr int32_t kLightestBoldWeight = 600;
constexpr uint8_t kPitchMask = 0x03;
constexpr uint8_t kFixedPitch = 0x01;

}  // namespace

void LogFont::SetFace(std::u16string_view name) {
  size_t length = 0;
  for (size_t bytes = 0; length < name.size(); ++length) {
    char encoded[2];
    bytes += platform::EncodeCp932(name.substr(length, 1), encoded);
    if (bytes > kMaxFaceBytes) break;
  }
  face = name.substr(0, length);
}

const FontHandle& EFontObject::CreateFont() {
  font_ = platform::Font::Open({
      .family = description_.face,
      .height = description_.height,
      .average_width = description_.width,
      .bold = description_.weight >= kLightestBoldWeight,
      .italic = description_.italic,
      .fixed_pitch = (description_.pitch_and_family & kPitchMask) == kFixedPitch,
  });
  return font_;
}

void EFontObject::SetLogFont(const LogFont& description) {
  description_ = description;
  description_.SetFace(description.face);
}

int32_t EFontObject::GetFontSize(int32_t* width) const {
  if (width != nullptr) *width = description_.width;
  return description_.height;
}

void EFontObject::SetFontSize(int32_t height, int32_t width) {
  description_.height = height;
  description_.width = width;
}

}  // namespace pimora
