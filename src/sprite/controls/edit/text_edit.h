// A text input field of one line or many, made of three sprites: a frame, an image that holds the
// visible text, and a caret.
//
// The selection runs from the anchor to the caret, in the positions of text_document.h. Every
// change of the text comes down to DeleteSelection() and InsertTextCore(), which fill an EditRecord
// with what would reverse it. A *view* shows the document of another field, its master: text,
// selection and undo are the master's, while scrolling, focus and caret are its own.
//
// A line is as high as the style's band of text, so a framed field shows one line at a time.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "image/raster/draw_context.h"
#include "sprite/controls/edit/text_document.h"
#include "sprite/controls/styles.h"
#include "sprite/core/leaf_sprites.h"
#include "sprite/core/sprite_interface.h"
#include "sprite/text/font_image.h"

namespace pimora {

// Input flags. The refusals apply only to what is typed.
constexpr uint32_t kEditAcceptsReturn = 0x0001;
constexpr uint32_t kEditAcceptsTab = 0x0002;
constexpr uint32_t kEditAutoIndent = 0x0004;
constexpr uint32_t kEditLineTabIndent = 0x0008;  // Only stored.
constexpr uint32_t kEditReadOnly = 0x0010;
constexpr uint32_t kEditRefusesLetters = 0x1000;
constexpr uint32_t kEditRefusesDigits = 0x2000;
constexpr uint32_t kEditRefusesSingleByte = 0x4000;
constexpr uint32_t kEditRefusesDoubleByte = 0x8000;

// The codes of a kCommand message.
enum EditCommand : int32_t {
  kCommandDelete = 0xE120,
  kCommandCopy = 0xE122,
  kCommandCut = 0xE123,
  kCommandPaste = 0xE125,
  kCommandSelectAll = 0xE12A,
  kCommandUndo = 0xE12B,
  kCommandRedo = 0xE12C,
};

// A word is a run of characters of one class.
enum class CharClass {
  kSpace,
  kBracket,  // Each is a word by itself.
  kPunctuation,
  kAlphanumeric,
  kWidePunctuation,
  kWideAlphanumeric,
  kHiragana,
  kKatakana,
  kOther,
};

// Replacing the range by the text reverses one edit.
struct EditRecord {
  int32_t start = 0;
  int32_t end = 0;
  std::u16string text = {};
};

class ETextEditSprite : public ESpriteInterface {
  ZAM_CLASS(ETextEditSprite, ESpriteInterface);

  enum Notification : int32_t { kTextChanged = 0, kFocusLost = 1 };

  struct Selection {
    int32_t anchor = 0;
    int32_t caret = 0;

    int32_t Start() const { return std::min(anchor, caret); }
    int32_t End() const { return std::max(anchor, caret); }
    friend bool operator==(Selection, Selection) = default;
  };

  // `start` and `end` count from the start of a line.
  struct Word {
    int32_t start = 0;
    int32_t end = 0;
    CharClass char_class = CharClass::kSpace;
  };

  struct Scroll {
    int32_t x = 0;
    int32_t top_line = 0;

    friend bool operator==(Scroll, Scroll) = default;
  };

  ETextEditSprite();
  ~ETextEditSprite() override;

  // Starts empty, with no input flags and no limit.
  ZAMError Create(const EditTextStyleParam& style);
  // Takes over font, colours and caret, and keeps the text.
  void ApplyStyle(const EditTextStyleParam& style);

  void AttachView(ETextEditSprite& view);
  void DetachView(ETextEditSprite& view);

  // Options.

  void SetInputFlags(uint32_t flags);
  void SetCaretEnabled(bool enabled);
  void SetTabWidth(int32_t width, bool relayout = true);
  void SetLeftSpace(int32_t pixels);
  void SetCursorName(std::u16string_view name) { cursor_name_ = name; }
  const std::u16string& GetNoLineStartChars() const { return no_line_start_; }
  void SetNoLineStartChars(std::u16string_view characters) { no_line_start_ = characters; }
  bool IsNoLineStartChar(char16_t character) const;

  // The text.

  // With "\r\n" for each line break, which everywhere else is "\n".
  virtual std::u16string GetText() const;
  // Cannot be undone, and forgets what could.
  virtual void SetText(std::u16string_view text);
  void AppendLine(std::u16string_view text);
  virtual std::u16string GetTextRange(int32_t from, int32_t to) const;
  int32_t GetTextLength() const { return Document().Length(); }

