// A stereoscopic view takes the two eye images of each frame and shows them in its own way.
//
// A frame is BeginView, DrawBuffer, PrepareView, PresentView, EndView. The first and the last
// bracket a lock, so that a window's thread and a movie's thread can share one view. In every view
// the first buffer is the right eye's. When a step fails the caller draws the frame plainly
// instead.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>

#include "base/error.h"
#include "engine/window/window_message.h"
#include "image/image_buffer.h"

namespace pimora {

class EWindow;

// Not one or two buffers, or one that cannot be read.
inline constexpr ZAMError kViewBadBuffers = ZAMError::FromCode(2);
// A window, an image or the stereo hardware is missing.
inline constexpr ZAMError kViewNotReady = ZAMError::FromCode(5);

// DrawBuffer flags.
inline constexpr uint32_t kViewDrawDirect = 1;     // The buffers may be used without a copy.
inline constexpr uint32_t kViewCompleteFrame = 3;  // ...and are all there is to this frame.

// One eye's pixels, line 0 on top.
struct EViewBufferInfo {
  static constexpr uint32_t kHasPixels = 1;
  static constexpr uint32_t kHasSubRectangle = 2;

  uint32_t flags = 0;
  PIXImageBuffer image = {};
  Box sub_rectangle = {};
};

EViewBufferInfo FillViewBufferInfo(const PIXImageBuffer& image);
std::optional<PIXImageBuffer> MakeBufferView(const EViewBufferInfo& info);

// A view that changes the mode has also made the window cover the monitor.
enum class ModeChange { kNone = 0, kChanged = 1, kPresentsByItself = 2 };

class I3DImageView {
 public:
  virtual ~I3DImageView() = default;

  virtual bool IsFullScreenView() const = 0;
  virtual uint32_t GetViewCaps() const = 0;
  virtual int32_t GetViewDepth() const = 0;

  virtual ZAMError AttachWindow(EWindow* window) = 0;
  virtual ZAMError DetachWindow() = 0;
  // The result of a message that the view has handled.
  virtual std::optional<intptr_t> FilterMessage(const WindowMessage& message) = 0;

  // The size of one eye's image, and where it goes in the client area.
  virtual ZAMError SetViewSize(Size size) = 0;
  virtual ZAMError SetDestinationRect(const Box& destination) = 0;

  virtual ModeChange ChangeDisplayMode(int32_t monitor, Size size, int32_t frequency) = 0;
  // Whether there was a mode to restore.
  virtual bool RestoreDisplayMode() = 0;

  virtual void BeginView() = 0;
  virtual ZAMError DrawBuffer(uint32_t flags, Point position,
                              std::span<const EViewBufferInfo> buffers) = 0;
  virtual ZAMError PrepareView() = 0;
  virtual ZAMError PresentView() = 0;
  virtual void EndView() = 0;
};

// What all views share: the window, the destination and the lock.
class EStereoView : public I3DImageView {
 public:
  bool IsFullScreenView() const override { return false; }
  uint32_t GetViewCaps() const override { return 1; }
  int32_t GetViewDepth() const override { return 1; }

  ZAMError AttachWindow(EWindow* window) override;
  ZAMError DetachWindow() override;
  std::optional<intptr_t> FilterMessage(const WindowMessage&) override { return std::nullopt; }
  ZAMError SetDestinationRect(const Box& destination) override;
  ModeChange ChangeDisplayMode(int32_t, Size, int32_t) override { return ModeChange::kNone; }
  bool RestoreDisplayMode() override { return false; }

  void BeginView() override { lock_.lock(); }
  ZAMError PrepareView() override { return zamErrSuccess; }
  void EndView() override { lock_.unlock(); }

 protected:
  struct EyePair {
    PIXImageBuffer right;
    PIXImageBuffer left;
  };

  // A view that listens to a device shares the device's lock, which rules out a cycle between them.
  explicit EStereoView(std::recursive_mutex* shared_lock = nullptr)
      : lock_(shared_lock != nullptr ? *shared_lock : own_lock_) {}

  // A single buffer serves both eyes.
  static std::optional<EyePair> ReadEyes(std::span<const EViewBufferInfo> buffers);
  static bool CopyInto(const PIXImageBuffer& target, Point position, const PIXImageBuffer& image);

  // The destination, or else `natural_size` at the client area's corner.
  Box DestinationFor(Size natural_size) const;
  // Shows an upright image in the window's ordinary, single picture.
  ZAMError ShowInWindow(const PIXImageBuffer& image, const Box& destination) const;

  std::recursive_mutex own_lock_;
  std::recursive_mutex& lock_;
  EWindow* window_ = nullptr;
  std::optional<Box> destination_;
};

}  // namespace pimora
