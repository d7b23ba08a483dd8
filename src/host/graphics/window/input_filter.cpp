#include "host/graphics/window/input_filter.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/io/memory_file.h"
#include "base/io/stream_buffer.h"
#include "base/xml/description.h"
#include "engine/window/window.h"
#include "host/graphics/script_files.h"
#include "host/graphics/window/window.h"
#include "script/object/messages.h"
#include "sprite/window/window_sprite.h"

namespace pimora {

RTMInputFilter::~RTMInputFilter() { Close(); }

// Opening

void RTMInputFilter::Open(RTMWindow& window, OpenMode mode) {
  if (mode != mode_) Detach();
  mode_ = mode;
  script_window_.SetTarget(&window);
  AttachTo(window);
}

void RTMInputFilter::AttachTo(RTMWindow& window) {
  const ScopedTreeLock lock;
  pending_.reset();
  const auto root = window.GetWindowSprite();
  if (!root) {
    CloseFilter();
    pending_ = {this, [](RTMInputFilter*) {}};
    window.SetPendingInputFilter(pending_);
  } else if (mode_ == OpenMode::kThroughSprite) {
    OpenSpriteFilter(root.get());
  } else if (mode_ == OpenMode::kOnWindow) {
    root->SetInputFilter(nullptr);
    OpenFilter(root->GetWindow());
  }
}

void RTMInputFilter::Detach() {
  const ScopedTreeLock lock;
  pending_.reset();
  CloseFilter();
}

void RTMInputFilter::Close() {
  Detach();
  mode_ = OpenMode::kClosed;
  script_window_.SetTarget(nullptr);
}

void RTMInputFilter::DetachReferrers(RTMValueContext& context) {
  Detach();
  script_window_.DetachReferrers(context);
  RTMObject::DetachReferrers(context);
}

// The cursor. The tree lock keeps the display from being closed meanwhile.

Point RTMInputFilter::GetCursorPos() const {
  const Point position = EWindow::GetCursorPos();
  const ScopedTreeLock lock;
  if (const auto* root = CastToEWindowSpriteInterface(GetWindowSprite())) {
    return root->ScreenToImage(position);
  }
  return GetWindow() ? GetWindow()->ScreenToClient(position) : position;
}

void RTMInputFilter::MoveCursorPos(Point position) const {
  const ScopedTreeLock lock;
  if (const auto* root = CastToEWindowSpriteInterface(GetWindowSprite())) {
    position = root->ImageToScreen(position);
  } else if (GetWindow()) {
    position = GetWindow()->ClientToScreen(position);
  }
  EWindow::SetCursorPos(position);
}

// Settings

ZAMError RTMInputFilter::LoadInputFilter(std::u16string_view name, RTMValueContext* context) {
  const std::unique_ptr<ZAMFileObject> file = OpenFileStream(name, context);
  EStreamBuffer text;
  if (!file || text.ReadFromFile(*file).Failed()) return zamErrGeneral;
  return ParseSettings(text);
}

// What comes before a syntax error still counts.
ZAMError RTMInputFilter::ParseSettings(EStreamBuffer& text) {
  EDescription document;
  document.ReadDescription(text, XMLMode::kEntities).Ignore();
  return LoadFilter(document);
}

ZAMError RTMInputFilter::CopySettingsFrom(const RTMInputFilter& source) {
  EDescription document;
  source.SaveFilter(document);
  return LoadFilter(document);
}

// Operators

ValuePtr RTMInputFilter::Duplicate() {
  auto copy = std::make_unique<RTMInputFilter>();
  copy->CopySettingsFrom(*this).Ignore();
  return copy;
}

ZAMError RTMInputFilter::Move(RTMValueContext& context, ValuePtr& source) {
  const auto* const other = CastTo<RTMInputFilter>(FinalValue(source.get()));
  if (!other) return u"InputFilter へ代入するオブジェクトが存在しません。";
  RETURN_IF_ERROR(CopySettingsFrom(*other));
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMInputFilter::UnaryOperate(RTMValueContext&, UnaryOperator) {
  return u"InputFilter への単項演算子は定義されていません。";
}

ZAMError RTMInputFilter::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return u"InputFilter への二項演算子は定義されていません。";
}

ZAMError RTMInputFilter::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"InputFilter への比較演算子は定義されていません。";
}

// Persistence: the reference to the window, i32 open mode, the settings as counted CP932 XML, and
// i32 queue limit.

void RTMInputFilter::PrepareSave() { PrepareMember(&script_window_, kWindowMember); }

RTMObject* RTMInputFilter::GetSavedMember(int32_t index) {
  return index == kWindowMember ? &script_window_ : nullptr;
}

ZAMError RTMInputFilter::Save(ZAMFileObject& file, RTMValueContext& context) {
  EDescription document;
  SaveFilter(document);
  EMemoryFile text;
  RETURN_IF_ERROR(
      document.FindOrCreateElement(u"filter")->WriteDescription(text, 0, XMLMode::kEntities));

  RETURN_IF_ERROR(script_window_.Save(file, context));
  BinaryWriter out(file);
  out.WriteI32(static_cast<int32_t>(mode_));
  out.WriteU32(text.GetLength());
  out.WriteBytes(text.GetBytes());
  out.WriteI32(GetQueueLimit());
  FlushInputQueue(GetQueueLimit());
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMInputFilter::Load(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(script_window_.Load(file, context));
  BinaryReader in(file);
  const auto mode = static_cast<OpenMode>(in.ReadI32());
  const std::string settings = in.ReadCountedText();
  const int32_t queue_limit = in.ReadI32();
  RETURN_IF_ERROR(in.Result());

  EStreamBuffer text(settings.data(), settings.size());
  RETURN_IF_ERROR(ParseSettings(text));
  mode_ = mode;
  FlushInputQueue(queue_limit);
  return zamErrSuccess;
}

// The window may be restored before this filter or after it.
ZAMError RTMInputFilter::CommitAllReference(RTMValueContext& context) {
  RETURN_IF_ERROR(script_window_.CommitAllReference(context));
  if (auto* window = CastTo<RTMWindow>(script_window_.Referent())) AttachTo(*window);
  return zamErrSuccess;
}

ZAMError RTMInputFilter::DumpObject(EStreamBuffer&, int, RTMValueContext&) { return zamErrSuccess; }

}  // namespace pimora
