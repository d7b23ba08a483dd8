/*
 * Loads a whole YAV file into a list of separate frame buffers, with the sequence, playing time,
 * hot spot and resolution that go with them. The list owns the frames and the base holder merely
 * borrows the current one, so that pointer has to move away before its frame is released. Loading
 * reads the frames, expands the sequence table, takes the description tags and adds an optional
 * reference picture to the frames. The current image is attached last.
 */
#include "image/holder/animation.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "codec/container/tag_info.h"
#include "image/codec/frame_operations.h"
#include "image/holder/frame_budget.h"
#include "image/holder/yav_coding.h"
#include "image/yav/animation.h"
#include "platform/files/path.h"

namespace pimora {
namespace {

// A repeat count costs a file four bytes, so its length is no bound.
constexpr size_t kMostSequenceSteps = size_t{1} << 24;

class FrameLoader : public YAVAnimation {
 public:
  FrameLoader(PIXImage& holder, const ImageProgress& progress)
      : holder_(holder), progress_(progress) {}

  // Copies of the current frame and of all that follow it.
  ZAMError ReadFrames(std::vector<ImageRef>& frames) {
    // Counts the copies kept in the list, and is asked after each copy is made. Frames of
    // 8,294,400 bytes fit 258 times; the next one passes 2^31 and ends the load.
    FrameBudget budget;
    while (!IsAtEnd() && GetCurrentFrameIndex() >= 0) {
      ImageRef frame = CopyImageBuffer(*GetCurrentFrameImage());
      if (!frame || !budget.Spend(*frame)) return kNoRoomForImage;
      FlipImageBuffer(*frame);
      frames.push_back(std::move(frame));
      if (StepFrames().Failed()) return kImageDecodingFailed;
    }
    return zamErrSuccess;
  }

 private:
  std::unique_ptr<TOVAKDecoder> CreateImageDecoder() override {
    return std::make_unique<ProgressDecoder>(holder_, progress_);
  }

