// How an edit field answers keys, typed characters, the input method and menu commands.
#include "engine/window/window.h"
#include "sprite/controls/edit/text_edit.h"

namespace pimora {
namespace {

// A page is this many lines, however tall the field is.
constexpr int32_t kPageLines = 8;

std::optional<EditCommand> CommandOfShortcut(int32_t key) {
  switch (key) {
    case 'A':
      return kCommandSelectAll;
    case 'C':
      return kCommandCopy;
    case 'V':
      return kCommandPaste;
    case 'X':
      return kCommandCut;
    case 'Y':
      return kCommandRedo;
    case 'Z':
      return kCommandUndo;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Returns whether the message has been dealt with. Typed characters, shortcuts and menu choices
// end in the same few calls, and each of these ways checks for a read-only field itself.
bool ETextEditSprite::OnKeyMessage(EWindow* /*window*/, const WindowMessage& message) {
  const int32_t modifiers = EWindow::GetKeyModifiers();
  switch (message.type) {
    case MessageType::kKeyDown:
      return OnKeyDown(message.code, (modifiers & platform::kModifierShift) != 0,
                       (modifiers & platform::kModifierControl) != 0);
    case MessageType::kChar:
      return OnCharacter(static_cast<char16_t>(message.code));
    case MessageType::kCommand:
      return OnCommand(message.code);
    case MessageType::kImeStartComposition:
    case MessageType::kImeEndComposition:
      // The input method draws what is being composed, and its own caret.
      composing_ = message.type == MessageType::kImeStartComposition && !IsReadOnly();
      // The area may have gone stale since the last caret move, for instance if the window's
      // contents have shifted.
      if (composing_) PlaceCompositionArea();
      ShowCaretIfDue();
      return false;
    case MessageType::kImeComposition:
      // Characters typed through the input method arrive here and nowhere else, so they meet the
      // same refusals as those that arrive one by one.
      if (!IsReadOnly()) InsertText(WithoutRefused(message.text));
      return !IsReadOnly();
    default:
      return false;
  }
}

bool ETextEditSprite::OnCommand(int32_t command) {
  // A read-only field still allows what leaves the text alone.
  if (IsReadOnly() && command != kCommandCopy && command != kCommandSelectAll) return false;
  switch (command) {
    case kCommandDelete:
      Delete();
      return true;
    case kCommandCopy:
      Copy();
      return true;
    case kCommandCut:
      Cut();
      return true;
    case kCommandPaste:
      Paste();
      return true;
    case kCommandSelectAll:
      SetSelection(0, -1);
      return true;
    case kCommandUndo:
      Undo();
      return true;
    case kCommandRedo:
      Redo();
      return true;
    default:
      return false;
  }
}

// Keys

bool ETextEditSprite::OnKeyDown(int32_t key, bool shift, bool control) {
  if (control) {
    // A shortcut's answer is final, even when OnCommand turns it down.
    if (const std::optional<EditCommand> command = CommandOfShortcut(key))
      return OnCommand(*command);
    // In a read-only field the other control combinations go unhandled, word and scroll movements
    // among them. Without control the movement keys still work there.
    if (IsReadOnly()) return false;
  }
  switch (key) {
    case platform::kKeyBackspace:
      DeleteBeside(-1);
      return true;
    case platform::kKeyDelete:
      DeleteBeside(1);
      return true;
    case platform::kKeyTab:
      return OnTab(shift);
    default:
      return OnMovementKey(key, shift, control);
  }
}

// A movement key counts as handled even where the caret cannot go any further, as with Left at
// position 0.
bool ETextEditSprite::OnMovementKey(int32_t key, bool shift, bool control) {
  const int32_t caret = GetSelection().caret;
  switch (key) {
    case platform::kKeyUp:
      MoveUp(1, /*scroll=*/control, shift);
      return true;
    case platform::kKeyPageUp:
      MoveUp(kPageLines, /*scroll=*/true, shift);
      return true;
    case platform::kKeyDown:
      MoveDown(1, /*scroll=*/control, shift);
      return true;
    case platform::kKeyPageDown:
      MoveDown(kPageLines, /*scroll=*/true, shift);
      return true;
    case platform::kKeyHome:
      MoveCaret(CaretLine().start, shift);
      return true;
    case platform::kKeyEnd:
      MoveCaret(CaretLine().end, shift);
      return true;
    case platform::kKeyLeft:
      if (caret > 0) MoveCaret(control ? PreviousWordStart() : caret - 1, shift);
      return true;
    case platform::kKeyRight:
      if (caret < GetTextLength()) MoveCaret(control ? NextWordStart() : caret + 1, shift);
      return true;
    default:
      return false;
  }
}

TextDocument::Line ETextEditSprite::CaretLine() const {
  return Document().LineAt(GetLineOfPosition(GetSelection().caret));
}

// Extending keeps the anchor and moves only the caret; otherwise both go to the new position and
// the selection is gone.
void ETextEditSprite::MoveCaret(int32_t position, bool extend) {
  SetSelection(extend ? GetSelection().anchor : position, position);
}

void ETextEditSprite::MoveUp(int32_t lines, bool scroll, bool extend) {
  if (!multiline_) return MoveCaret(0, extend);
  if (scroll && scroll_.top_line >= lines) SetScroll(scroll_.x, scroll_.top_line - lines);

  const int32_t from = GetSelection().Start();
  const int32_t line = GetLineOfPosition(from) - lines;
  if (line < 0) return SetSelection(0, 0);
  // The column is kept as a horizontal distance and not as a character count, so the caret goes
  // straight up even where widths differ.
  MoveCaret(Document().PositionAt(line, GetCaretX(from)), extend);
}

void ETextEditSprite::MoveDown(int32_t lines, bool scroll, bool extend) {
  // Scrolls only while some line is left to be the top one.
  if (scroll && scroll_.top_line + lines < GetLineCount()) {
    SetScroll(scroll_.x, scroll_.top_line + lines);
  }

  // Downwards counts from the end of the selection, as upwards does from its start.
  const int32_t from = GetSelection().End();
  const int32_t line = GetLineOfPosition(from) + lines;
  if (line >= GetLineCount()) return MoveCaret(CaretLine().end, extend);
  MoveCaret(Document().PositionAt(line, GetCaretX(from)), extend);
}

int32_t ETextEditSprite::PreviousWordStart() const {
  const int32_t caret = GetSelection().caret;
  const int32_t line = GetLineOfPosition(caret);
  const int32_t line_start = GetLineStart(line);
  // From the start of a line one step back leads to the line above. The caller has made sure that
  // the caret is not at 0.
  if (caret == line_start) return caret - 1;

  // Works in offsets within the line and passes over spaces to the word before them. In "ab  cd"
  // the caret at 4 first gets the spaces, 2 to 4, and then "ab", so it lands on 0.
  Word word = {.start = caret - line_start};
  while (word.start > 0 && word.char_class == CharClass::kSpace) {
    word = GetWordRange(line, word.start - 1);
  }
  return line_start + word.start;
}

int32_t ETextEditSprite::NextWordStart() const {
  const int32_t caret = GetSelection().caret;
  const int32_t line = GetLineOfPosition(caret);
  const Word word = GetWordRange(line, caret - GetLineStart(line));
  // What follows the caret's word is skipped if it is space. In "ab  cd" the caret at 1 has the
  // word 0 to 2, then the spaces 2 to 4, and lands on 4.
  const Word next = GetWordRange(line, word.end);
  return GetLineStart(line) + (next.char_class == CharClass::kSpace ? next.end : word.end);
}

// With no selection it selects the neighbouring character, before the caret for -1 and after it
// for 1, and deletes that, so the undo record is made as for any deletion.
void ETextEditSprite::DeleteBeside(int32_t step) {
  if (IsReadOnly()) return;
  const int32_t caret = GetSelection().caret;
  // Without the lower bound, Backspace at position 0 would pass (0, -1), which selects the whole
  // text, and Delete would remove it all. At the other end SetSelection clamps the caret, and
  // deleting the empty selection does nothing.
  if (!HasSelection()) SetSelection(caret, std::max(caret + step, 0));
  Delete();
}

bool ETextEditSprite::OnTab(bool shift) {
  // Tab goes unhandled unless the field asks for it. One that does takes the key even when it is
  // read-only.
  if (!HasInputFlag(kEditAcceptsTab)) return false;
  if (IsReadOnly()) return true;

  const Selection selection = GetSelection();
  // Within one line the tab replaces the selection; across several it moves the lines instead.
  if (GetLineOfPosition(selection.anchor) == GetLineOfPosition(selection.caret)) {
    InsertText(u"\t");
  } else {
    IndentLines(/*outwards=*/shift);
  }
  return true;
}

// Builds the changed lines as one block and puts it in with a single InsertText, so one undo takes
// the whole step back.
void ETextEditSprite::IndentLines(bool outwards) {
  const int32_t first = GetLineOfPosition(GetSelection().Start());
  // The last selected character decides, so a selection that ends at the very start of a line
  // leaves that line out.
  const int32_t last = GetLineOfPosition(GetSelection().End() - 1);

  std::u16string block;
  for (int32_t line = first; line <= last; ++line) {
    std::u16string_view text = GetLineText(line);
    // A line that only continues a wrapped one is copied as it is; a tab there would land in the
    // middle of the text.
    if (Document().StartsHardLine(line)) {
      if (!outwards) block += u'\t';
      if (outwards && (text.starts_with(u' ') || text.starts_with(u'\t'))) text.remove_prefix(1);
    }
    block += text;
  }

  const int32_t start = GetLineStart(first);
  SetSelection(start, Document().LineAt(last).end);
  InsertText(block);
  // InsertText leaves the caret behind the block. Selecting the block again lets the next Tab act
  // on the same lines.
  SetSelection(start, GetSelection().caret);
}

// Characters

bool ETextEditSprite::OnCharacter(char16_t character) {
  if (IsReadOnly()) return false;
  if (character == u'\r' || character == u'\n') {
    TypeLineBreak();
  } else if (character >= u' ' && !Refuses(character)) {
    InsertText({&character, 1});
  }
  return true;
}

// A double-byte character answers to one flag only. The rest, half-width katakana included, are
// all refused by kEditRefusesSingleByte, while the other two flags pick out ASCII letters and
// digits.
bool ETextEditSprite::Refuses(char16_t character) const {
  if (CountCodePageBytes(character) > 1) return HasInputFlag(kEditRefusesDoubleByte);
  const bool is_letter =
      (character >= u'A' && character <= u'Z') || (character >= u'a' && character <= u'z');
  const bool is_digit = character >= u'0' && character <= u'9';
  return HasInputFlag(kEditRefusesSingleByte) || (is_letter && HasInputFlag(kEditRefusesLetters)) ||
         (is_digit && HasInputFlag(kEditRefusesDigits));
}

// Control characters are left to the field's own filter, as typed ones are.
std::u16string ETextEditSprite::WithoutRefused(std::u16string_view text) const {
  std::u16string kept;
  for (const char16_t character : text) {
    if (character < u' ' || !Refuses(character)) kept += character;
  }
  return kept;
}

void ETextEditSprite::TypeLineBreak() {
  // The start and not the caret, since the line break replaces the selection.
  const int32_t position = GetSelection().Start();
  InsertText(u"\n");
  // An unmoved caret means that the field did not admit the line break, so there is no new line to
  // indent.
  if (!HasInputFlag(kEditAutoIndent) || GetSelection().caret == position) return;

  const std::u16string_view above = GetLineText(GetLineOfPosition(position));
  // Stops at the first visible character or at the line break, so a line of nothing but blanks
  // passes on its blanks and not its break.
  const auto text =
      std::ranges::find_if(above, [](char16_t unit) { return unit > u' ' || unit == u'\n'; });
  // Below "  foo" this adds two spaces. The insertion begins where the line break ended, so
  // PushUndoRecord joins the two and one undo removes both, provided that the break replaced no
  // selection.
  if (text != above.begin()) InsertText({above.begin(), text});
}

}  // namespace pimora
