#include "host/graphics/window/window.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "engine/window/game_window.h"
#include "engine/window/stereo/stereo_view.h"
#include "host/graphics/script_files.h"
#include "host/graphics/window/input_filter.h"
#include "host/graphics/window/script_window_sprite.h"
#include "host/graphics/window/window_pictures.h"
#include "image/engine_thread.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/vm/context.h"
#include "script/vm/environment/environment.h"
#include "script/vm/image/execution_image.h"

namespace pimora {
namespace {

constexpr int32_t kSurfaceDepth = 32;

// Some settings take effect only on the way into a full screen.
void WhileWindowed(EGameWindow& window, const std::function<void()>& change) {
  const int32_t level = window.GetCooperationLevel();
  const bool full_screen = (level & kCooperationFullScreen) != 0;
  if (full_screen) window.ChangeCooperationLevel(kLevelWindow).Ignore();
  change();
  if (full_screen) window.ChangeCooperationLevel(level).Ignore();
}

}  // namespace

// Opens the game window, serves it until told to quit, and closes it.
class RTMWindow::EThread final : public EOXNThread {
 public:
  EThread(RTMWindow& window, const Mode& mode) : window_(window), mode_(mode) {}

  ~EThread() override {
    PostQuit();
    const ScopedTreeUnlock unlock;
    WaitForExit().Ignore();
  }

  // Returns once the window is open, or has failed to open.
  ZAMError Start() {
    const ScopedTreeUnlock unlock;
    RETURN_IF_ERROR(BeginThread());
    ready_.Wait();
    return SuccessIf(opened_);
  }

 protected:
  uint32_t Run() override {
    const std::shared_ptr<EGameWindow> game_window = window_.GetGameWindow();
    opened_ = Open(*game_window).Succeeded();
    ready_.Set();
    if (!opened_) return 1;
    EOXNThread::Run();
    game_window->Close().Ignore();
    return 0;
  }

 private:
  ZAMError Open(EGameWindow& game_window) {
    const Point position = window_.initial_position_;
    const bool placed = position.x != kDefaultPosition && position.y != kDefaultPosition;
    RETURN_IF_ERROR(game_window.Create(EWideString(window_.Caption()), window_.level_, mode_.size,
                                       mode_.depth, mode_.frequency,
                                       placed ? std::optional(position) : std::nullopt));
    if (const auto icon = LoadMainIcon(window_.environment_)) game_window.SetIcon(*icon);
    window_.UpdateViewRect();
    return zamErrSuccess;
  }