  int32_t GetLineCount() const { return Document().LineCount(); }
  int32_t GetLineOfPosition(int32_t position) const { return Document().LineOfPosition(position); }
  int32_t GetLineStart(int32_t line) const { return Document().LineAt(line).start; }
  int32_t GetLineLength(int32_t line) const {
    return static_cast<int32_t>(GetLineText(line).size());
  }
  std::u16string_view GetLineText(int32_t line) const { return Document().LineText(line); }

  virtual CharClass GetCharClass(char16_t character) const;
  virtual Word GetWordRange(int32_t line, int32_t index) const;
  // The first match of a usage pattern from `from` on, or with a negative direction the last one
  // that starts before it; -1 without one. A match lies within one paragraph.
  int32_t FindUsage(std::u16string_view pattern, int32_t from, int32_t direction,
                    int32_t* end = nullptr) const;

  // The selection.

  virtual Selection GetSelection() const { return Master().selection_; }
  // (0, -1) is everything.
  virtual void SetSelection(int32_t anchor, int32_t caret);
  virtual bool HasSelection() const { return GetSelection().anchor != GetSelection().caret; }
  virtual std::u16string GetSelectedText() const;

  // Editing. Those that take a record leave it to the caller to push it; it may be null.

  virtual void InsertText(std::u16string_view text);
  virtual void InsertTextCore(std::u16string_view text, EditRecord* record);
  virtual void Delete();
  virtual void DeleteSelection(EditRecord* record);

  virtual bool CanCut() const { return HasSelection() && !IsReadOnly(); }
  virtual bool CanPaste() const;
  virtual void Cut();
  virtual void CutTo(EditRecord* record);
  virtual void Copy() { CopyToClipboard(); }
  virtual void CopyToClipboard();
  virtual void Paste();
  virtual void PasteFrom(EditRecord* record);

  void PushUndoRecord(EditRecord record);
  virtual bool CanUndo() const { return !Master().undo_stack_.empty(); }
  virtual bool CanRedo() const { return !Master().redo_stack_.empty(); }
  virtual void Undo();
  virtual void Redo();

  // Geometry.

  int32_t GetLineHeight() const { return line_height_; }
  int32_t GetWidestLine() const { return Master().widest_line_; }
  int32_t GetCaretX(int32_t position) const { return Document().XOfPosition(position); }
  // `x` counts from the left edge of the text area, and the point is in the field's coordinates.
  int32_t PositionFromLineX(int32_t line, int32_t x) const;
  int32_t PositionFromPoint(Point point) const;
  Scroll GetScroll() const { return scroll_; }
  void SetScroll(int32_t x, int32_t top_line);

  // From a line on, or with -1 from the top.
  virtual void Relayout(int32_t from, bool redraw);
  void RelayoutAll() { Relayout(-1, /*redraw=*/true); }
  virtual void Redraw(bool with_views);
  void UpdateWindowNow();

  // As a sprite.

  EWideString GetSpriteText() const override { return EWideString(GetText()); }
  void SetSpriteText(std::u16string_view text) override { SetText(text); }
  void SetSpriteFontFace(std::u16string_view face) override;
  uint32_t SetFlags(uint32_t flags) override;
  // Adds <option>.
  ZAMError SendCommand(const EDescription& description) override;

  bool IsHitSprite(Point point) const override;
  bool OnMouseMove(uint32_t keys, Point point) override;
  bool OnSetCursor(Point point) override;
  bool OnMouseWheel(uint32_t keys, int32_t delta, Point point) override;
  bool OnLButtonDown(uint32_t keys, Point point) override;
  bool OnLButtonUp(uint32_t keys, Point point) override;
  bool OnLButtonDblClk(uint32_t keys, Point point) override;
  bool OnRButtonDown(uint32_t keys, Point point) override;
  bool OnRButtonUp(uint32_t keys, Point point) override;
  bool OnTimer(int32_t timer_id) override;
  bool OnKeyMessage(EWindow* window, const WindowMessage& message) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnCaptureCancelled() override { drag_mode_ = DragMode::kNone; }

 protected:
  // Measured when its character enters the text, and rendered when it is first drawn.
  struct Glyph {
    char16_t character = 0;
    int32_t advance = 0;
    bool rendered = false;
    ImageRef image = {};  // Null when it leaves no ink.
    Point offset = {};
  };

  virtual Glyph CreateGlyph(char16_t character);
  virtual void RenderGlyph(Glyph& glyph);
  virtual void DrawLine(int32_t line);
  // Gives the character's advance.
  virtual int32_t DrawChar(OXN_DRAW_CONTEXT& context, int32_t position, Point cell, bool selected);

