// The messages that more than one file of the expression compiler gives.
#pragma once

#include "base/error.h"

namespace pimora::expression_errors {

inline constexpr ZAMError kNoThis = u"この関数には this オブジェクトは存在しません。";
inline constexpr ZAMError kMisusedVoid = u"不正な void データ処理です。";
inline constexpr ZAMError kVoidRightSide = u"右辺式に void が指定されています。";
inline constexpr ZAMError kConversionFromVoid = u"void 型から型変換できません";
inline constexpr ZAMError kUnclosedIndex = u"'[' に対応する ']' が見つかりません。";
inline constexpr ZAMError kBadElement = u"不正な要素参照です。";

}  // namespace pimora::expression_errors