  RTMWindow& window_;
  const Mode mode_;
  bool opened_ = false;
  platform::Event ready_;
};

RTMWindow::RTMWindow() { SetFlags(GetFlags() | kSpriteTabStop); }

RTMWindow::~RTMWindow() {
  CloseDisplay();
  LeaveTree();
}

RTMWindow* RTMWindow::FindMainWindow(RTMContext& context) {
  RTMExecutionImage* const image = context.GetImage();
  RTMObject* const screen = image ? FinalValue(image->FindGlobal(u"screen")) : nullptr;
  return screen ? CastTo<RTMWindow>(screen->CastByTypeName(kTypeName)) : nullptr;
}

// Creating and closing

ZAMError RTMWindow::CreateDisplay(std::string_view caption, int32_t level, const Mode& mode) {
  SetThreadSafeMode(true);
  const std::unique_lock turn = WaitForDisplayTurn();
  EndDisplay();
  SetCaption(EString(caption));
  level_ = level;

  auto game_window = std::make_shared<EGameWindow>();
  const RTMEnvironment* const environment = environment_;
  const bool may_change_mode = !environment || environment->Display().allows_mode_change;
  game_window->SetChangeDisplayMode(pending_change_mode_.value_or(may_change_mode));
  pending_change_mode_.reset();
  RETURN_IF_ERROR(CreateSurface(kImageRgb, mode, std::move(game_window)));

  thread_ = std::make_unique<EThread>(*this, mode);
  return thread_->Start();
}

ZAMError RTMWindow::CreateOffscreenDisplay(uint32_t image_format, Size size, int32_t depth) {
  const std::unique_lock turn = WaitForDisplayTurn();
  EndDisplay();
  return CreateSurface(image_format, {.size = size, .depth = depth}, nullptr);
}

// Gives this sprite its image, and puts it below a new window sprite.
ZAMError RTMWindow::CreateSurface(uint32_t image_format, const Mode& mode,
                                  std::shared_ptr<EGameWindow> game_window) {
  const ScopedTreeLock tree_lock;
  PIXImageBuffer* const surface = CreateImage(image_format, mode.size.width, mode.size.height,
                                              kSurfaceDepth, kCreateDeviceImage);
  if (!surface) return zamErrGeneral;
  FlipImageBuffer(*surface);

  const auto window_sprite = std::make_shared<ScriptWindowSprite>(*this, environment_);
  window_sprite->AttachDisplaySprite(this);
  window_sprite->SetStereoView(stereo_view_.get());
  if (stereo_view_) stereo_view_->SetViewSize(mode.size).Ignore();
  if (game_window) {
    game_window->SetStereoView(stereo_view_.get());
    game_window->SetWindowInterface(window_sprite.get());
  }

  std::unique_lock lock(mutex_);
  mode_ = mode;
  game_window_ = std::move(game_window);
  window_sprite_ = window_sprite;
  const std::shared_ptr<RTMInputFilter> filter = std::exchange(pending_filter_, {}).lock();
  lock.unlock();
  if (filter) filter->AttachTo(*this);
  return zamErrSuccess;
}

void RTMWindow::CloseDisplay() {
  const std::unique_lock turn = WaitForDisplayTurn();
  EndDisplay();
  SetPendingInputFilter({});
}

// The thread whose turn it is may be waiting for its window's thread, which draws and so wants the
// tree lock; the wait for a turn must not keep it. The caller's levels of this window go first, as
// the display they were taken on may be replaced meanwhile, and would then come back unreleasable.
std::unique_lock<std::mutex> RTMWindow::WaitForDisplayTurn() {
  while (UnlockWindow().Succeeded()) continue;
  const ScopedTreeUnlock unlock;
  return std::unique_lock(display_mutex_);
}

void RTMWindow::EndDisplay() {
  while (UnlockWindow().Succeeded()) continue;
  thread_.reset();

  const ScopedTreeLock tree_lock;
  std::unique_lock lock(mutex_);
  const std::shared_ptr<EGameWindow> game_window = std::move(game_window_);
  const std::shared_ptr<EWindowSpriteInterface> window_sprite = std::move(window_sprite_);
  mode_ = {};
  lock.unlock();

  // Another thread may still hold these two, so they are cut off from everything that may go.
  if (window_sprite) {
    window_sprite->SetInputFilter(nullptr);
    window_sprite->SetStereoView(nullptr);
    window_sprite->DetachDisplaySprite(this);
  }
  if (game_window) {
    game_window->SetInputFilter(nullptr);
    game_window->SetStereoView(nullptr);
    game_window->SetWindowInterface(nullptr);
  }
  shows_cursor_ = false;
  EAnimationSprite::DeleteImage();
}

std::shared_ptr<EGameWindow> RTMWindow::GetGameWindow() const {
  const std::scoped_lock lock(mutex_);
  return game_window_;
}

std::shared_ptr<EWindowSpriteInterface> RTMWindow::GetWindowSprite() const {
  const std::scoped_lock lock(mutex_);
  return window_sprite_;
}

Size RTMWindow::GetDisplaySize() const {
  const std::scoped_lock lock(mutex_);
  return mode_.size;
}

void RTMWindow::SetPendingInputFilter(std::weak_ptr<RTMInputFilter> filter) {
  const std::scoped_lock lock(mutex_);
  pending_filter_ = std::move(filter);
}

// Changing the game window

ZAMError RTMWindow::CallOnWindowThread(std::function<void()> call, bool post) {
  const auto window_sprite = GetWindowSprite();
  return window_sprite ? window_sprite->CallOnWindowThread(std::move(call), post) : zamErrGeneral;
}

ZAMError RTMWindow::ChangeGameWindow(const std::function<ZAMError(EGameWindow&)>& change) {
  const std::shared_ptr<EGameWindow> game_window = GetGameWindow();
  if (!game_window) return zamErrGeneral;
  ZAMError result = zamErrGeneral;
  const auto apply = [&] {
    result = change(*game_window);
    UpdateViewRect();
  };
  RETURN_IF_ERROR(CallOnWindowThread(apply, /*post=*/false));
  return result;
}

ZAMError RTMWindow::ChangeDisplaySize(const Mode& mode) {
  return ChangeGameWindow([&](EGameWindow& window) {
    if (const ScopedTreeLock lock; stereo_view_) stereo_view_->SetViewSize(mode.size).Ignore();
    return window.ChangeDisplaySize(mode.size, mode.depth, mode.frequency);
  });
}

ZAMError RTMWindow::ChangeCooperationLevel(int32_t level) {
  return ChangeGameWindow([&](EGameWindow& window) {
    if (window.GetCooperationLevel() == level) return zamErrGeneral;
    RETURN_IF_ERROR(window.ChangeCooperationLevel(level));
    level_ = level;
    return zamErrSuccess;
  });
}

ZAMError RTMWindow::SetOptionalFuncFlag(uint32_t flags) {
  return ChangeGameWindow([flags](EGameWindow& window) { return window.SetOptionFlags(flags); });
}

void RTMWindow::SetChangeDisplayModeFlag(bool change) {
  const ZAMError result = ChangeGameWindow([change](EGameWindow& window) {
    if (window.GetChangeDisplayMode() != change) {
      WhileWindowed(window, [&] { window.SetChangeDisplayMode(change); });
    }
    return zamErrSuccess;
  });
  if (result.Failed()) pending_change_mode_ = change;
}

void RTMWindow::SetStereoView(std::unique_ptr<I3DImageView> view) {
  if (const ScopedTreeLock lock; !view && !stereo_view_) return;
  const ZAMError result = ChangeGameWindow([&](EGameWindow& window) {
    WhileWindowed(window, [&] { ReplaceStereoView(std::move(view)); });
    return zamErrSuccess;
  });
  if (result.Failed()) ReplaceStereoView(std::move(view));
}

void RTMWindow::ReplaceStereoView(std::unique_ptr<I3DImageView> view) {
  const ScopedTreeLock lock;
  if (const auto game_window = GetGameWindow()) game_window->SetStereoView(view.get());
  if (const auto window_sprite = GetWindowSprite()) {
    window_sprite->SetStereoView(view.get());
    if (view) view->SetViewSize({window_sprite->GetWidth(), window_sprite->GetHeight()}).Ignore();
    window_sprite->InvalidateRect(nullptr);
  }
  stereo_view_ = std::move(view);
}

void RTMWindow::UpdateViewRect() {
  const auto game_window = GetGameWindow();
  const auto window_sprite = GetWindowSprite();
  if (!game_window || !window_sprite) return;

  const Point origin = game_window->GetViewOrigin();
  const Size size = game_window->GetViewSize();
  if (origin == Point{} && size == GetDisplaySize()) {
    window_sprite->SetDestinationRect(std::nullopt);
  } else {
    window_sprite->SetDestinationRect(Box{origin.x, origin.y, size.width, size.height});
  }
}

// The lock

ZAMError RTMWindow::LockWindow(uint32_t milliseconds) {
  const auto window_sprite = GetWindowSprite();
  if (!window_sprite) return zamErrSuccess;
  RETURN_IF_ERROR(window_sprite->Lock(milliseconds));
  // A level on a display that was closed during the wait could never be given back.
  return window_sprite == GetWindowSprite() ? zamErrSuccess : window_sprite->Unlock();
}

ZAMError RTMWindow::UnlockWindow() {
  const auto window_sprite = GetWindowSprite();
  return window_sprite ? window_sprite->Unlock() : zamErrGeneral;
}

bool RTMWindow::IsLockedByThread() const {
  const auto window_sprite = GetWindowSprite();
  return window_sprite && window_sprite->GetLockLevels() > 0;
}

// As a script value

RTMObject* RTMWindow::CastByTypeName(std::u16string_view type_name) {
  return type_name == kTypeName ? this : RTMSprite::CastByTypeName(type_name);
}

ValuePtr RTMWindow::Duplicate() { return std::make_unique<RTMWindow>(); }

// After the sprite's payload: a CP932 caption, then i32 level, width, height, depth, frequency and
// whether the cursor is shown.

ZAMError RTMWindow::Save(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(RTMSprite::Save(file, context));
  std::unique_lock lock(mutex_);
  const Mode mode = mode_;
  const EString caption = caption_;
  lock.unlock();

  BinaryWriter out(file);
  out.WriteCountedText(caption);
  out.WriteI32(level_);
  out.WriteI32(mode.size.width);
  out.WriteI32(mode.size.height);
  out.WriteI32(mode.depth);
  out.WriteI32(mode.frequency);
  out.WriteI32(shows_cursor_ ? 1 : 0);
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMWindow::Load(ZAMFileObject& file, RTMValueContext& context) {
  RETURN_IF_ERROR(RTMSprite::Load(file, context));
  BinaryReader in(file);
  EString caption = in.ReadCountedText();
  level_ = in.ReadI32();
  const Mode mode = {{in.ReadI32(), in.ReadI32()}, in.ReadI32(), in.ReadI32()};
  shows_cursor_ = in.ReadI32() != 0;
  RETURN_IF_ERROR(in.Result());

  const std::scoped_lock lock(mutex_);
  caption_ = std::move(caption);
  mode_ = mode;
  return zamErrSuccess;
}

ZAMError RTMWindow::CommitAllReference(RTMValueContext& context) {
  RETURN_IF_ERROR(RTMSprite::CommitAllReference(context));
  environment_ = EnvironmentOf(&context);
  std::unique_lock lock(mutex_);
  const Mode mode = mode_;
  lock.unlock();
  if (mode.size.width == 0 || mode.size.height == 0) return zamErrSuccess;

  const bool shows_cursor = shows_cursor_;
  const ZAMError result = CreateDisplay(Caption(), level_, mode);
  shows_cursor_ = shows_cursor;
  return result;
}

ZAMError RTMWindow::DumpObject(EStreamBuffer& out, int, RTMValueContext&) {
  const Size size = GetDisplaySize();
  if (GetWindowSprite()) DumpText(out, EWideString(size.width) + u"x" + EWideString(size.height));
  return zamErrSuccess;
}

}  // namespace pimora
