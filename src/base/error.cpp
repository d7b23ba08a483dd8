/*
 * Turns a ZAMError into text: a message is returned as it stands, and a code is looked up in a
 * fixed table.
 */
#include "base/error.h"

#include <utility>

namespace pimora {
namespace {

constexpr std::pair<ZAMError, const char16_t*> kCodeTexts[] = {
    {zamErrSuccess, u"関数は成功しました。"},
    {zamErrGeneral, u"関数は失敗しました。"},
    {zamErrAborted, u"処理が中断されました。"},
    {zamErrInvalidParam, u"不正なパラメータが指定されました。"},
    {zamErrTimeout, u"関数はタイムアウトしました。"},
    {zamErrPending, u"処理がペンディング状態です。"},
    {zamErrContinue, u"処理は継続中です。"},
    {zamErrNotImplemented, u"未対応の機能を利用しようとしました。"},
};

}  // namespace

const char16_t* ZAMError::Text() const {
  if (IsMessage()) return std::bit_cast<const char16_t*>(*this);
  for (const auto& [code, text] : kCodeTexts) {
    if (code == *this) return text;
  }
  // A code outside the table, such as 7, still gets a text rather than null.
  return u"未知のエラーコードです。";
}

}  // namespace pimora
