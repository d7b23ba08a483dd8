// Takes over a String's text and cursor for as long as it lives, and then gives them back.
// Meanwhile the String is empty, so nothing else may look at it or end it.
#pragma once

#include "script/object/source_stream.h"
#include "script/object/values/string.h"

namespace pimora {

class StringScanner : public RTMSourceStream {
 public:
  enum class Cursor { kFollows, kStays };

  explicit StringScanner(RTMString& string, Cursor cursor = Cursor::kFollows)
      : RTMSourceStream(std::move(string.Text())), string_(string), cursor_(cursor) {
    SetPosition(static_cast<int>(string.Cursor()));
  }
  StringScanner(const StringScanner&) = delete;
  StringScanner& operator=(const StringScanner&) = delete;

  ~StringScanner() override {
    // Scanning only goes forward, and a cursor beyond the end stays where it was.
    const auto position = static_cast<uint32_t>(GetPosition());
    if (cursor_ == Cursor::kFollows && position > string_.Cursor()) string_.SetCursor(position);
    string_.Text() = std::move(static_cast<EWideString&>(*this));
  }

 private:
  RTMString& string_;
  Cursor cursor_;
};

}  // namespace pimora
