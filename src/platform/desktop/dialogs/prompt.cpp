#include "platform/desktop/dialogs/prompt.h"

#include <algorithm>
#include <utility>

#include "platform/desktop/dialogs/label_font.h"
#include "platform/desktop/window.h"
#include "platform/message_queue.h"

namespace pimora::platform {
namespace {

using Kind = WindowEvent::Kind;

constexpr int32_t kMargin = 16;
constexpr int32_t kGap = 8;
constexpr int32_t kPadding = 4;
constexpr int32_t kAccentWidth = 6;
constexpr int32_t kMinTextWidth = 220;
constexpr int32_t kMaxTextWidth = 560;
constexpr Size kButtonSize{96, LabelFont::kLineHeight + 2 * kPadding};

constexpr uint32_t kBackground = 0xF2F2F2;
constexpr uint32_t kField = 0xFFFFFF;
constexpr uint32_t kPressed = 0xCCE0F5;
constexpr uint32_t kOutline = 0xA0A0A0;
constexpr uint32_t kFocusOutline = 0x2A6FC9;
constexpr uint32_t kInk = 0x1A1A1A;

void Fill(const PixelView& target, const Box& box, uint32_t color) {
  const Box area = box.Intersect(Box::At({}, target.size));
  for (int32_t y = area.y; y < area.EndY(); ++y) {
    std::fill_n(target.Row(y) + area.x, area.width, color);
  }
}

Box Shrink(const Box& box, int32_t by) {
  return {box.x + by, box.y + by, box.width - 2 * by, box.height - 2 * by};
}

bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

class PromptWindow {
 public:
  PromptWindow(Prompt& prompt, const LabelFont& font)
      : prompt_(prompt),
        font_(font),
        focus_(std::min(prompt.default_button, prompt.buttons.size() - 1)),
        caret_(prompt.entry ? prompt.entry->size() : 0) {}

  std::optional<size_t> Run(const Box& screen) {
    LayOut(screen.Extent());
    const Point centred{screen.x + (screen.width - size_.width) / 2,
                        screen.y + (screen.height - size_.height) / 3};
    window_ = Window::Create({std::u16string(prompt_.title), size_, centred, /*topmost=*/true,
                              /*dialog=*/true, prompt_.owner_window},
                             [this] { event_arrived_.Set(); });
    if (window_ == nullptr) return std::nullopt;
    window_->EnableInputMethod(prompt_.entry.has_value());
    window_->SetCompositionArea(entry_box_);
    window_->Show();
    window_->Raise();

    Waitable* const wake[] = {&event_arrived_};
    for (;;) {
      while (const std::optional<WindowEvent> event = window_->TakeEvent()) {
        if (const std::optional<size_t> choice = Handle(*event)) return choice;
      }
      Paint(window_->LockCanvas());
      window_->Present(Box::At({}, size_));
      MessageQueue::Current()->WaitServingSentCalls(wake, kInfinite);
    }
  }

 private:
  void LayOut(Size screen) {
    lines_ = font_.Wrap(prompt_.text, kMaxTextWidth);
    const auto max_lines = static_cast<size_t>(screen.height * 2 / 3 / LabelFont::kLineHeight);
    if (lines_.size() > max_lines) {
      lines_.resize(max_lines);
      lines_.emplace_back(u"…");
    }

    const auto count = static_cast<int32_t>(prompt_.buttons.size());
    const int32_t row_width = count * (kButtonSize.width + kGap) - kGap;
    int32_t width = std::max(row_width, prompt_.entry ? kMaxTextWidth : kMinTextWidth);
    for (const std::u16string& line : lines_) width = std::max(width, font_.Measure(line));

    int32_t y = kMargin + static_cast<int32_t>(lines_.size()) * LabelFont::kLineHeight;
    if (prompt_.entry) {
      entry_box_ = {kMargin, y + kGap, width, kButtonSize.height};
      y += kGap + kButtonSize.height;
    }
    y += kMargin;
    for (int32_t index = 0; index < count; ++index) {
      const int32_t x = kMargin + width - row_width + index * (kButtonSize.width + kGap);
      button_boxes_.push_back(Box::At({x, y}, kButtonSize));
    }
    size_ = {width + 2 * kMargin, y + kButtonSize.height + kMargin};
  }

  void Paint(const PixelView& canvas) const {
    const Box whole = Box::At({}, canvas.size);
    Fill(canvas, whole, kBackground);
    if (prompt_.accent) Fill(canvas, {0, 0, kAccentWidth, whole.height}, *prompt_.accent);

    Point corner{kMargin, kMargin};
    for (const std::u16string& line : lines_) {
      font_.Draw(canvas, whole, corner, line, kInk);
      corner.y += LabelFont::kLineHeight;
    }
    if (prompt_.entry) PaintEntry(canvas, *prompt_.entry);

    for (size_t index = 0; index < button_boxes_.size(); ++index) {
      const Box& box = button_boxes_[index];
      Fill(canvas, box, index == focus_ ? kFocusOutline : kOutline);
      Fill(canvas, Shrink(box, index == focus_ ? 2 : 1), index == pressed_ ? kPressed : kField);
      const std::u16string_view label = prompt_.buttons[index];
      font_.Draw(canvas, box, {box.x + (box.width - font_.Measure(label)) / 2, box.y + kPadding},
                 label, kInk);
    }
  }

