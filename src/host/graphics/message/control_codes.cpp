/*
 * Runs marked-up text through a MessageLayout: plain stretches go straight to OutputTextRun, and a
 * backslash hands over to RunCode, which changes the layout's style or speed or puts out ruby, an
 * image or a group of words. All of it reads from one stream, so a handler must consume its whole
 * code even when it cannot act on it. When output finds no room the run stops, and the index
 * returned tells the caller where the next page begins.
 */
#include "host/graphics/message/control_codes.h"

#include <optional>

#include "base/text/text_stream.h"
#include "host/graphics/message/message_layout.h"
#include "image/holder/image.h"
#include "sprite/forms/form_resource_manager.h"

namespace pimora {
namespace {

constexpr char16_t kEscape = u'\\';
constexpr int kHexadecimal = 16;
constexpr int32_t kBaseValue = -1;  // As an absolute size or line height.

class ControlCodeParser {
 public:
  ControlCodeParser(MessageLayout& layout, std::u16string_view text, const MessageSkin& skin)
      : layout_(layout), style_(layout.style), skin_(skin), text_(text) {}

  size_t Run() {
    while (true) {
      const size_t start = Position();
      const std::u16string_view run = text_.GetRest().substr(0, text_.GetRest().find(kEscape));
      const size_t taken = run.empty() ? 0 : layout_.OutputTextRun(run);
      text_.Advance(run.size());
      if (taken < run.size() || text_.AtEnd()) return start + taken;

      text_.Advance();
      // Points at the backslash, so a code that found no room is run again from its beginning: an
      // image that does not fit after `ab` gives 2.
      if (!RunCode()) return start + run.size();
    }
  }

 private:
  // ---- Reading.

  size_t Position() const { return static_cast<size_t>(text_.GetPosition()); }

  bool Accept(std::u16string_view literal) {
    if (!text_.GetRest().starts_with(literal)) return false;
    text_.Advance(literal.size());
    return true;
  }

  // Consumes one character, whatever it is, and tells whether an argument follows it.
  bool ReadSeparator() {
    const bool more = text_.PeekChar() == u';';
    text_.Advance();
    return more;
  }

  int32_t ReadNumber(int radix = EStreamWideString::kAnyRadix) {
    return static_cast<int32_t>(text_.GetInteger(radix));
  }

  // What follows \s; or \h;.
  int32_t ReadSize(int32_t relative_to, int32_t base) {
    // At font size 20, +4 gives 24. The sum is made in 64 bits and then saturated, so it cannot
    // wrap.
    const int64_t sign = Accept(u"+") ? 1 : Accept(u"-") ? -1 : 0;
    const int32_t number = ReadNumber();
    text_.Advance();
    if (sign != 0) return SaturateCoordinate(relative_to + sign * number);
    return number == kBaseValue ? base : number;
  }

  // ---- Codes. Those that return bool tell whether their output found room.

  bool RunCode() {
    if (Accept(u"\\")) return layout_.OutputTextRun(u"\\") != 0;
    if (Accept(u"n;")) return OutputGroup();
    if (Accept(u"r;")) return OutputRuby();
    if (Accept(u"x")) return !ReadSeparator() || OutputImage();
    if (Accept(u"n:")) {
      // The result is dropped, so a line break does not end a page; the output after it finds out
      // whether there is room.
      layout_.OutputTextRun(u"\n");
    } else if (!RunFontCode() && !RunArrangingCode()) {
      // After a near miss of a longer code, its first letter is ordinary text.
      const char16_t code = text_.PeekChar();
      // So \cat shows cat, while \qat shows at.
      if (code != u'c' && code != u's' && code != u'r') text_.Advance();
    }
    return true;
  }

