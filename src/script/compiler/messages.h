// The messages that more than one file of the compiler gives.
#pragma once

#include <string_view>

#include "base/error.h"

namespace pimora::compiler_errors {

inline constexpr ZAMError kNoThis = u"この関数には this オブジェクトは存在しません。";
inline constexpr ZAMError kMisusedVoid = u"不正な void データ処理です。";
inline constexpr ZAMError kVoidRightSide = u"右辺式に void が指定されています。";
inline constexpr ZAMError kConversionFromVoid = u"void 型から型変換できません";
inline constexpr ZAMError kBadElement = u"不正な要素参照です。";

inline constexpr ZAMError kUnclosedParenthesis = u"'(' に対応する ')' が見つかりません。";
inline constexpr ZAMError kUnclosedIndex = u"'[' に対応する ']' が見つかりません。";
inline constexpr ZAMError kUnclosedBrace = u"'{' に対応する '}' が見つかりません。";

inline constexpr ZAMError kReservedWord = u"予約語がユーザー定義名に指定されています。";

inline constexpr ZAMError kCompileMacroWithoutArgument = u"@compile マクロ関数に引数がありません。";

// A warning: a variable's initial value follows = where := is meant.
inline constexpr std::u16string_view kEqualSignBeforeInitialValue =
    u"変数の初期値の指定に = が用いられています。:= を使ってください（推奨）。";

}  // namespace pimora::compiler_errors
