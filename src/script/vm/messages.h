// Messages that several parts of the machine give or look for.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/error.h"

namespace pimora {

// These two are recognised by their address, which a literal would not keep from file to file.
// The first is the one failure that no try block catches, and also stands for an operand or a
// counter outside the code.
inline constexpr char16_t kBadInstructionText[] = u"不正な命令コードです。";
inline constexpr char16_t kUnhandledExceptionText[] = u"処理されない例外が投げられました。";
inline constexpr ZAMError kBadInstruction = kBadInstructionText;
inline constexpr ZAMError kUnhandledException = kUnhandledExceptionText;

// A context save of another program, which a load refuses before it changes anything.
inline constexpr char16_t kSavedByAnotherProgramText[] =
    u"このコンテキストは別のプログラムで保存されたため、読み込めません。";
inline constexpr ZAMError kSavedByAnotherProgram = kSavedByAnotherProgramText;

inline constexpr ZAMError kStackOverflow = u"スタックがオーバーフローしました。";
inline constexpr ZAMError kBadTypeInformation = u"不正な型情報です。";
inline constexpr ZAMError kBadNativeCall = u"不正なネイティブコールです。";
inline constexpr ZAMError kBadClassOperand = u"不正なクラスを指定しています。";
inline constexpr ZAMError kThisNotFound = u"this オブジェクトが見つかりません。";

// For RTMValueContext::ComposeError.
inline std::u16string JoinTexts(std::initializer_list<std::u16string_view> parts) {
  std::u16string text;
  for (const std::u16string_view part : parts) text += part;
  return text;
}

}  // namespace pimora
