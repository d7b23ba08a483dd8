// The failures that the plain device and the mixer share.
#pragma once

#include "base/error.h"

namespace pimora {

inline constexpr ZAMError kSoundDeviceUnavailable = u"音声出力デバイスを開けませんでした。";
inline constexpr ZAMError kSoundDeviceClosed = u"音声出力デバイスが開かれていません。";

}  // namespace pimora
