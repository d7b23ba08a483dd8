// Messages that several value classes share. Others differ by a particle from class to class, and
// scripts can compare them, so those stay with their classes.
#pragma once

#include "base/error.h"

namespace pimora {

inline constexpr ZAMError kNoSourceObject = u"代入元オブジェクトが存在しません。";
inline constexpr ZAMError kArgumentMissing = u"引数が指定されていません。";
inline constexpr ZAMError kIndexBeyondBound = u"配列の境界を越えています。";
inline constexpr ZAMError kOutOfMemory = u"メモリが不足しています。";
inline constexpr ZAMError kObjectSaveFailed = u"オブジェクトの保存に失敗しました。";
inline constexpr ZAMError kObjectLoadFailed = u"オブジェクトの読み込みに失敗しました。";

inline constexpr ZAMError kUnknownMemberFunction =
    u"定義されていないメンバ関数を呼び出しています。";
inline constexpr ZAMError kBadMemberFunctionIndex = u"不正なメンバ関数を呼び出そうとしました。";
inline constexpr ZAMError kUnknownContainerFunction = u"定義されていない関数を呼び出しています。";
inline constexpr ZAMError kBadContainerFunctionIndex = u"不正な関数を呼び出そうとしました。";

// The stack and the global tables.
inline constexpr ZAMError kTableHasNoAssignment = u"定義されていない代入操作です。";
inline constexpr ZAMError kTableHasNoUnaryOperator = u"定義されていない単項演算子です。";
inline constexpr ZAMError kTableHasNoBinaryOperator = u"定義されていない演算操作です。";
inline constexpr ZAMError kTableHasNoComparison = u"定義されていない比較操作です。";
inline constexpr ZAMError kTableHasNoSuchFunction = u"定義されていない関数の呼び出しです。";

}  // namespace pimora
