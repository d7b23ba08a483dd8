// A dialog of controls at fixed places. The form draws them, moves the focus, edits and ticks; what
// a button means is left to whoever calls Run(). It belongs to one thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/dialogs/widgets.h"
#include "platform/desktop/window.h"
#include "platform/threads/wait.h"

namespace pimora::platform {

struct Control {
  enum class Kind { kLabel, kGroup, kProgressBar, kButton, kCheckBox, kEntry, kList };

  static constexpr int32_t kFullProgress = 1000;

  Kind kind;
  Box box;
  std::u16string text = {};
  bool enabled = true;
  bool checked = false;
  int32_t position = 0;  // Of a progress bar, or a list's current row.
  widgets::LineEditor editor = widgets::LineEditor();
  std::vector<std::u16string> rows = {};
};

class Form {
 public:
  // Controls are known by their index, which is also the order of painting and of the Tab key.
  struct Layout {
    std::u16string title;
    Size size;
    std::vector<Control> controls;
    size_t default_button;
    size_t cancel_button;  // Stands for Escape and for closing the window.
    int32_t owner_window;
  };

  // Centred on its owner, or else on the screen. Null when nobody is there to see it.
  static std::unique_ptr<Form> Open(Layout layout);

  int32_t WindowId() const { return window_->Id(); }
  Control& operator[](size_t index) { return layout_.controls[index]; }

  // Shows the controls as they now are, and serves the user until a button or a list's row is
  // chosen. Gives that control, or nothing once `interrupt` (which may be null) is ready.
  std::optional<size_t> Run(Waitable* interrupt);

 private:
  Form(Layout layout, std::unique_ptr<LabelFont> font);

  void Paint(const PixelView& canvas) const;
  void PaintControl(const PixelView& canvas, const Control& control, widgets::Look look) const;
  void PaintGroup(const PixelView& canvas, const Control& group) const;
  void PaintList(const PixelView& canvas, const Control& list, widgets::Look look) const;

  std::optional<size_t> Handle(const WindowEvent& event);
  std::optional<size_t> HandleKey(int32_t key, int32_t modifiers);
  std::optional<size_t> Click(size_t index, Point point);
  std::optional<size_t> Activate(size_t index);
  void Type(std::u16string_view text);
  void MoveFocus(bool forward);
  std::optional<size_t> ControlAt(Point point) const;

  Layout layout_;
  std::unique_ptr<LabelFont> font_;
  size_t focus_ = 0;
  std::optional<size_t> pressed_;

  Event event_arrived_{Event::Mode::kAutoReset};
  std::unique_ptr<Window> window_;  // Last, so that it goes before the event that it sets.
};

}  // namespace pimora::platform
