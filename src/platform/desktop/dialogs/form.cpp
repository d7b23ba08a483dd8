#include "platform/desktop/dialogs/form.h"

#include <algorithm>
#include <utility>

#include "platform/dialogs.h"
#include "platform/threads/message_queue.h"

namespace pimora::platform {
namespace {

using enum Control::Kind;
using namespace widgets;

constexpr int32_t kRowHeight = LabelFont::kLineHeight;
constexpr int32_t kTickBoxSide = 16;

bool TakesInput(const Control& control) { return control.enabled && control.kind >= kButton; }

Box RowArea(const Control& list) { return Shrink(list.box, kPadding); }

// A list shows the page that its current row is on.
int32_t RowsOnPage(const Control& list) { return std::max(RowArea(list).height / kRowHeight, 1); }
int32_t TopRow(const Control& list) { return list.position - list.position % RowsOnPage(list); }

void MoveRow(Control& list, int32_t by) {
  const int32_t last = std::max(static_cast<int32_t>(list.rows.size()) - 1, 0);
  list.position = std::clamp(list.position + by, 0, last);
}

std::optional<Box> AreaToCentreOn(int32_t owner_window) {
  if (const std::optional<Box> frame = FindWindowFrame(owner_window)) return frame;
  const std::optional<Monitor> monitor = GetMonitor(0);
  return monitor ? std::optional(monitor->bounds) : std::nullopt;
}

}  // namespace

Form::Form(Layout layout, std::unique_ptr<LabelFont> font)
    : layout_(std::move(layout)), font_(std::move(font)) {}

std::unique_ptr<Form> Form::Open(Layout layout) {
  if (IsUnattended() || !HasDisplay()) return nullptr;
  std::unique_ptr<LabelFont> font = LabelFont::Open();
  const std::optional<Box> area = AreaToCentreOn(layout.owner_window);
  if (!font || !area) return nullptr;

  const WindowOptions options{
      .title = layout.title,
      .client_size = layout.size,
      .frame_position = {area->x + (area->width - layout.size.width) / 2,
                         area->y + (area->height - layout.size.height) / 2},
      .topmost = layout.owner_window != 0,  // It must not get lost behind an owner that it blocks.
      .dialog = true,
      .owner = layout.owner_window,
  };
  std::unique_ptr<Form> form(new Form(std::move(layout), std::move(font)));
  form->window_ = Window::Create(options, [event = &form->event_arrived_] { event->Set(); });
  if (!form->window_) return nullptr;
  for (const Control& control : form->layout_.controls) {
    if (control.kind != kEntry) continue;
    form->window_->EnableInputMethod(true);
    form->window_->SetCompositionArea(control.box);
  }
  form->window_->Show();
  form->window_->Raise();
  return form;
}

std::optional<size_t> Form::Run(Waitable* interrupt) {
  if (!TakesInput((*this)[focus_])) MoveFocus(/*forward=*/true);
  Waitable* const wake[] = {interrupt, &event_arrived_};
  do {
    while (const std::optional<WindowEvent> event = window_->TakeEvent()) {
      if (const std::optional<size_t> chosen = Handle(*event)) return chosen;
    }
    Paint(window_->LockCanvas());
    window_->Present(Box::At({}, layout_.size));
  } while (MessageQueue::Current()->WaitServingSentCalls(wake, kInfinite) != 0);
  return std::nullopt;
}

// ---- Painting.

void Form::Paint(const PixelView& canvas) const {
  Fill(canvas, Box::At({}, canvas.size), kBackground);
  for (size_t index = 0; index < layout_.controls.size(); ++index) {
    const Control& control = layout_.controls[index];
    PaintControl(canvas, control, {control.enabled, index == focus_, index == pressed_});
  }
}

void Form::PaintControl(const PixelView& canvas, const Control& control, Look look) const {
  const Box& box = control.box;
  switch (control.kind) {
    case kLabel:
      return PaintText(canvas, *font_, box, control.text, look.Ink());
    case kGroup:
      return PaintGroup(canvas, control);
    case kProgressBar: {
      PaintFrame(canvas, box, {});
      Box bar = Shrink(box, 2);
      bar.width *= std::clamp(control.position, 0, Control::kFullProgress);
      bar.width /= Control::kFullProgress;
      return Fill(canvas, bar, kFocusOutline);
    }
    case kButton:
      return PaintButton(canvas, *font_, box, control.text, look);
    case kCheckBox: {
      const Box tick{box.x, box.y + (box.height - kTickBoxSide) / 2, kTickBoxSide, kTickBoxSide};
      PaintFrame(canvas, tick, look);
      if (control.checked) Fill(canvas, Shrink(tick, kPadding), look.Ink());
      const int32_t indent = kTickBoxSide + kPadding;
      const Box label{box.x + indent, box.y, box.width - indent, box.height};
      return PaintText(canvas, *font_, label, control.text, look.Ink());
    }
    case kEntry:
      return control.editor.Paint(canvas, *font_, box, look);
    case kList:
      return PaintList(canvas, control, look);
  }
}

// An outline with the caption set into its top edge.
void Form::PaintGroup(const PixelView& canvas, const Control& group) const {
  const Box& box = group.box;
  const Box outline{box.x, box.y + kRowHeight / 2, box.width, box.height - kRowHeight / 2};
  PaintFrame(canvas, outline, {.enabled = false});
  const Box caption{box.x + 3 * kPadding, box.y, font_->Measure(group.text), kRowHeight};
  Fill(canvas, Shrink(caption, -kPadding), kBackground);
  PaintText(canvas, *font_, caption, group.text, kInk);
}

void Form::PaintList(const PixelView& canvas, const Control& list, Look look) const {
  PaintFrame(canvas, list.box, {.focused = look.focused});
  const int32_t end = std::min<int32_t>(TopRow(list) + RowsOnPage(list), std::ssize(list.rows));
  Box line = RowArea(list);
  line.height = kRowHeight;
  for (int32_t row = TopRow(list); row < end; ++row, line.y += kRowHeight) {
    if (row == list.position) Fill(canvas, line, kPressed);
    PaintText(canvas, *font_, line, list.rows[row], kInk);
  }
}

// ---- Input.

std::optional<size_t> Form::Handle(const WindowEvent& event) {
  using Kind = WindowEvent::Kind;
  const std::optional<size_t> under_pointer = ControlAt(event.point);
  switch (event.kind) {
    case Kind::kCloseRequested:
      return Activate(layout_.cancel_button);
    case Kind::kKeyDown:
      return HandleKey(event.code, event.modifiers);
    case Kind::kCharacter:
      if (event.code >= u' ') Type(std::u16string(1, static_cast<char16_t>(event.code)));
      break;
    case Kind::kCompositionCommitted:
      Type(event.text);
      break;
    case Kind::kButtonDown:
      if (event.code != kKeyLeftButton) break;
      pressed_ = under_pointer;
      focus_ = pressed_.value_or(focus_);
      break;
    case Kind::kButtonUp:
      if (event.code != kKeyLeftButton) break;
      if (std::exchange(pressed_, std::nullopt) == under_pointer && under_pointer) {
        return Click(*under_pointer, event.point);
      }
      break;
    case Kind::kWheel:
      for (Control& list : layout_.controls) {
        if (list.kind == kList) MoveRow(list, (event.code > 0 ? -1 : 1) * RowsOnPage(list));
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

std::optional<size_t> Form::HandleKey(int32_t key, int32_t modifiers) {
  Control& control = (*this)[focus_];
  if (key == kKeyEscape) return Activate(layout_.cancel_button);
  if (key == kKeyReturn) {
    const bool answers_itself = control.kind == kButton || control.kind == kList;
    return Activate(answers_itself ? focus_ : layout_.default_button);
  }

  if (key == kKeyTab) {
    MoveFocus(/*forward=*/(modifiers & kModifierShift) == 0);
  } else if (control.kind == kEntry) {
    control.editor.HandleKey(key, modifiers);
  } else if (key == kKeySpace) {
    return Activate(focus_);
  } else if (control.kind == kList && (key == kKeyUp || key == kKeyDown)) {
    MoveRow(control, key == kKeyUp ? -1 : 1);
  }
  return std::nullopt;
}

std::optional<size_t> Form::Click(size_t index, Point point) {
  Control& control = (*this)[index];
  if (control.kind == kList) {
    const int32_t row = TopRow(control) + (point.y - RowArea(control).y) / kRowHeight;
    if (row >= std::ssize(control.rows)) return std::nullopt;
    control.position = row;
  }
  return Activate(index);
}

std::optional<size_t> Form::Activate(size_t index) {
  Control& control = (*this)[index];
  if (!control.enabled) return std::nullopt;
  if (control.kind == kCheckBox) control.checked = !control.checked;
  if (control.kind == kButton || (control.kind == kList && !control.rows.empty())) return index;
  return std::nullopt;
}

void Form::Type(std::u16string_view text) {
  if (Control& control = (*this)[focus_]; control.kind == kEntry) control.editor.Insert(text);
}

void Form::MoveFocus(bool forward) {
  const size_t count = layout_.controls.size();
  for (size_t tried = 0; tried < count; ++tried) {
    focus_ = (focus_ + (forward ? 1 : count - 1)) % count;
    if (TakesInput((*this)[focus_])) return;
  }
}

std::optional<size_t> Form::ControlAt(Point point) const {
  for (size_t index = 0; index < layout_.controls.size(); ++index) {
    const Control& control = layout_.controls[index];
    if (TakesInput(control) && control.box.Contains(point)) return index;
  }
  return std::nullopt;
}

}  // namespace pimora::platform
