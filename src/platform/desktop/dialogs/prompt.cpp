#include "platform/desktop/dialogs/prompt.h"

#include <algorithm>
#include <utility>

#include "platform/desktop/dialogs/widgets.h"
#include "platform/desktop/window.h"
#include "platform/threads/message_queue.h"

namespace pimora::platform {
namespace {

using Kind = WindowEvent::Kind;
using namespace widgets;

constexpr int32_t kMargin = 16;
constexpr int32_t kGap = 8;
constexpr int32_t kAccentWidth = 6;
constexpr int32_t kMinTextWidth = 220;
constexpr int32_t kMaxTextWidth = 560;
constexpr Size kButtonSize{96, LabelFont::kLineHeight + 2 * kPadding};

class PromptWindow {
 public:
  PromptWindow(Prompt& prompt, const LabelFont& font)
      : prompt_(prompt),
        font_(font),
        focus_(std::min(prompt.default_button, prompt.buttons.size() - 1)),
        editor_(prompt.entry.value_or(u"")) {}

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
        const std::optional<size_t> choice = Handle(*event);
        if (prompt_.entry) prompt_.entry = editor_.Text();
        if (choice) return choice;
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
    if (prompt_.entry) editor_.Paint(canvas, font_, entry_box_, {.focused = true});

    for (size_t index = 0; index < button_boxes_.size(); ++index) {
      PaintButton(canvas, font_, button_boxes_[index], prompt_.buttons[index],
                  {.focused = index == focus_, .pressed = index == pressed_});
    }
  }

  std::optional<size_t> Handle(const WindowEvent& event) {
    const bool left_button = event.code == kKeyLeftButton;
    switch (event.kind) {
      case Kind::kCloseRequested:
        return prompt_.escape_button;
      case Kind::kKeyDown:
        return HandleKey(event.code, event.modifiers);
      case Kind::kCharacter:
        if (event.code >= u' ')
          editor_.Insert(std::u16string(1, static_cast<char16_t>(event.code)));
        break;
      case Kind::kCompositionCommitted:
        editor_.Insert(event.text);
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
      editor_.HandleKey(key, modifiers);
    } else if (key == kKeyLeft || key == kKeyRight) {
      MoveFocus(key == kKeyRight);
    }
    return std::nullopt;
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
  LineEditor editor_;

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