  PIXImage& holder_;
  const ImageProgress& progress_;
};

// `art/base` passes; `/base`, `c:base` and an empty name do not.
bool IsRelativeName(std::u16string_view name) {
  return !name.empty() && !platform::IsPathSeparator(name[0]) && name.find(u':') == name.npos;
}

}  // namespace

void PIXAnimation::DeleteImage() {
  // The borrowed pointer goes first, since clearing the list may release the frame it points to.
  PIXImage::DeleteImage();
  frames_.clear();
  sequence_.clear();
  total_time_ = 0;
  hot_spot_ = {};
  resolution_ = 0;
  reference_file_.clear();
}

ZAMError PIXAnimation::SetFrames(std::vector<ImageRef> frames, int32_t total_time) {
  PIXAnimation::DeleteImage();
  if (frames.empty()) return zamErrGeneral;
  frames_ = std::move(frames);
  total_time_ = total_time;
  sequence_.resize(frames_.size());
  std::iota(sequence_.begin(), sequence_.end(), 0);
  PIXImage::AttachImage(frames_[0].get());
  return zamErrSuccess;
}

PIXImageBuffer* PIXAnimation::SetOnlyFrame(ImageRef frame) {
  // A null frame gives an empty list, on which SetFrames() clears the holder and fails, so the
  // result is null.
  std::vector<ImageRef> frames;
  if (frame) frames.push_back(std::move(frame));
  SetFrames(std::move(frames)).Ignore();
  return GetImage();
}

void PIXAnimation::CreateImageReference(const PIXImageBuffer* source, const Rect* rect) {
  if (frames_.empty()) {
    SetOnlyFrame(source ? CreateImageBufferReference(*source, rect, kCreateSharedPixels) : nullptr);
  } else {
    // The list and the sequence stay. The reference is held outside the list until
    // SetSequencePosition() or another change replaces it.
    PIXImage::CreateImageReference(source, rect);
  }
}

PIXImageBuffer* PIXAnimation::CreateImage(uint32_t format, int32_t width, int32_t height,
                                          int32_t bits_per_pixel, uint32_t creation_flags) {
  PIXAnimation::DeleteImage();
  return SetOnlyFrame(CreateImageBuffer(format, width, height, bits_per_pixel, creation_flags));
}

PIXImageBuffer* PIXAnimation::CopyImage(const PIXImageBuffer& source, uint32_t creation_flags) {
  return SetOnlyFrame(CopyImageBuffer(source, creation_flags));
}

void PIXAnimation::InsertFrame(int32_t index, ImageRef frame) {
  const ptrdiff_t place = std::clamp<ptrdiff_t>(index, 0, std::ssize(frames_));
  frames_.insert(frames_.begin() + place, std::move(frame));
}

void PIXAnimation::RemoveFrame(uint32_t index) {
  if (index >= frames_.size()) return;
  // Detaches the frame first if it is the current image. Later frames then move down by one, while
  // the sequence keeps its old numbers.
  ReplaceFrame(index, nullptr);
  frames_.erase(frames_.begin() + index);
}

void PIXAnimation::ReplaceFrame(uint32_t index, ImageRef frame) {
  // The new frame is attached before the assignment below releases the old one. The caller must
  // pass an index inside the list.
  if (GetImage() == frames_[index].get()) PIXImage::AttachImage(frame.get());
  frames_[index] = std::move(frame);
}

uint32_t PIXAnimation::GetSequencePosition(uint32_t time) const {
  if (total_time_ == 0) return 0;
  // With 4 steps in 1000 ms, time 600 gives 2400 / 1000 = 2, and GetSequenceTime(2) gives 500. The
  // products need 64 bits.
  return static_cast<uint32_t>(uint64_t{time} * sequence_.size() /
                               static_cast<uint32_t>(total_time_));
}

uint32_t PIXAnimation::GetSequenceTime(uint32_t position) const {
  if (sequence_.empty()) return 0;
  return static_cast<uint32_t>(uint64_t{position} * static_cast<uint32_t>(total_time_) /
                               sequence_.size());
}

ZAMError PIXAnimation::SetSequencePosition(uint32_t position) {
  PIXImageBuffer* frame = GetFrameImage(GetSequenceFrame(position));
  if (!frame) return zamErrGeneral;
  AttachImage(frame);
  return zamErrSuccess;
}

ZAMError PIXAnimation::LoadImage(ZAMFileObject& file, const ImageProgress& progress) {
  PIXAnimation::DeleteImage();
  FrameLoader loader(*this, progress);
  if (loader.Open(file).Failed()) return kCannotOpenImageFile;
  RETURN_IF_ERROR(loader.ReadFrames(frames_));
  RETURN_IF_ERROR(ReadSequence(loader.GetYAVFile()));
  total_time_ = static_cast<int32_t>(loader.GetTotalTime());

  YAVTagInfo tags;
  tags.ParseDescription(loader.GetYAVFile().GetDescription());
  hot_spot_ = {tags.GetHotSpot().x, tags.GetHotSpot().y};
  resolution_ = tags.GetResolution();
  if (const std::u16string* name = tags.GetTag(YAVTag::kReferenceFile)) {
    AddReferencePicture(file, *name);
  }
  // Because attaching waits until here, an earlier error return leaves no current image, though
  // decoded frames may remain in the list.
  return SetSequencePosition(0);
}

ZAMError PIXAnimation::ReadSequence(const YAVFile& file) {
  if (!file.Has(YAVFile::kFoundSequence)) {
    sequence_.resize(frames_.size());
    std::iota(sequence_.begin(), sequence_.end(), 0);
  }
  // Entries (0, 3) and (2, 1) become the steps 0, 0, 0, 2. The limit is tested before the
  // insertion, so a huge count allocates nothing, and a frame number outside the list becomes 0.
  for (const auto [frame, repeat_count] : file.GetSequenceTable()) {
    if (sequence_.size() + repeat_count > kMostSequenceSteps) return zamErrGeneral;
    sequence_.insert(sequence_.end(), repeat_count, frame < frames_.size() ? frame : 0);
  }
  return zamErrSuccess;
}

// Without the picture the frames stay as they are stored.
void PIXAnimation::AddReferencePicture(ZAMFileObject& file, std::u16string_view name) {
  if (!IsRelativeName(name)) return;
  const std::unique_ptr<ZAMFileObject> related = file.OpenRelatedFile(name, kOpenForReading);
  PIXImage picture;
  if (!related || picture.LoadImage(*related).Failed()) return;
  // The frames and the picture have each been flipped once by now, so their lines correspond. A
  // frame that cannot take the picture does not stop the others.
  for (const ImageRef& frame : frames_) {
    AddFrameImage(FrameView::WholeLines(*frame), FrameView::WholeLines(*picture.GetImage()))
        .Ignore();
  }
}

}  // namespace pimora
