// An image holder that owns a list of frames, all decoded, and a sequence that says which frame is
// shown at each of the equal steps of its playing time. A still picture is one frame and one step.
//
// The current image, GetImage(), is normally one of the frames. A frame lives as long as it is in
// the list; keep it longer with ImageRef::Share().
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/holder/image.h"

namespace pimora {

class PIXAnimation : public PIXImage {
  ZAM_CLASS(PIXAnimation, PIXImage);

  // With frames in the list only the current image changes. Otherwise it becomes the only frame.
  void CreateImageReference(const PIXImageBuffer* source, const Rect* rect = nullptr) override;
  // These start afresh, with the new image as the only frame.
  PIXImageBuffer* CreateImage(uint32_t format, int32_t width, int32_t height,
                              int32_t bits_per_pixel, uint32_t creation_flags = 0) override;
  PIXImageBuffer* CopyImage(const PIXImageBuffer& source, uint32_t creation_flags = 0) override;
  // Every frame of a YAV file. After a failure there is no current image.
  ZAMError LoadImage(ZAMFileObject& file, const ImageProgress& progress = {}) override;
  void DeleteImage() override;

  uint32_t GetFrameCount() const { return static_cast<uint32_t>(frames_.size()); }
  // Null when out of range.
  PIXImageBuffer* GetFrameImage(uint32_t index) const {
    return index < frames_.size() ? frames_[index].get() : nullptr;
  }

  // These leave the sequence alone. An index to insert at is clamped into the list.
  void AppendFrame(ImageRef frame) { frames_.push_back(std::move(frame)); }
  void InsertFrame(int32_t index, ImageRef frame);
  void RemoveFrame(uint32_t index);

  std::span<const uint32_t> GetSequence() const { return sequence_; }
  uint32_t GetSequenceLength() const { return static_cast<uint32_t>(sequence_.size()); }
  void SetSequence(std::vector<uint32_t> sequence) { sequence_ = std::move(sequence); }
  // The frame index at a position; positions wrap around.
  uint32_t GetSequenceFrame(uint32_t position) const {
    return sequence_.empty() ? 0 : sequence_[position % sequence_.size()];
  }
  // Between milliseconds and positions, rounding down and without wrapping.
  uint32_t GetSequencePosition(uint32_t time) const;
  uint32_t GetSequenceTime(uint32_t position) const;

  // Makes the frame at that position current. Fails when there is no such frame.
  ZAMError SetSequencePosition(uint32_t position);

  // Milliseconds; 0 when the file gave none.
  int32_t GetTotalTime() const { return total_time_; }
  void SetTotalTime(int32_t time) { total_time_ = time; }
  Point GetHotSpot() const { return hot_spot_; }
  void SetHotSpot(Point hot_spot) { hot_spot_ = hot_spot; }
  // Hundredths of a dot per inch.
  int32_t GetResolution() const { return resolution_; }
  void SetResolution(int32_t resolution) { resolution_ = resolution; }

  // Names the picture that the frames are a difference from, for saving. Loading adds that picture
  // to the frames, and so leaves the name empty.
  const std::u16string& GetReferenceFile() const { return reference_file_; }
  void SetReferenceFile(std::u16string name) { reference_file_ = std::move(name); }

 protected:
  // Starts afresh with frames that are shown once each, in order. Fails when there are none.
  ZAMError SetFrames(std::vector<ImageRef> frames, int32_t total_time = 0);
  // The same with one frame, which may be null. Returns it.
  PIXImageBuffer* SetOnlyFrame(ImageRef frame);
  // The current image follows when it is that frame.
  void ReplaceFrame(uint32_t index, ImageRef frame);

 private:
  ZAMError ReadSequence(const YAVFile& file);
  void AddReferencePicture(ZAMFileObject& file, std::u16string_view name);

  int32_t total_time_ = 0;
  std::vector<uint32_t> sequence_;
  std::vector<ImageRef> frames_;
  Point hot_spot_;
  int32_t resolution_ = 0;
  std::u16string reference_file_;
};

}  // namespace pimora
