// Everything that changes an edit field's text: inserting, deleting, the clipboard and undo.
#include "platform/desktop/desktop.h"
#include "platform/text/cp932.h"
#include "sprite/controls/edit/text_edit.h"

namespace pimora {
namespace {

// One more is kept: the stack is trimmed before a push.
constexpr size_t kUndoDepth = 256;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
// A record holds the range that an edit put in and the text that it took out, so this one took
// nothing out.
bool IsPureInsertion(const EditRecord& record) {
  return record.start < record.end && record.text.empty();
}

}  // namespace

// Half-width katakana lie above U+007F and still cost one byte. A '?' from the encoder cannot be
// the real one, which the first test has already answered, so it costs two.
int32_t CountCodePageBytes(char16_t character) {
  if (character <= u'\x7F') return 1;
  char bytes[2];
  return platform::EncodeCp932({&character, 1}, bytes) == 1 && bytes[0] != '?' ? 1 : 2;
}

// The characters that the field accepts, as far as the limit has room for them.
std::u16string ETextEditSprite::Admit(std::u16string_view text) const {
  // A negative limit counts code page bytes, a positive one UTF-16 units, and zero stands for no
  // limit of the field's own.
  const auto cost = [this](char16_t unit) { return limit_ < 0 ? CountCodePageBytes(unit) : 1; };
  int64_t room = limit_ != 0 ? std::abs(int64_t{limit_}) : INT32_MAX;
  for (const char16_t character : document_.Text()) room -= cost(character);

  std::u16string admitted;
  for (const char16_t character : text) {
    const bool accepted =
        character == u'\n' ? TakesLineBreaks() : character >= u' ' || character == u'\t';
    if (!accepted) continue;
    // With a limit of -5 and one kanji in the document, room starts at 3. The first pasted kanji
    // leaves 1, the second would leave -1, and the loop stops there without trying narrower
    // characters further on.
    room -= cost(character);
    if (room < 0) {
      // The limit fell between the halves of a surrogate pair, so the first half goes too.
      if (!admitted.empty() && IsHighSurrogate(admitted.back())) admitted.pop_back();
      break;
    }
    admitted += character;
  }
  return admitted;
}

// The document wants one advance for each UTF-16 unit. Nothing is laid out here; callers follow
// with Relayout or RelayoutAll.
void ETextEditSprite::Splice(int32_t position, std::u16string_view text) {
  std::vector<int32_t> advances;
  advances.reserve(text.size());
  for (const char16_t character : text) advances.push_back(GlyphFor(character).advance);
  document_.Insert(position, text, advances);
}

void ETextEditSprite::ClearDocument() {
  document_ = {};
  glyphs_.clear();
  // Records hold positions in the old text and would cut the new one in the wrong places.
  undo_stack_.clear();
  redo_stack_.clear();
  selection_ = {};
  scroll_ = {};
  for (ETextEditSprite* view : views_) view->ClearDocument();
}

void ETextEditSprite::SetText(std::u16string_view text) {
  if (master_ != nullptr) return master_->SetText(text);
  const std::u16string copy(text);  // It may be a part of the document.
  ClearDocument();
  // A single line takes the ordinary insertion path without a record: the caret ends behind the
  // text and kTextChanged is sent. With line breaks the caret goes to the start instead.
  if (!TakesLineBreaks()) return InsertTextCore(copy, nullptr);

  Splice(0, Admit(copy));
  RelayoutAll();
  SetSelection(0, 0);
  OnLayoutChanged();
}

// Adds no line break of its own and leaves no undo record. The earlier records stay valid, as
// nothing before the end moves.
void ETextEditSprite::AppendLine(std::u16string_view text) {
  if (master_ != nullptr) return master_->AppendLine(text);
  Splice(GetTextLength(), Admit(text));
  Relayout(GetLineCount() - 1, /*redraw=*/true);
}

// Inserting and deleting

void ETextEditSprite::InsertText(std::u16string_view text) {
  EditRecord record;
  InsertTextCore(text, &record);
  PushUndoRecord(std::move(record));
}

// Replacing "bc" in "abcd" with "xyz" gives the record {1, 4, "bc"}: DeleteSelection fills in the
// start and the old text, and the end follows once the admitted length is known.
void ETextEditSprite::InsertTextCore(std::u16string_view text, EditRecord* record) {
  if (master_ != nullptr) return master_->InsertTextCore(text, record);
  // The text may be a view into the document, which the deletion is about to change.
  const std::u16string copy(text);
  DeleteSelection(record);

  const int32_t position = selection_.caret;
  const int32_t line = GetLineOfPosition(position);
  // Admitted after the deletion, so that the replaced text has already given up its room.
  const std::u16string admitted = Admit(copy);
  Splice(position, admitted);
  Relayout(line, /*redraw=*/true);

  const int32_t end = position + static_cast<int32_t>(admitted.size());
  SetSelection(end, end);
  if (record != nullptr) record->end = end;
  NotifyCommand(this, kTextChanged, 0).Ignore();
}

void ETextEditSprite::Delete() {
  EditRecord record;
  DeleteSelection(&record);
  PushUndoRecord(std::move(record));
}

void ETextEditSprite::DeleteSelection(EditRecord* record) {
  if (master_ != nullptr) return master_->DeleteSelection(record);
  const int32_t start = selection_.Start();
  // Filled in even without a selection, since an insertion needs the start.
  if (record != nullptr) *record = {start, start, GetSelectedText()};
  if (!HasSelection()) return;

  const int32_t line = GetLineOfPosition(start);
  document_.Erase(start, selection_.End());
  // Set at once, so that the layout does not meet a selection reaching past the shortened text.
  // SetSelection then tells the views.
  selection_ = {start, start};
  Relayout(line, /*redraw=*/true);
  SetSelection(start, start);
  NotifyCommand(this, kTextChanged, 0).Ignore();
}

// The clipboard

bool ETextEditSprite::CanPaste() const { return !IsReadOnly() && platform::HasClipboardText(); }

void ETextEditSprite::CopyToClipboard() { platform::SetClipboardText(GetSelectedText()); }

void ETextEditSprite::Cut() {
  EditRecord record;
  CutTo(&record);
  PushUndoRecord(std::move(record));
}

void ETextEditSprite::CutTo(EditRecord* record) {
  CopyToClipboard();
  DeleteSelection(record);
}

void ETextEditSprite::Paste() {
  EditRecord record;
  PasteFrom(&record);
  PushUndoRecord(std::move(record));
}

void ETextEditSprite::PasteFrom(EditRecord* record) {
  const std::u16string text = platform::GetClipboardText();
  // An empty clipboard must not reach InsertTextCore, which would delete the selection.
  if (!text.empty()) InsertTextCore(text, record);
}

// Undo

void ETextEditSprite::PushUndoRecord(EditRecord record) {
  if (master_ != nullptr) return master_->PushUndoRecord(std::move(record));
  // An edit without effect must not cost the user the redo stack.
  if (record.start == record.end && record.text.empty()) return;
  redo_stack_.clear();

  // What is typed in one go is undone in one go.
  if (CanUndo() && IsPureInsertion(undo_stack_.back()) && IsPureInsertion(record) &&
      undo_stack_.back().end == record.start) {
    // Typing "a" and then "b" at 0 gives {0, 1} and {1, 2}, which become {0, 2}.
    undo_stack_.back().end = record.end;
    return;
  }
  while (undo_stack_.size() > kUndoDepth) undo_stack_.pop_front();
  undo_stack_.push_back(std::move(record));
}

// Selects what the edit put in and replaces it with what it took out; the record of that
// replacement is the way back. It calls InsertTextCore and not InsertText, because PushUndoRecord
// would clear the redo stack. Undoing {1, 4, "bc"} from "axyzd" restores "abcd" and yields {1, 3,
// "xyz"}.
void ETextEditSprite::Reverse(std::deque<EditRecord>& from, std::deque<EditRecord>& to) {
  if (from.empty()) return;
  const EditRecord record = std::move(from.back());
  from.pop_back();

  EditRecord opposite;
  SetSelection(record.start, record.end);
  InsertTextCore(record.text, &opposite);
  to.push_back(std::move(opposite));
}

// The stacks are the master's, as PushUndoRecord sends every record there.
void ETextEditSprite::Undo() { Reverse(Master().undo_stack_, Master().redo_stack_); }

void ETextEditSprite::Redo() { Reverse(Master().redo_stack_, Master().undo_stack_); }

}  // namespace pimora
