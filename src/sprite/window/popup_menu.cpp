#include "sprite/window/popup_menu.h"

#include "engine/window/native_geometry.h"
#include "engine/window/window.h"
#include "image/raster/draw_context.h"
#include "sprite/text/font_image.h"

namespace pimora {
namespace {

constexpr int32_t kFontHeight = 14;
constexpr int32_t kRowHeight = 22;
constexpr int32_t kRowBaseline = 17;
constexpr int32_t kBorder = 1;
constexpr int32_t kTextMargin = 12;
constexpr int32_t kShortcutGap = 24;

constexpr Pixel kBorderColor = 0x808080;
constexpr Pixel kBackColor = 0xF2F2F2;
constexpr Pixel kHighlightColor = 0xB8D4F0;
constexpr Pixel kTextColor = 0x101010;
constexpr Pixel kDisabledTextColor = 0x9A9A9A;

class MenuText : public ERealFontImage {
 public:
  MenuText() {
    font = EFontObject({.height = kFontHeight}).CreateFont();
    area = {0, 0, platform::kMaxWindowSide, platform::kMaxWindowSide};
    line_height = kRowBaseline;
  }

  void AddRow(const PopupMenu::Item& item, const Rect& row) {
    const std::u16string_view text = item.text;
    const std::u16string_view label = text.substr(0, text.find(u'\t'));
    const std::u16string_view shortcut = text.substr(std::min(label.size() + 1, text.size()));

    color = item.enabled ? kTextColor : kDisabledTextColor;
    pen = {row.left + kTextMargin, row.top};
    OutputText(label);
    pen.x = row.right - kTextMargin - MeasureTextWidth(shortcut);
    OutputText(shortcut);
  }
};

void Fill(OXN_DRAW_CONTEXT& context, const Rect& rect, Pixel color) {
  context.PrepareRectangle(rect, color);
  context.FillShape();
}

}  // namespace

void PopupMenu::Open(EWindow& window, Point corner, std::vector<Item> items) {
  const MenuText text;
  int32_t widest = 0;
  for (const Item& item : items) widest = std::max(widest, text.MeasureTextWidth(item.text));
  const Size size = {widest + kShortcutGap + 2 * (kTextMargin + kBorder),
                     static_cast<int32_t>(items.size()) * kRowHeight + 2 * kBorder};
  const Size client = window.GetClientRect().Dimensions();
  corner = {std::max(std::min(corner.x, client.width - size.width), 0),
            std::max(std::min(corner.y, client.height - size.height), 0)};

  const std::lock_guard lock(lock_);
  items_ = std::move(items);
  area_ = Rect::At(corner, size);
  highlighted_.reset();
  if (!items_.empty()) Show(window);
}

void PopupMenu::Close(EWindow& window) {
  const std::lock_guard lock(lock_);
  if (items_.empty()) return;
  items_.clear();
  if (const auto native = window.Native()) native->HideOverlay(platform::OverlayLayer::kMenu);
}

void PopupMenu::Show(EWindow& window) const {
  const auto native = window.Native();
  platform::Picture picture(ToNative(area_.Dimensions()), kBorderColor);
  const PIXImageBuffer image = FromNative(picture.View());
  OXN_DRAW_CONTEXT context;
  if (native == nullptr || context.SetTarget(&image).Failed()) return;

  MenuText text;
  Rect row = Rect::At({kBorder, kBorder}, {image.width - 2 * kBorder, kRowHeight});
  for (size_t index = 0; index < items_.size(); ++index) {
    Fill(context, row, index == highlighted_ ? kHighlightColor : kBackColor);
    text.AddRow(items_[index], row);
    row = row.Translated({0, kRowHeight});
  }
  for (const auto& character : text.GetCharacters()) context.DrawImage(character->GetDrawParam());
  native->ShowOverlay(platform::OverlayLayer::kMenu, ToNative(area_.Corner()), std::move(picture));
}

std::optional<size_t> PopupMenu::ItemAt(Point point) const {
  if (!area_.Contains(point)) return std::nullopt;
  const auto row = static_cast<size_t>((point.y - area_.top - kBorder) / kRowHeight);
  return std::min(row, items_.size() - 1);
}

void PopupMenu::Highlight(EWindow& window, std::optional<size_t> item) {
  if (std::exchange(highlighted_, item) != item) Show(window);
}

void PopupMenu::Choose(EWindow& window, std::optional<size_t> item) {
  if (!item || !items_[*item].enabled) return;
  window.PostMessage({MessageType::kCommand, items_[*item].command});
  Close(window);
}

void PopupMenu::HandleKey(EWindow& window, int32_t key) {
  const size_t last = items_.size() - 1;
  const size_t after_last = items_.size();
  if (key == platform::kKeyDown) Highlight(window, (highlighted_.value_or(last) + 1) % after_last);
  if (key == platform::kKeyUp) Highlight(window, (highlighted_.value_or(0) + last) % after_last);
  if (key == platform::kKeyEscape) Close(window);
}

bool PopupMenu::HandleMessage(EWindow& window, const WindowMessage& message) {
  const std::lock_guard lock(lock_);
  if (items_.empty()) return false;

  using enum MessageType;
  switch (message.type) {
    case kSetCursor:
      window.SetCursor(platform::Cursor::Arrow());
      return true;
    case kMouseMove:
      Highlight(window, ItemAt(message.point));
      return true;
    case kLButtonDown:
    case kLButtonDblClk:
    case kRButtonDown:
    case kRButtonDblClk:
      if (!ItemAt(message.point)) Close(window);
      return true;
    case kLButtonUp:
      Choose(window, ItemAt(message.point));
      return true;
    case kKeyDown:
      HandleKey(window, message.code);
      return true;
    case kChar:
      // Not at the key press: its character would follow, and be typed into the field.
      if (message.code == u'\r') Choose(window, highlighted_);
      return true;
    case kRButtonUp:
    case kMouseWheel:
    case kImeComposition:
      return true;
    case kKillFocus:
    case kSize:
      Close(window);
      return false;
    default:
      return false;
  }
}

}  // namespace pimora