  virtual void OnLineLaidOut(int32_t /*line*/) {}
  virtual void OnScroll() {}
  virtual void OnLayoutChanged();

 private:
  enum class DragMode { kNone, kCharacters, kWords };
  static constexpr int32_t kWrapToField = -1;
  static constexpr int32_t kNeverWrap = 0;

  ETextEditSprite& Master() { return master_ != nullptr ? *master_ : *this; }
  const ETextEditSprite& Master() const { return master_ != nullptr ? *master_ : *this; }
  const TextDocument& Document() const { return Master().document_; }
  bool HasInputFlag(uint32_t flag) const { return (input_flags_ & flag) != 0; }
  bool IsReadOnly() const { return HasInputFlag(kEditReadOnly); }
  bool TakesLineBreaks() const { return multiline_ && HasInputFlag(kEditAcceptsReturn); }
  bool IsInTextArea(Point local) const { return text_sprite_.GetRectangle().Contains(local); }

  // In text_edit.cpp.
  ZAMError CreateImages(const EditTextStyleParam& style);
  void Remeasure();
  void ReadOptions(const EDescription& option);
  Glyph& GlyphFor(char16_t character);
  TextDocument::WrapRules CurrentWrapRules();

  // In text_edit_display.cpp.
  void UpdateCaret(Selection selection);
  Scroll ScrollShowingCaret() const;
  void PlaceCaret();
  void ShowCaretIfDue();
  void BlinkCaret();
  void PlaceCompositionArea();
  void DrawSelectionBand(const TextDocument::Line& line, const Rect& band);

  // In text_edit_changes.cpp.
  std::u16string Admit(std::u16string_view text) const;
  void Splice(int32_t position, std::u16string_view text);
  void ClearDocument();
  void Reverse(std::deque<EditRecord>& from, std::deque<EditRecord>& to);

  // In text_edit_keys.cpp.
  bool OnKeyDown(int32_t key, bool shift, bool control);
  bool OnMovementKey(int32_t key, bool shift, bool control);
  bool OnTab(bool shift);
  bool OnCharacter(char16_t character);
  bool OnCommand(int32_t command);
  bool Refuses(char16_t character) const;
  std::u16string WithoutRefused(std::u16string_view text) const;
  void TypeLineBreak();
  void DeleteBeside(int32_t step);
  void IndentLines(bool outwards);
  void MoveCaret(int32_t position, bool extend);
  void MoveUp(int32_t lines, bool scroll, bool extend);
  void MoveDown(int32_t lines, bool scroll, bool extend);
  TextDocument::Line CaretLine() const;
  int32_t PreviousWordStart() const;
  int32_t NextWordStart() const;

  // In text_edit_pointer.cpp.
  Selection WordAt(int32_t position) const;
  void BeginDrag(DragMode mode, Selection selection);
  bool IsDragStepDue() const;
  void CloseMenu();

  // Of a master.
  TextDocument document_;
  std::unordered_map<char16_t, Glyph> glyphs_;
  std::deque<EditRecord> undo_stack_;
  std::deque<EditRecord> redo_stack_;
  int32_t widest_line_ = 0;
  std::vector<ETextEditSprite*> views_;

  ETextEditSprite* master_ = nullptr;
  bool multiline_ = false;
  uint32_t input_flags_ = 0;
  int32_t limit_ = 0;  // Characters, or when negative bytes of code page 932. 0: none.
  int32_t wrap_width_ = kWrapToField;
  int32_t tab_width_ = 0;
  int32_t left_space_ = 0;  // How far the text may be scrolled away from the left edge.
  std::u16string no_line_start_;
  std::u16string cursor_name_;

  EImageSprite frame_sprite_;
  EImageSprite text_sprite_;
  ERectangleSprite caret_sprite_;
  OXN_DRAW_CONTEXT draw_context_;
  ERealFontImage font_image_;
  LogFont font_;
  int32_t line_height_ = 1;
  Pixel text_color_ = 0;
  Pixel selection_color_ = 0;
  Size caret_size_;
  int32_t caret_interval_ = 0;

  Selection selection_;  // A view's follows the master's.
  Scroll scroll_;
  bool focused_ = false;
  bool caret_enabled_ = true;
  bool composing_ = false;
  uint32_t blink_start_ = 0;
  DragMode drag_mode_ = DragMode::kNone;
  std::optional<uint32_t> last_drag_scroll_;  // The tick at which dragging scrolled the text.
};

// The bytes that a character takes in code page 932. One that it lacks counts as two.
int32_t CountCodePageBytes(char16_t character);

}  // namespace pimora