  void PaintEntry(const PixelView& canvas, std::u16string_view text) const {
    Fill(canvas, entry_box_, kOutline);
    Fill(canvas, Shrink(entry_box_, 1), kField);
    const Box inside = Shrink(entry_box_, kPadding);
    const int32_t caret_x = font_.Measure(text.substr(0, caret_));
    const int32_t start =
        inside.x - std::max(caret_x - inside.width, 0);  // Keeps the caret in view.
    font_.Draw(canvas, inside, {start, inside.y}, text, kInk);
    Fill(canvas, {start + caret_x, inside.y, 1, inside.height}, kInk);
  }

  std::optional<size_t> Handle(const WindowEvent& event) {
    const bool left_button = event.code == kKeyLeftButton;
    switch (event.kind) {
      case Kind::kCloseRequested:
        return prompt_.escape_button;
      case Kind::kKeyDown:
        return HandleKey(event.code, event.modifiers);
      case Kind::kCharacter:
        if (event.code >= u' ') Insert(std::u16string(1, static_cast<char16_t>(event.code)));
        break;
      case Kind::kCompositionCommitted:
        Insert(event.text);
        break;
      case Kind::kButtonDown:
        if (left_button) pressed_ = ButtonAt(event.point);
        break;
      case Kind::kButtonUp:
        if (left_button && std::exchange(pressed_, std::nullopt) == ButtonAt(event.point)) {
          return ButtonAt(event.point);
        }
        break;
      default:
        break;
    }
    return std::nullopt;
  }

  std::optional<size_t> HandleKey(int32_t key, int32_t modifiers) {
    if (key == kKeyEscape) return prompt_.escape_button;
    if (key == kKeyReturn || (key == kKeySpace && !prompt_.entry)) return focus_;

    if (key == kKeyTab) {
      MoveFocus(/*forward=*/(modifiers & kModifierShift) == 0);
    } else if (prompt_.entry) {
      Edit(*prompt_.entry, key, modifiers);
    } else if (key == kKeyLeft || key == kKeyRight) {
      MoveFocus(key == kKeyRight);
    }
    return std::nullopt;
  }

  void Edit(std::u16string& text, int32_t key, int32_t modifiers) {
    size_t before = caret_ - std::min<size_t>(caret_, 1);
    if (before > 0 && IsLowSurrogate(text[before])) --before;
    size_t after = std::min(caret_ + 1, text.size());
    if (after < text.size() && IsLowSurrogate(text[after])) ++after;

    if (key == kKeyBackspace) text.erase(before, caret_ - before);
    if (key == kKeyDelete) text.erase(caret_, after - caret_);
    if (key == kKeyBackspace || key == kKeyLeft) caret_ = before;
    if (key == kKeyRight) caret_ = after;
    if (key == kKeyHome) caret_ = 0;
    if (key == kKeyEnd) caret_ = text.size();
    if (key == 'V' && (modifiers & kModifierControl) != 0) Insert(GetClipboardText());
  }

  void Insert(std::u16string_view text) {
    if (!prompt_.entry) return;
    text = text.substr(0, text.find_first_of(u"\r\n"));
    prompt_.entry->insert(caret_, text);
    caret_ += text.size();
  }

  void MoveFocus(bool forward) {
    const size_t count = button_boxes_.size();
    focus_ = (focus_ + (forward ? 1 : count - 1)) % count;
  }

  std::optional<size_t> ButtonAt(Point point) const {
    for (size_t index = 0; index < button_boxes_.size(); ++index) {
      if (button_boxes_[index].Contains(point)) return index;
    }
    return std::nullopt;
  }

  Prompt& prompt_;
  const LabelFont& font_;
  Size size_;
  std::vector<std::u16string> lines_;
  Box entry_box_;
  std::vector<Box> button_boxes_;

  size_t focus_;
  std::optional<size_t> pressed_;
  size_t caret_;

  Event event_arrived_{Event::Mode::kAutoReset};
  std::unique_ptr<Window> window_;  // Last, so that it goes before the event that it sets.
};

}  // namespace

std::optional<size_t> ShowPrompt(Prompt& prompt) {
  if (prompt.buttons.empty() || !HasDisplay()) return std::nullopt;
  const std::unique_ptr<LabelFont> font = LabelFont::Open();
  const std::optional<Monitor> monitor = FindNearestMonitor(Box::At(GetPointerPosition(), {1, 1}));
  if (font == nullptr || !monitor) return std::nullopt;
  return PromptWindow(prompt, *font).Run(monitor->bounds);
}

}  // namespace pimora::platform
