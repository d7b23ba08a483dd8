/*
 * Plays samples held in memory by feeding an output device from a cursor. PlayFrom() hands over
 * everything from its start as one buffer, while PlaySection() begins with a short one. After that
 * the device pulls through GetNextBuffer() and returns buffers through OnBufferDone(), which knows
 * the end by the id of the last buffer. The device's lock is taken before mutex_, and
 * StopPlaying() is called with mutex_ free, since a callback may be waiting for it.
 */
#include "sound/wave/wave_sound.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "platform/threads/wait.h"
#include "sound/mixer/mixing_server.h"

namespace pimora {
namespace {

// Milliseconds, passed on only when the device is a mixing server.
constexpr uint32_t kPlayDelay = 33;
// In samples, for the buffers that follow the single first one of PlayFrom().
constexpr uint32_t kLoopBufferLength = 4096;
// At 44100 Hz this makes buffers of 5512 samples.
constexpr uint32_t kSectionBuffersPerSecond = 8;

uint32_t LoopStartOf(int32_t loop_start) { return static_cast<uint32_t>(std::max(loop_start, 0)); }

}  // namespace

// With start 10, end 100 and a loop start of 20, the first wrap records a first pass of 90
// samples, sets loop_offset to 90 and goes on at 20. The next wrap adds 80, which makes 170.
bool EWaveSound::Cursor::WrapIfNeeded() {
  if (next < end) return true;
  if (!Loops()) return false;
  if (loop_offset == 0) first_pass_length = next - start;
  loop_offset += next - start;  // Not `end`, which may have been moved behind the cursor.
  next = start = loop_start;
  return true;
}

EWaveSound::~EWaveSound() { EWaveSound::Close(); }

void EWaveSound::Close() {
  // This comes first because the device may still be reading the samples that are released below.
  StopPlaying();
  ClearFormat();
  const std::scoped_lock lock(mutex_);
  data_ = {};
  // Assigning a new vector gives the memory back, where assigning {} would keep the capacity.
  owned_data_ = std::vector<uint8_t>();
}

ZAMError EWaveSound::SetData(const SoundFormat& format, std::span<const uint8_t> data) {
  // Copied before Close(), which frees the samples that `data` may point to.
  std::vector<uint8_t> copy(data.begin(), data.end());
  const SoundFormat kept = format;  // Both may be this sound's own.
  Close();
  return TakeData(kept, std::move(copy));
}

ZAMError EWaveSound::TakeData(const SoundFormat& format, std::vector<uint8_t> data) {
  // Sample counts and the sizes in a WAVE file are 32 bits wide.
  if (data.size() > std::numeric_limits<uint32_t>::max()) return zamErrInvalidParam;
  RETURN_IF_ERROR(SetFormat(format));
  const std::scoped_lock lock(mutex_);
  owned_data_ = std::move(data);
  // The span views the vector, so whatever changes owned_data_ must set data_ again.
  data_ = owned_data_;
  return zamErrSuccess;
}

ZAMError EWaveSound::AttachData(const SoundFormat& format, std::span<const uint8_t> data) {
  const SoundFormat kept = format;
  Close();
  if (data.size() > std::numeric_limits<uint32_t>::max()) return zamErrInvalidParam;
  RETURN_IF_ERROR(SetFormat(kept));
  const std::scoped_lock lock(mutex_);
  data_ = data;
  return zamErrSuccess;
}

ZAMError EWaveSound::ShareData(const EWaveSound& other) {
  // Going on would close the sound and lose the very samples it is to share.
  if (&other == this) return zamErrSuccess;
  if (const SoundFormat* format = other.GetFormat()) return AttachData(*format, other.GetData());
  Close();
  return zamErrSuccess;
}

void EWaveSound::SetOutputDevice(EWaveOutDevice* device) {
  if (device == device_) return;
  StopPlaying();
  DropMixingChannel();
  device_ = device;
}

void EWaveSound::SetEndNotice(std::function<void(EWaveSound&)> notice) {
  const std::scoped_lock lock(mutex_);
  end_notice_ = std::move(notice);
}

uint32_t EWaveSound::GetSampleCount() const {
  return BytesToSamples(static_cast<uint32_t>(data_.size()));
}

// For a sound of 1000 samples, -1 and 5000 both give 1000, and 300 stays 300.
uint32_t EWaveSound::ResolveEnd(int32_t end) const {
  return end < 0 ? GetSampleCount() : std::min(static_cast<uint32_t>(end), GetSampleCount());
}

ZAMError EWaveSound::Play(bool loop, platform::Event* end_event) {
  return PlayFrom(kDefaultLoopStart, loop, end_event, kPlayDelay, 0);
}

ZAMError EWaveSound::PlayLoop(int32_t loop_start, bool loop, platform::Event* end_event) {
  return PlayFrom(loop_start, loop, end_event, kPlayDelay, 0);
}

// The first pass is one single buffer.
ZAMError EWaveSound::PlayFrom(int32_t loop_start, bool loop, platform::Event* end_event,
                              uint32_t delay_milliseconds, uint32_t start) {
  EWaveOutDevice* device = device_;
  if (!device || data_.empty() || !GetFormat()) return zamErrGeneral;
  StopPlaying();

  const uint32_t length = GetSampleCount();
  if (start >= length) start = 0;
  const std::span rest = data_.subspan(std::min<size_t>(SamplesToBytes(start), data_.size()));

  // Held to the end of the start, so that the device's callbacks find the cursor and last_buffer_
  // already set.
  const std::scoped_lock device_lock(*device);
  const WaveBufferHandle buffer =
      device->PrepareBuffer(*this, rest.data(), static_cast<uint32_t>(rest.size()));
  {
    const std::scoped_lock lock(mutex_);
    // `next` is already at the end, since the one buffer covers the whole pass. The first
    // GetNextBuffer() therefore either wraps or reports the end.
    BeginPlaying({loop, LoopStartOf(loop_start), length, start, length}, kLoopBufferLength);
    end_event_ = end_event;
    last_buffer_ = buffer;
  }
  auto* mixer = CastTo<EWaveMixingServer>(device);
  return ConfirmStart(*device, buffer,
                      mixer ? mixer->QueueBuffer(*this, buffer, delay_milliseconds)
                            : device->WriteBuffer(*this, buffer));
}

ZAMError EWaveSound::PlaySection(uint32_t start, int32_t end, bool loop, int32_t loop_start) {
  EWaveOutDevice* device = device_;
  if (!device || data_.empty() || !GetFormat()) return zamErrGeneral;
  StopPlaying();

  if (start > GetSampleCount()) start = 0;
  const Cursor cursor{loop, LoopStartOf(loop_start), ResolveEnd(end), start, start};

  const std::scoped_lock device_lock(*device);
  BeginPlaying(cursor, std::max(GetFormat()->sample_rate / kSectionBuffersPerSecond, 1u));
  const WaveBufferHandle buffer = GetNextBuffer(*device);
  // A null buffer can mean a refusal or an empty section. With an open device and some samples it
  // is taken for the latter, and neither the notice nor the end event is given.
  if (!buffer && device->IsOpen() && GetSampleCount() > 0) {
    playing_ = false;  // An empty section is over at once.
    return zamErrSuccess;
  }
  return ConfirmStart(*device, buffer, device->WriteBuffer(*this, buffer));
}

void EWaveSound::BeginPlaying(const Cursor& cursor, uint32_t buffer_length) {
  const std::scoped_lock lock(mutex_);
  cursor_ = cursor;
  buffer_length_ = buffer_length;
  // With an id of 0 here, the late return of an older buffer matches nothing in OnBufferDone().
  last_buffer_ = {};
  end_reached_ = false;
  playing_ = true;
}

ZAMError EWaveSound::ConfirmStart(EWaveOutDevice& device, const WaveBufferHandle& buffer,
                                  ZAMError result) {
  if (result.Failed()) {
    playing_ = false;
    device.UnprepareBuffer(buffer).Ignore();
  }
  return result;
}

void EWaveSound::StopPlaying() {
  playing_ = false;
  LeaveDevice();
}

ZAMError EWaveSound::Stop() {
  if (!device_) return zamErrGeneral;
  StopPlaying();
  ClearPausedMark();
  return zamErrSuccess;
}

ZAMError EWaveSound::Pause() {
  EWaveOutDevice* device = device_;
  if (!device) return zamErrGeneral;
  return playing_ ? device->PauseStream(*this) : zamErrSuccess;
}

ZAMError EWaveSound::Restart() {
  EWaveOutDevice* device = device_;
  if (!device) return zamErrGeneral;
  return playing_ ? device->RestartStream(*this) : zamErrSuccess;
}

// Buffers already handed over are played out first; the new values count from the next
// GetNextBuffer().
ZAMError EWaveSound::SetLoop(int32_t loop_start, int32_t end, bool loop) {
  const std::scoped_lock lock(mutex_);
  cursor_.loop = loop;
  cursor_.loop_start = LoopStartOf(loop_start);
  cursor_.end = ResolveEnd(end);
  return zamErrSuccess;
}

bool EWaveSound::IsLooping() const {
  const std::scoped_lock lock(mutex_);
  return cursor_.loop;
}

void EWaveSound::GetVolume(float& left, float& right) const {
  const StereoGain gain = GetGain();
  left = gain[0];
  right = gain[1];
}

ZAMError EWaveSound::SetVolume(float left, float right) {
  if (EWaveOutDevice* device = device_) device->SetStreamVolume(*this, {left, right}).Ignore();
  return zamErrSuccess;
}

// The cursor runs ahead of what is heard, so `played` may belong to an earlier pass. Take start
// 10, end 100, loop start 20 and two wraps, so that loop_offset is 170. Then 175 played gives 25,
// 50 lies in the first pass and gives 60, and 100 is counted back from the end and gives 30.
uint64_t EWaveSound::GetPosition() const {
  EWaveOutDevice* device = device_;
  if (!device) return 0;
  // Asked before mutex_ is taken, to keep the lock order.
  const uint64_t played = device->GetStreamPosition(*this);

  const std::scoped_lock lock(mutex_);
  if (played >= cursor_.loop_offset) return played - cursor_.loop_offset + cursor_.start;

  // The cursor has wrapped, but the sound has not yet.
  if (played < cursor_.first_pass_length) return cursor_.first_start + played;
  // SetLoop() may have removed the loop since the wrap, and the remainder below needs a length
  // above zero.
  if (cursor_.loop_start >= cursor_.end) return played;
  return cursor_.end - 1 - (cursor_.loop_offset - played - 1) % (cursor_.end - cursor_.loop_start);
}

WaveBufferHandle EWaveSound::GetNextBuffer(EWaveOutDevice& device) {
  const std::scoped_lock lock(mutex_);
  WaveBufferHandle buffer;
  if (GetFormat() && cursor_.WrapIfNeeded()) {
    // Compressed data cannot be cut at will.
    const uint32_t left = cursor_.end - cursor_.next;
    const size_t first = SamplesToBytes(cursor_.next);
    cursor_.next += GetFormat()->IsPcm() ? std::min(left, buffer_length_) : left;
    // At the end all remaining bytes are taken, because SamplesToBytes() rounds down to whole
    // blocks and could leave some out.
    const size_t end =
        cursor_.next >= GetSampleCount() ? data_.size() : SamplesToBytes(cursor_.next);
    // Rounding can leave nothing between the two offsets; the null handle then counts as the end.
    if (first < end) {
      buffer = device.PrepareBuffer(*this, &data_[first], static_cast<uint32_t>(end - first));
    }
  }
  // A null handle does not replace the last real one, whose return is what ends the sound.
  if (buffer) last_buffer_ = buffer;
  end_reached_ = !buffer;
  return buffer;
}

void EWaveSound::OnBufferDone(const WaveBufferHandle& buffer) {
  const std::scoped_lock lock(mutex_);
  // Buffers before the last one need no action.
  if (buffer.id != last_buffer_.id) return;
  last_buffer_ = {};
  if (std::exchange(end_reached_, false)) {
    FinishPlaying();
  } else {
    playing_ = false;  // It was cut short, perhaps by the closing of the device.
  }
}

void EWaveSound::FinishPlaying() {
  // Cleared first, so that the notice finds the sound no longer playing. mutex_ is held during the
  // notice but is recursive, so calls such as IsLooping() work from there.
  playing_ = false;
  if (end_notice_) end_notice_(*this);
  if (end_event_) end_event_->Set();
}

}  // namespace pimora
