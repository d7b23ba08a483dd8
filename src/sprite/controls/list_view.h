// A list of lines with columns of text, drawn into the control's own image.
//
// One line may have the focus, which follows the pointer and the arrow keys; any number may be
// selected. Together the two choose which of the style's four looks a line has. The list scrolls by
// lines vertically and by pixels horizontally. An index out of range is ignored.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sprite/controls/styles.h"
#include "sprite/core/sprite_interface.h"

namespace pimora {

class OXN_DRAW_CONTEXT;

class EListViewSprite : public ESpriteInterface {
  ZAM_CLASS(EListViewSprite, ESpriteInterface);

  // The parameter is the index of the line.
  enum Notification : int32_t { kSelectionChanged = 0, kLineClicked = 2, kLineDoubleClicked = 3 };

  static constexpr int32_t kNoLine = -1;
  static constexpr int32_t kNoIcon = -1;
  static constexpr uint32_t kLineFocused = 0x1;
  static constexpr uint32_t kLineSelected = 0x2;

  class ELine : public ZAMObject {
   public:
    const char* GetClassName() const override { return "EListViewSprite::ELine"; }

    // Empty for a column that the line lacks.
    std::u16string_view GetText(int32_t column) const;
    virtual int32_t Compare(const EListViewSprite& list, const ELine& other, int32_t column) const;
    virtual void Draw(const EListViewSprite& list, OXN_DRAW_CONTEXT& context,
                      const Rect& band) const;

    int32_t icon = kNoIcon;
    uint32_t state = 0;
    int32_t height = 0;  // 0: that of the style.
    std::vector<std::u16string> texts;
  };

  EListViewSprite();

  ZAMError Create(const ListViewStyleParam& style);

  // Lines.

  int32_t GetLineCount() const { return static_cast<int32_t>(lines_.size()); }
  ELine* GetLine(int32_t index) const;
  void InsertLine(int32_t index, std::unique_ptr<ELine> line);
  // Makes the line if need be, and inserts the text in front of the column's present one.
  void SetItem(std::u16string_view text, int32_t line, int32_t column, int32_t icon = kNoIcon);
  std::u16string_view GetItemText(int32_t line, int32_t column) const;
  void SetItemText(int32_t line, int32_t column, std::u16string_view text);
  // Ascending only with a negative order.
  void Sort(int32_t column, int32_t order);

  void SetColumnWidth(int32_t column, int32_t width);
  int32_t GetColumnX(int32_t column) const;
  void InsertIcon(int32_t index, ImageRef image);
  void ClearIcons();

  // Selects this line alone, or with kNoLine none.
  void Select(int32_t index);
  int32_t GetSelectedCount() const;
  int32_t GetNextSelected(int32_t from) const;

  // Geometry, in the list's own coordinates.

  int32_t LineFromY(int32_t y) const;
  // Empty for a line that is out of sight.
  Rect GetLineRect(int32_t index) const;
  int32_t GetLineHeight(int32_t index) const;
  void EnsureVisible(int32_t index);

  // For lines. `indent` is the text's distance from the left edge of its column.
  void DrawCell(OXN_DRAW_CONTEXT& context, std::u16string_view text, uint32_t state, int32_t column,
                int32_t indent, int32_t y) const;

  // As a sprite.

  int32_t GetVertScrollPos() const override { return top_line_; }
  void SetVertScrollPos(int32_t position) override;
  int32_t GetVertScrollRange() const override { return GetLineCount(); }
  int32_t GetHorzScrollPos() const override { return scroll_x_; }
  void SetHorzScrollPos(int32_t position) override;
  int32_t GetHorzScrollRange() const override;

  void SetSpriteFontFace(std::u16string_view face) override;
  void RedrawRect(const Rect& rect) override;

  bool IsHitSprite(Point point) const override;
  bool OnMouseMove(uint32_t keys, Point point) override;
  void OnMouseLeave(uint32_t keys, Point point) override;
  bool OnMouseWheel(uint32_t keys, int32_t delta, Point point) override;
  bool OnLButtonDown(uint32_t keys, Point point) override;
  bool OnLButtonDblClk(uint32_t keys, Point point) override;
  bool OnKeyMessage(EWindow* window, const WindowMessage& message) override;
  void OnSetFocus() override { MarkLine(focus_line_, kLineFocused, true); }
  void OnKillFocus() override { MarkLine(focus_line_, kLineFocused, false); }

 protected:
  virtual void DrawLine(OXN_DRAW_CONTEXT& context, const ELine& line, int32_t index,
                        const Rect& band);
  virtual int32_t CompareLines(const ELine& line, const ELine& other, int32_t column) const;

 private:
  // Tells whether that changed the line.
  bool MarkLine(int32_t index, uint32_t flag, bool on);

  // In list_view_input.cpp.
  void MoveFocusLine(int32_t index);
  void SelectByClick(int32_t index, uint32_t keys);

  ListViewStyleParam style_;
  std::vector<std::unique_ptr<ELine>> lines_;  // None is null.
  std::vector<int32_t> column_widths_;
  std::vector<ImageRef> icons_;
  int32_t scroll_x_ = 0;
  int32_t top_line_ = 0;
  int32_t focus_line_ = kNoLine;
  int32_t anchor_line_ = kNoLine;  // Where a range that is selected with Shift begins.
};

}  // namespace pimora
