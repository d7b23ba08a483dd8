/*
 * Plays a movie through one of two players, both reached through player_: the animation player,
 * whose frames come back to the sprite, or the media file player, which is given a window. A
 * successful OpenMovie() comes first; PlayMovie() then starts a thread that runs the player until
 * it ends or is stopped. StopMovie() joins that thread, and closing and seeking go through it
 * before they touch the player. Animation frames are copied into the sprite's image under the tree
 * lock, or drawn directly into its window.
 */
#include "host/graphics/movie/movie_sprite.h"

#include "base/io/raw_file.h"
#include "base/math/rounding.h"
#include "engine/window/draw_image.h"
#include "engine/window/stereo/stereo_view.h"
#include "engine/window/window.h"
#include "host/graphics/devices.h"
#include "host/graphics/script_files.h"
#include "host/graphics/window/window.h"
#include "image/codec/decoder.h"
#include "platform/threads/clock.h"
#include "script/object/runtime/vendral_script.h"
#include "sprite/core/draw_geometry.h"
#include "sprite/window/window_sprite.h"

namespace pimora {
namespace {

// A frame that cannot have the tree for this long is not shown.
constexpr uint32_t kFrameLockMilliseconds = 100;

ZAMError PresentInStereo(I3DImageView& view, const PIXImageBuffer& image) {
  std::vector<EViewBufferInfo> eyes = {FillViewBufferInfo(image)};
  // A double-width image carries the second eye's picture in its other half. If no view of that
  // half can be had, a single eye is drawn.
  const auto second_eye = image.IsDoubleWidth() ? GetSecondHalfImageView(image) : std::nullopt;
  if (second_eye) eyes.push_back(FillViewBufferInfo(*second_eye));

  view.BeginView();
  ZAMError result = view.DrawBuffer(kViewCompleteFrame, {}, eyes);
  if (result.Succeeded()) result = view.PrepareView();
  // Each step runs only if the one before succeeded, but EndView() follows in any case, to match
  // BeginView(). The caller takes a failure as the sign to draw flat.
  if (result.Succeeded()) result = view.PresentView();
  view.EndView();
  return result;
}

std::shared_ptr<EWindowSpriteInterface> FindMainWindowSprite() {
  RTMContext* context = GetCurrentContext();
  const RTMWindow* window = context ? RTMWindow::FindMainWindow(*context) : nullptr;
  return window ? window->GetWindowSprite() : nullptr;
}

}  // namespace

RTMMovieSprite::~RTMMovieSprite() {
  LeaveTree();
  // The thread works on this object, so it must have ended before the members go.
  CloseMovie();
}

ZAMError RTMMovieSprite::OpenMovie(std::u16string_view name, RTMValueContext* context) {
  CloseMovie();
  std::unique_ptr<ZAMFileObject> file = OpenFileStream(name, context);
  if (!file) file = OpenRawFile(name, kOpenForReading);
  if (!file) return zamErrGeneral;

  if (animation_.Open(*file, &GetSoundMixer(), 0, TOVAKDecoder::kNeverFast).Succeeded()) {
    file_ = std::move(file);
    player_ = &animation_;
    // This must be set before the volume is applied again, because OnVolumeApplied() ignores the
    // soundtrack until then.
    has_soundtrack_ = true;
    SetVolume(GetVolume());
    ShowCurrentFrame();
  } else {
    animation_.Close();
    // The media player gets only files opened directly from disk; a stream of another kind is
    // refused. After a failure player_ is still null and the sprite counts as closed.
    if (!CastTo<ERawFile>(file.get())) return zamErrGeneral;
    media_file_ = MediaFilePlayer::Open(std::move(file), &GetSoundMixer());
    if (!media_file_) return zamErrGeneral;
    player_ = media_file_.get();
  }
  name_ = name;
  return zamErrSuccess;
}

void RTMMovieSprite::CloseMovie() {
  StopMovie();
  has_soundtrack_ = false;
  {
    const ScopedTreeLock lock;
    DeleteImage();
    RTMResource::Release().Ignore();
  }
  player_ = nullptr;
  // The animation was opened on the file and is closed before the file is released.
  animation_.Close();
  file_.reset();
  media_file_.reset();
  name_.clear();
  current_frame_ = 0;
}

ZAMError RTMMovieSprite::PlayMovie(uint32_t flags, int32_t group) {
  // With nothing open this fails. While a movie is already playing, a media file reports success
  // and an animation reports failure; neither is started again.
  if (GetState() != State::kOpen) return SuccessIf(media_file_ != nullptr);
  if (media_file_) {
    RETURN_IF_ERROR(PrepareMediaFile());
  } else {
    animation_.SetDecodeFlags(flags, TOVAKDecoder::kNoSmoothing | TOVAKDecoder::kAlwaysSmooth);
    if (group >= 0 && group < kGroupCount) SetGroup(group);
    SetVolume(GetVolume());
  }
  play_flags_ = flags;
  // An earlier StopMovie() has left its request in the player, which would end the new run. It is
  // cleared before the thread starts, so that a stop arriving afterwards is not lost.
  player_->ClearStop();
  thread_.Close();
  return SuccessIf(thread_.BeginThread([this] { return PlayUntilStopped(); }).Succeeded());
}

void RTMMovieSprite::StopMovie() {
  // A thread that ended by itself is still open, so it too is joined and closed here. Once it has
  // gone, the animation's current frame can be copied without the decoder writing over it.
  if (!thread_.IsOpen()) return;
  player_->Stop();
  thread_.WaitForExit().Ignore();
  thread_.Close();
  if (file_) ShowCurrentFrame();
}

// Waiting for no time at all is a plain query: a time-out means that the thread is still running.
bool RTMMovieSprite::IsMoviePlaying() const { return thread_.WaitForExit(0) == zamErrTimeout; }

bool RTMMovieSprite::IsPlaying() const {
  return player_ ? IsMoviePlaying() : RTMResource::IsPlaying();
}

ZAMError RTMMovieSprite::SeekFrame(uint32_t index) {
  if (!player_) return zamErrSuccess;
  StopMovie();
  // By now a media file has been stopped, although it cannot be sought. An animation stays stopped
  // after seeking and shows its current frame even if the seek failed.
  if (!file_) return zamErrGeneral;
  const ZAMError result = animation_.SeekToFrame(index);
  ShowCurrentFrame();
  return result;
}

void RTMMovieSprite::OnVolumeApplied(StereoVolume heard) {
  if (!has_soundtrack_) return;
  GetSoundMixer().SetStreamVolume(animation_.GetSoundtrack(), {heard.left, heard.right}).Ignore();
}

RTMMovieSprite::State RTMMovieSprite::GetState() const {
  if (!player_) return State::kClosed;
  return IsMoviePlaying() ? State::kPlaying : State::kOpen;
}

ZAMError RTMMovieSprite::PrepareMediaFile() {
  const float volume = std::min(GetTotalVolume(0), 1.0F);
  GetSoundMixer().SetStreamVolume(media_file_->GetSoundtrack(), {volume, volume}).Ignore();

  const ScopedTreeLock lock;
  const EWindowSpriteInterface* window_sprite = FindWindowSprite();
  // The shared pointer keeps the main window's sprite alive while the plain pointer below may
  // refer to it.
  const std::shared_ptr<EWindowSpriteInterface> main_sprite = FindMainWindowSprite();
  if (!window_sprite) window_sprite = main_sprite.get();
  const EWindow* window = window_sprite ? window_sprite->GetWindow() : nullptr;
  if (!window) return zamErrGeneral;
  media_file_->SetWindow(window->Native());
  return zamErrSuccess;
}

// The sprite gets a copy, because the player decodes over its own frames while a window draws.
void RTMMovieSprite::ShowCurrentFrame() {
  current_frame_ = animation_.GetCurrentFrameIndex();
  const ImageRef picture = CopyImageBuffer(*animation_.GetCurrentFrameImage());
  const ScopedTreeLock lock;
  AttachImage(picture.get());
}

uint32_t RTMMovieSprite::PlayUntilStopped() {
  // A movie that is over at once, such as a single picture, must not loop at full speed.
  constexpr uint32_t kShortestLoop = 16;
  for (;;) {
    // The time counts from before playing: a run of 5 ms is followed by a sleep of about 11, one
    // of 40 by none. Being stopped, failing to play or failing to rewind ends the thread.
    const platform::Deadline earliest_restart(kShortestLoop);
    const bool reached_end = player_->Play().Succeeded();
    if (!reached_end || !(play_flags_ & kLoop) || player_->RewindMovie().Failed()) return 0;
    platform::Sleep(earliest_restart.Remaining());
  }
}

void RTMMovieSprite::OutputFrame(const PIXImageBuffer& image) {
  current_frame_ = animation_.GetCurrentFrameIndex();
  const bool is_direct = play_flags_ & kDrawIntoWindow;
  // Copying happens before the lock is taken, so that the tree is held only briefly.
  const ImageRef picture = is_direct ? nullptr : CopyImageBuffer(image);
  // A script thread may hold the tree while it waits in StopMovie() for this thread. Giving up
  // after 100 ms drops the frame and lets both go on.
  if (frame_lock_.Lock(kFrameLockMilliseconds).Failed()) return;
  if (!is_direct) {
    AttachImage(picture.get());
  } else if (EWindowSpriteInterface* window_sprite = FindWindowSprite()) {
    DrawIntoWindow(*window_sprite, image);
  }
  frame_lock_.Unlock().Ignore();
}

void RTMMovieSprite::DrawIntoWindow(EWindowSpriteInterface& window_sprite,
                                    const PIXImageBuffer& image) {
  I3DImageView* view = window_sprite.GetStereoView();
  EWindow* window = window_sprite.GetWindow();
  if (!window || (view && PresentInStereo(*view, image).Succeeded())) return;

  const auto scaled_end = [](int32_t start, int32_t length, double scale) {
    // The sum is made in 64 bits and then limited to the range of a coordinate. From 10, a length
    // of 320 at scale 1.5 ends at 490.
    return SaturateCoordinate(int64_t{start} + RoundDoubleToInt(length * scale));
  };
  const Point position = DrawPositionFloor(GetDrawParam());
  const Point corner = window_sprite.ImageToClient(position);
  const Point far_corner =
      window_sprite.ImageToClient({scaled_end(position.x, image.width, GetParameter().rHorzUnit),
                                   scaled_end(position.y, image.height, GetParameter().rVertUnit)});
  // Both corners are converted before they are subtracted, so the size includes any scaling
  // between image and window.
  const Size size = {far_corner.x - corner.x, far_corner.y - corner.y};
  PIXDrawImage().DrawImage(*window, &image, corner, &size).Ignore();
}

}  // namespace pimora
