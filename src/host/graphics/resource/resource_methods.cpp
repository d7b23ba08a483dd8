// The methods of the script's Resource. A result of the sound engine reaches the script as its
// code, so any message reads as 1.
#include "host/graphics/devices.h"
#include "host/graphics/locked_method.h"
#include "host/graphics/resource/image_export.h"
#include "host/graphics/resource/media_info.h"
#include "host/graphics/resource/resource.h"
#include "host/graphics/script_files.h"
#include "image/holder/animation.h"
#include "script/object/messages.h"
#include "script/object/values/integer.h"
#include "script/object/values/real.h"
#include "sound/hux/sound_stream.h"

namespace pimora {
namespace {

using OptionalInteger = std::optional<int32_t>;

// One text serves two refusals: the method table gives it both for an unknown name and for a bad
// index.
constexpr ZAMError kUnknownMethod =
    u"Resource 型の定義されていないメンバ関数を呼び出そうとしています。";
constexpr ZAMError kNoPixelArray = u"引数に Array 型オブジェクトが指定されていません。";

// Loading and saving

ZAMError LoadImage(RTMResource& resource, MethodCall& call) {
  // LoadFromArgument is handed both ways to load: the first callback takes a file name, the second
  // an open stream.
  return LoadFromArgument(
      call, [&](std::u16string_view name) { return resource.LoadFile(name, &call.Context()); },
      [&](ZAMFileObject& stream) { return resource.AttachImage(stream); });
}

// Both callbacks capture the threshold, so it has to be settled before the sound is loaded. It
// starts at the default because the script may leave it out: the method table admits two or three
// arguments.
ZAMError LoadSound(RTMResource& resource, MethodCall& call) {
  int32_t threshold = RTMResource::kDefaultThreshold;
  // The counts in the method table include the resource itself as argument 0, so 1 is the name or
  // stream and 2 is the threshold. A value that cannot be read ends the call before anything is
  // loaded.
  RETURN_IF_ERROR(call.Read(2, threshold));
  return LoadFromArgument(
      call,
      [&](std::u16string_view name) {
        return resource.LoadSoundFile(name, threshold, &call.Context());
      },
      [&](ZAMFileObject& stream) { return resource.AttachSound(stream, threshold); });
}

ZAMError LoadMidi(RTMResource& resource, MethodCall& call) {
  return LoadFromArgument(
      call, [&](std::u16string_view name) { return resource.LoadMidiFile(name, &call.Context()); },
      [&](ZAMFileObject& stream) { return resource.AttachMidi(stream); });
}

// Without a type the picture is saved as kDefaultImageType. A failed save does not end the call as
// an error: the script gets the code as the result and has to look at it.
ZAMError SaveImage(RTMResource& resource, MethodCall& call, std::u16string_view name,
                   std::optional<std::u16string_view> mime_type) {
  return call.Return(
      resource.SaveImage(name, mime_type.value_or(kDefaultImageType), &call.Context()).Code());
}

ZAMError Release(RTMResource& resource, MethodCall& call) {
  return call.Return(resource.Release().Code());
}

// An argument that is missing or is no Resource arrives as null and gives the general failure
// code, so ShareSound always has a sound's owner to read from.
ZAMError AttachSound(RTMResource& resource, MethodCall& call, RTMResource* other) {
  return call.Return((other ? resource.ShareSound(*other) : zamErrGeneral).Code());
}

// Playing

ZAMError Play(RTMResource& resource, MethodCall& call, OptionalInteger rewind, int32_t group) {
  return call.Return(resource.Play(rewind.value_or(RTMResource::kRewindAsTagged), group).Code());
}

// Left-out arguments turn into the values that RTMResource knows: no end means play to the end,
// and no rewind position means follow the tag in the sound.
ZAMError PlayFrom(RTMResource& resource, MethodCall& call, int32_t start, OptionalInteger end,
                  bool loop, OptionalInteger rewind, int32_t group) {
  const RTMResource::Portion portion = {start, end.value_or(EWaveSound::kToTheEnd), loop,
                                        rewind.value_or(RTMResource::kRewindAsTagged)};
  return call.Return(resource.PlayFrom(portion, group).Code());
}

// Changes the loop of the sound the resource holds, without starting or stopping it. The defaults
// match those of PlayFrom, so leaving an argument out means the same in both.
ZAMError SetRewindingPortion(RTMResource& resource, MethodCall& call, OptionalInteger rewind,
                             OptionalInteger end, bool loop) {
  const ZAMError result = resource.SetRewindingPortion(
      rewind.value_or(RTMResource::kRewindAsTagged), end.value_or(EWaveSound::kToTheEnd), loop);
  return call.Return(result.Code());
}

// RTMResource::Stop makes no cancelling call of its own, and PlayFrom uses it too, so the envelope
// is ended here, where the script asks for silence. It is cancelled even when there is nothing to
// stop and the result is a failure code.
ZAMError Stop(RTMResource& resource, MethodCall& call) {
  resource.CancelVolumeEnvelope();
  return call.Return(resource.Stop().Code());
}

ZAMError Pause(RTMResource& resource, MethodCall& call) {
  return call.Return(resource.Pause().Code());
}

ZAMError Restart(RTMResource& resource, MethodCall& call) {
  return call.Return(resource.Restart().Code());
}

ZAMError IsPlaying(RTMResource& resource, MethodCall& call) {
  return call.Return(resource.IsPlaying());
}

// The position comes from the mixer, not from the sound. A sound that has stopped, or a resource
// without a wave sound, gives 0, which a sound at its very start may give as well.
ZAMError GetPlayingPosition(RTMResource& resource, MethodCall& call) {
  const std::shared_ptr<const EWaveSound> sound = resource.GetSound();
  return call.Return(sound && sound->IsPlaying() ? GetSoundMixer().GetStreamPosition(*sound) : 0);
}

// Volumes

ZAMError GetVolume(RTMResource& resource, MethodCall& call, RTMReal* left, RTMReal* right) {
  // The results are written into the script's own two reals, so both must be there before either
  // is touched. This message ends the call as an error; it is not turned into a code.
  if (!left || !right) return u"引数の型が不正です。";
  const StereoVolume volume = resource.GetVolume();
  left->SetValue(volume.left);
  right->SetValue(volume.right);
  return call.Return();
}

ZAMError SetVolume(RTMResource& resource, MethodCall& call, float left, float right) {
  resource.SetVolume({left, right});
  return call.Return();
}

ZAMError GetTotalVolume(RTMResource&, MethodCall& call, int32_t group) {
  return call.Return(RTMResource::GetTotalVolume(group));
}

ZAMError SetTotalVolume(RTMResource&, MethodCall& call, int32_t group, float volume) {
  return call.Return(RTMResource::SetTotalVolume(group, volume).Code());
}

// Each element of the curve is a point whose x is the left volume and whose y is the right one.
ZAMError SetVolumeEnvelope(RTMResource& resource, MethodCall& call, RTMArray* curve,
                           int32_t milliseconds) {
  if (!curve) return kArgumentMissing;
  std::vector<StereoVolume> points;
  for (const PointF& point : ReadStructures<PointF>(*curve)) points.push_back({point.x, point.y});
  // Fewer points than elements means that some element could not be read as a point. The whole
  // curve is refused then, since a dropped point would shift the timing of the others.
  if (points.size() != curve->Elements().size()) return u"Array 型の引数の要素が不正です。";
  return call.Return(resource.SetVolumeEnvelope(std::move(points), milliseconds).Code());
}

ZAMError CancelVolumeEnvelope(RTMResource& resource, MethodCall& call) {
  resource.CancelVolumeEnvelope();
  return call.Return();
}

ZAMError IsPendingEnvelope(RTMResource& resource, MethodCall& call) {
  return call.Return(resource.IsPendingEnvelope());
}

// Information

ZAMError GetImageInfo(RTMResource& resource, MethodCall& call) {
  const std::shared_ptr<PIXAnimation> animation = resource.GetLoadedAnimation();
  // The image belongs to the animation, so the pointer is good only while the shared pointer above
  // is held. With no picture the script gets an empty value, not an error.
  const PIXImageBuffer* const image = animation ? animation->GetImage() : nullptr;
  if (!image) return call.Return(ValuePtr());
  return ReturnStructure(
      call, ImageInfo{.nFormatType = image->format,
                      .nImageWidth = image->width,
                      .nImageHeight = image->height,
                      .nBitsPerPixel = image->bits_per_pixel,
                      .nFrameCount = animation->GetFrameCount(),
                      .xHotSpot = animation->GetHotSpot().x,
                      .yHotSpot = animation->GetHotSpot().y,
                      .nResourceBytes = std::abs(image->ByteSize()) * animation->GetFrameCount()});
}

// Describes the sound from its format and the bytes it holds. Without a sound, or before a format
// is known, the result is an empty value.
ZAMError GetSoundInfo(RTMResource& resource, MethodCall& call) {
  const std::shared_ptr<const EWaveSound> sound = resource.GetSound();
  const SoundFormat* const format = sound ? sound->GetFormat() : nullptr;
  if (!format) return call.Return(ValuePtr());

  const uint64_t bytes = sound->GetData().size();
  // One sample here spans all channels: 16 bits in 2 channels make 32 bits, so 400 bytes hold 400
  // * 8 / 32 = 100 samples. A format that gives no bit count would divide by zero, and the byte
  // count stands in for it.
  const uint32_t frame_bits = uint32_t{format->bits_per_sample} * format->channel_count;
  SoundInfo info = {.nSamplesPerSec = format->sample_rate,
                    .nChannelCount = format->channel_count,
                    .nBitsPerSample = format->bits_per_sample,
                    .nResourceBytes = bytes,
                    .nSampleCount = frame_bits != 0 ? bytes * 8 / frame_bits : bytes};
  if (const auto* stream = CastTo<HUXSoundStream>(sound.get())) {
    // A stream may hold no sample data of its own, which makes the count above 0; its player knows
    // the real length. A count already found from the data is kept.
    if (info.nSampleCount == 0) info.nSampleCount = stream->GetPlayer().GetTotalSampleCount();
    info.nRewoundPosition = stream->GetRewindPoint();
  }
  return ReturnStructure(call, info);
}

// A sound goes before a picture. A resource with neither ends in GetImageInfo and yields its empty
// value.
ZAMError GetInfo(RTMResource& resource, MethodCall& call) {
  return resource.GetSound() ? GetSoundInfo(resource, call) : GetImageInfo(resource, call);
}

// Pixels. A window may be showing them, hence the tree lock.

// Keeps the picture while it is read, though the resource is reloaded meanwhile.
std::shared_ptr<const PIXImageBuffer> LoadedImage(const RTMResource& resource) {
  const std::shared_ptr<PIXAnimation> animation = resource.GetLoadedAnimation();
  const PIXImageBuffer* const image = animation ? animation->GetImage() : nullptr;
  // The result points at the image but shares the ownership of the animation, so holding it keeps
  // both alive.
  return image ? std::shared_ptr<const PIXImageBuffer>(animation, image) : nullptr;
}

// A negative side counts as 0. Turned into size_t as it is, it would become a huge number and so
// would the area.
size_t AreaOf(int32_t width, int32_t height) {
  return static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
}

// Of an element, when the rows of a rectangle follow one another.
Point PositionOf(size_t index, Point corner, int32_t width) {
  const auto offset = static_cast<int64_t>(index);
  return {static_cast<int32_t>(corner.x + offset % width),
          static_cast<int32_t>(corner.y + offset / width)};
}

// Without a picture the result is 0, which a pixel may hold too, so the script cannot tell the two
// apart.
ZAMError GetPixel(RTMResource& resource, MethodCall& call, int32_t x, int32_t y) {
  const std::shared_ptr<const PIXImageBuffer> image = LoadedImage(resource);
  return call.Return(image ? GetImagePixel(*image, x, y) : 0);
}

// Copies a rectangle into the array row by row, from element 0. Elements past the area stay as
// they were, and an empty rectangle succeeds without changing anything.
ZAMError GetPixelRect(RTMResource& resource, MethodCall& call, RTMArray* pixels, int32_t x,
                      int32_t y, int32_t width, int32_t height) {
  if (!pixels) return kNoPixelArray;
  const std::shared_ptr<PIXAnimation> animation = resource.GetLoadedAnimation();
  if (!animation || !animation->GetImage()) return call.ReturnResult(zamErrGeneral);
  const size_t area = AreaOf(width, height);
  // Checked before the loop, so that a rectangle that is too large leaves the array untouched
  // instead of half filled.
  if (area > RTMArray::kMaxElements) return kIndexBeyondBound;

  for (size_t index = 0; index < area; ++index) {
    const Point at = PositionOf(index, {x, y}, width);
    const uint32_t value = GetImagePixel(*animation->GetImage(), at.x, at.y);
    // An integer already in the array is given the new value in place, which spares a new object
    // per pixel when the script reads into the same array again. Anything else is replaced by a
    // new integer.
    if (auto* element = As<RTMInteger>(pixels->Elements().At(index))) {
      element->SetValue(value);
    } else {
      pixels->Elements().Set(index, call.Context().NewInteger(value));
    }
  }
  return call.Return();
}

ZAMError SetPixelRect(RTMResource& resource, MethodCall& call, RTMArray* pixels, int32_t x,
                      int32_t y, int32_t width, int32_t height) {
  if (!pixels) return kNoPixelArray;
  const std::shared_ptr<const PIXImageBuffer> image = LoadedImage(resource);
  if (!image) return call.ReturnResult(zamErrGeneral);

  // A short array fills only the start of the rectangle. For 4 by 4 pixels and 10 elements, two
  // rows and two pixels of the third are written.
  const size_t count = std::min(AreaOf(width, height), pixels->Elements().size());
  for (size_t index = 0; index < count; ++index) {
    const auto* const element = As<RTMInteger>(pixels->Elements()[index]);
    const Point at = PositionOf(index, {x, y}, width);
    // An element that is not an integer is passed over and its pixel keeps its colour, but it
    // still takes up a place, so those after it do not shift.
    if (element) SetImagePixel(*image, at.x, at.y, static_cast<uint32_t>(element->Value()));
  }
  return call.Return();
}

}  // namespace

// The names are qualified because RTMResource has members called Play, Stop and so on, and inside
// this member function those would be found first. The numbers are the least and most arguments,
// counting the resource. The pixel methods must stay LockedMethod, as their functions take no lock
// themselves.
const MethodTable& RTMResource::Methods() {
  static const MethodTable table(
      {
          Method<pimora::LoadImage>(u"LoadImage", 2),
          Method<pimora::LoadSound>(u"LoadSound", 2, 3),
          Method<pimora::LoadMidi>(u"LoadMidi", 2),
          Method<pimora::SaveImage>(u"SaveImage", 2, 3),
          Method<pimora::Release>(u"Release", 1),
          Method<pimora::AttachSound>(u"AttachSound", 2),
          Method<pimora::Play>(u"Play", 1, 3),
          Method<pimora::PlayFrom>(u"PlayFrom", 1, 6),
          Method<pimora::SetRewindingPortion>(u"SetRewindingPortion", 1, 4),
          Method<pimora::Stop>(u"Stop", 1),
          Method<pimora::Pause>(u"Pause", 1),
          Method<pimora::Restart>(u"Restart", 1),
          Method<pimora::GetVolume>(u"GetVolume", 3),
          Method<pimora::SetVolume>(u"SetVolume", 3),
          Method<pimora::GetTotalVolume>(u"GetTotalVolume", 2),
          Method<pimora::SetTotalVolume>(u"SetTotalVolume", 3),
          Method<pimora::IsPlaying>(u"IsPlaying", 1),
          Method<pimora::GetPlayingPosition>(u"GetPlayingPosition", 1),
          Method<pimora::GetInfo>(u"GetInfo", 1),
          Method<pimora::GetImageInfo>(u"GetImageInfo", 1),
          Method<pimora::GetSoundInfo>(u"GetSoundInfo", 1),
          Method<pimora::SetVolumeEnvelope>(u"SetVolumeEnvelope", 3),
          Method<pimora::CancelVolumeEnvelope>(u"CancelVolumeEnvelope", 1),
          Method<pimora::IsPendingEnvelope>(u"IsPendingEnvelope", 1),
          LockedMethod<pimora::GetPixel>(u"GetPixel", 3),
          LockedMethod<pimora::GetPixelRect>(u"GetPixelRect", 6),
          LockedMethod<pimora::SetPixelRect>(u"SetPixelRect", 6),
      },
      {.unknown_name = kUnknownMethod, .bad_index = kUnknownMethod});
  return table;
}

}  // namespace pimora