  // These two tell instead whether the code was one of theirs.
  bool RunFontCode() {
    if (Accept(u"b")) {
      style_.SetBold(true);
    } else if (Accept(u"nb")) {
      style_.SetBold(false);
    } else if (Accept(u"i")) {
      style_.SetItalic(true);
    } else if (Accept(u"ni")) {
      style_.SetItalic(false);
    } else if (Accept(u"c;")) {
      ChangeColors();
    } else if (Accept(u"c:")) {
      style_.RestoreColors();
    } else if (Accept(u"f")) {
      style_.SetFace(ReadSeparator() ? text_.GetStringUntil(u':') : EWideString());
    } else if (Accept(u"s;")) {
      style_.SetFontSize(ReadSize(style_.FontSize(), style_.BaseFontSize()));
    } else if (Accept(u"s:")) {
      style_.SetFontSize(style_.BaseFontSize());
    } else if (Accept(u"style;")) {
      ChangeStyle();
    } else {
      return false;
    }
    return true;
  }

  bool RunArrangingCode() {
    if (Accept(u"center:")) {
      // Holds for one run only: OutputTextRun sets it back to the left once glyphs have come out.
      style_.SetAlignment(TextAlignment::kCenter);
    } else if (Accept(u"right:")) {
      style_.SetAlignment(TextAlignment::kRight);
    } else if (Accept(u"h")) {
      const int32_t base = style_.BaseLineHeight();
      style_.SetLineHeight(ReadSeparator() ? ReadSize(base, base) : base);
    } else if (Accept(u"v")) {
      ChangeSpeed();
    } else {
      return false;
    }
    return true;
  }

  void ChangeColors() {
    const auto text_color = static_cast<Pixel>(ReadNumber(kHexadecimal));
    std::optional<Pixel> shadow_color;
    if (ReadSeparator()) {
      shadow_color = static_cast<Pixel>(ReadNumber(kHexadecimal));
      text_.Advance();
    }
    style_.SetTextColor(text_color, shadow_color);
  }

  void ChangeSpeed() {
    // Reset comes first, so an argument left out keeps its default: \v;30: sets the interval to 30
    // and the fade to its default.
    layout_.speed.Reset();
    if (!ReadSeparator()) return;
    layout_.speed.interval = ReadNumber();
    if (!ReadSeparator()) return;
    layout_.speed.fade = ReadNumber();
    text_.Advance();
  }

  void ChangeStyle() {
    // Read before the skin is looked at, or the name would show up as text when there is no skin.
    const EWideString name = text_.GetStringUntil(u':');
    if (skin_.resources == nullptr) return;
    const EDescription* const style =
        skin_.resources->FindStyle(name.IsEmpty() ? skin_.style_name : std::u16string_view(name));
    if (style != nullptr) style_.SetWorking(*style);
  }

  bool OutputRuby() {
    // Kept in its own statement because C++ does not fix the order in which arguments are
    // evaluated, and the base has to leave the stream before the ruby.
    const EWideString base = text_.GetStringUntil(u';');
    return layout_.OutputRuby(base, text_.GetStringUntil(u':'));
  }

  bool OutputImage() {
    const EWideString name = text_.GetStringUntil(u':');
    if (skin_.resources == nullptr) return true;
    const auto* const holder = CastTo<PIXImage>(skin_.resources->FindResource(name));
    // An image that cannot be found counts as having found room; otherwise the parser would stop
    // at the same code again on the next page.
    return holder == nullptr || holder->GetImage() == nullptr ||
           layout_.OutputImage(*holder->GetImage());
  }

  bool OutputGroup() {
    const size_t count_before = layout_.characters.size();
    do {
      const std::u16string_view rest = text_.GetRest();
      const std::u16string_view word = rest.substr(0, rest.find_first_of(u";:"));
      text_.Advance(word.size());
      // A last word with no ; or : after it is dropped.
      if (text_.AtEnd()) break;
      if (!layout_.OutputWord(word)) {
        // Takes back the words of this group that did fit, since Run returns the index of the code
        // and the whole group comes again on the next page.
        layout_.characters.resize(count_before);
        return false;
      }
    } while (ReadSeparator());
    return true;
  }

  MessageLayout& layout_;
  MessageStyle& style_;
  const MessageSkin& skin_;
  EStreamWideString text_;
};

}  // namespace

size_t OutputMarkedUpText(MessageLayout& layout, std::u16string_view text,
                          const MessageSkin& skin) {
  return ControlCodeParser(layout, text, skin).Run();
}

}  // namespace pimora
