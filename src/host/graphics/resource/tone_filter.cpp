/*
 * Holds a tone curve for each colour channel and a set of flags, and runs the pixels of an image
 * through them. The script's calls arrive in the functions at the top, which read the arguments
 * and pass them to the filter. A filter in use is changed by building complete settings aside and
 * storing them with SetSettings under the tree lock, so a reader that holds the lock never meets
 * half-changed curves.
 */
#include "host/graphics/resource/tone_filter.h"

#include <numeric>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "codec/container/container_file.h"
#include "host/graphics/script_files.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

// The degree at which Morphing has gone all the way to the second filter.
constexpr uint32_t kFullDegree = 256;

// The records of a filter file, by channel. Any of them may be missing or short.
constexpr UXCRecordId kTableRecords[] = {"blue    ", "green   ", "red     ", "alpha   "};
// Record names are padded with spaces to eight characters, and the comparison needs the padding.
constexpr UXCRecordId kFlagsRecord = "info    ";

// The table starts as zeros because a failure to build it is ignored, and Morphing reads every
// entry it needs without asking.
ToneTable ScalingTable(int32_t level) {
  ToneTable table{};
  BuildToneTable(table, level, kToneLevels).Ignore();
  return table;
}

ZAMError ScriptLoadFilterFile(RTMToneFilter& filter, MethodCall& call, std::u16string_view name) {
  return call.ReturnResult(filter.LoadFilterFile(name, &call.Context()));
}

// The arguments are pairs of value and type for red, green, blue and alpha, in that order, while
// the array is indexed by channel number. Argument 0 is the filter, so red takes 1 and 2, alpha
// takes 7 and 8, and the flags are 9. They may be left out and are 0 then.
ZAMError ScriptSetGeneralTone(RTMToneFilter& filter, MethodCall& call) {
  std::array<RTMToneFilter::Tone, RTMToneFilter::kChannelCount> tones;
  size_t argument = 1;
  for (const size_t channel :
       {RTMToneFilter::kRed, RTMToneFilter::kGreen, RTMToneFilter::kBlue, RTMToneFilter::kAlpha}) {
    RETURN_IF_ERROR(call.Read(argument++, tones[channel].value));
    RETURN_IF_ERROR(call.Read(argument++, tones[channel].type));
  }
  int32_t flags = 0;
  RETURN_IF_ERROR(call.Read(argument, flags));
  filter.SetGeneralTone(tones, flags);
  return call.Return();
}

ZAMError ScriptMorphingFilter(RTMToneFilter& filter, MethodCall& call, RTMToneFilter* first,
                              RTMToneFilter* second, int32_t degree) {
  if (!first || !second) return u"引数に ToneFilter オブジェクトが渡されていません。";
  filter.Morphing(*first, *second, degree);
  return call.Return();
}

}  // namespace

const MethodTable& RTMToneFilter::Methods() {
  static const MethodTable table(
      {
          Method<ScriptLoadFilterFile>(u"LoadFilterFile", 2),
          Method<ScriptSetGeneralTone>(u"SetGeneralTone", 9, 10),
          Method<ScriptMorphingFilter>(u"MorphingFilter", 4),
      },
      {.unknown_name = u"ToneFilter の定義されていないメンバ関数を呼び出そうとしています。",
       .bad_index = u"ToneFilter の定義されていないメンバ関数を呼び出そうとしました。"});
  return table;
}

// Starts with curves that change nothing: each entry holds its own index, so 200 stays 200.
RTMToneFilter::RTMToneFilter() {
  for (ToneTable& table : settings_.tables) std::iota(table.begin(), table.end(), uint8_t{0});
}

// Sprites reach the filter through References, and must not find it half destroyed.
RTMToneFilter::~RTMToneFilter() {
  const ScopedTreeLock lock;
  UnlinkReferrers();
}

void RTMToneFilter::DetachReferrers(RTMValueContext& context) {
  const ScopedTreeLock lock;
  RTMObject::DetachReferrers(context);
}

// The curves

RTMToneFilter::Settings RTMToneFilter::GetSettings() const {
  const ScopedTreeLock lock;
  return settings_;
}

void RTMToneFilter::SetSettings(const Settings& settings) {
  const ScopedTreeLock lock;
  settings_ = settings;
}

// Everything is read into a copy that is stored at the end, so a file that does not open leaves
// the filter as it was. The stream is declared before the container and so outlives it.
ZAMError RTMToneFilter::LoadFilterFile(std::u16string_view name, RTMValueContext* context) {
  const std::unique_ptr<ZAMFileObject> stream = OpenFileStream(name, context);
  UXCFile container;
  if (!stream || container.Open(*stream).Failed()) return zamErrGeneral;

  // Starting from the present tables lets a channel without a record keep its curve. The flags are
  // not carried over.
  Settings settings = {.tables = GetToneTables()};
  while (container.DescendRecord().Succeeded()) {
    const UXCRecordId id = container.GetRecordId();
    if (id == kFlagsRecord) settings.flags = BinaryReader(container).ReadI32();
    for (size_t channel = 0; channel < kChannelCount; ++channel) {
      ToneTable& table = settings.tables[channel];
      if (id == kTableRecords[channel]) container.ReadFully(table.data(), table.size());
    }
    // Each record has to be left again before the next one can be entered, including those whose
    // name is not known here.
    container.AscendRecord().Ignore();
  }
  SetSettings(settings);
  return zamErrSuccess;
}

void RTMToneFilter::SetToneTables(const Tables& tables, int32_t flags) {
  Settings settings = {flags, tables};
  if ((flags & kToneKeepsZero) != 0) {
    // Done on the copy, after the curves are built, so that level 0 stays 0 whatever the curve
    // says.
    for (ToneTable& table : settings.tables) table[0] = 0;
  }
  SetSettings(settings);
}

// A channel with an unknown type keeps its curve.
void RTMToneFilter::SetGeneralTone(const std::array<Tone, kChannelCount>& tones, int32_t flags) {
  Tables tables = GetToneTables();
  for (size_t channel = 0; channel < kChannelCount; ++channel) {
    BuildToneTable(tables[channel], tones[channel].value, tones[channel].type).Ignore();
  }
  SetToneTables(tables, flags);
}

// Mixes the curves of two filters, with the flags taken from the first. Both are copied before
// anything is stored, so this filter may itself be one of the two.
void RTMToneFilter::Morphing(const RTMToneFilter& first, const RTMToneFilter& second,
                             int32_t degree) {
  // The cast makes a negative degree a very large number, so anything outside 0..256 counts as
  // 256.
  const auto share = static_cast<int32_t>(std::min(static_cast<uint32_t>(degree), kFullDegree));
  // The two levels always add up to -256, so what one curve gains the other loses. Degree 64 gives
  // -64 for the first and -192 for the second.
  const ToneTable scale_first = ScalingTable(-share);
  const ToneTable scale_second = ScalingTable(share - int32_t{kFullDegree});

  Settings mixed = first.GetSettings();
  const Tables targets = second.GetToneTables();
  for (size_t channel = 0; channel < kChannelCount; ++channel) {
    ToneTable& table = mixed.tables[channel];
    for (size_t index = 0; index < table.size(); ++index) {
      table[index] =
          static_cast<uint8_t>(scale_first[table[index]] + scale_second[targets[channel][index]]);
    }
  }
  SetSettings(mixed);
}

// A step that the image's format does not allow is passed over.
void RTMToneFilter::ApplyFilter(const PIXImageBuffer& image) const {
  const Tables& tables = settings_.tables;
  PIXImageBuffer luma_chroma = image;
  luma_chroma.format = (image.format & ~kImageModelMask) | kImageLumaChroma;

  // Whether the conversion really happened is remembered, because only then may the pixels be
  // converted back. If it was refused, the curves work on the pixels as they are.
  const bool converted = (settings_.flags & kToneInLumaChroma) != 0 &&
                         ConvertImageFormat(luma_chroma, image).Succeeded();
  ApplyToneTables(image, image, tables[kBlue], tables[kGreen], tables[kRed], tables[kAlpha])
      .Ignore();
  if (converted) ConvertImageFormat(image, luma_chroma).Ignore();

  // Comes last, since the curves are meant for colours that are not yet multiplied by alpha.
  if ((settings_.flags & kTonePremultiplies) != 0 && image.HasAlpha()) {
    PIXImageBuffer view = image;
    MergeAlphaChannel(view, nullptr, nullptr, kAlphaPremultiplied).Ignore();
  }
}

// Operators

ValuePtr RTMToneFilter::Duplicate() {
  auto copy = std::make_unique<RTMToneFilter>();
  copy->settings_ = GetSettings();
  return copy;
}

// Takes over the settings of another filter, not its identity, so references to this one stay
// good. The source is released only on success; after an error the caller still has it.
ZAMError RTMToneFilter::Move(RTMValueContext& context, ValuePtr& source) {
  const auto* const other = CastTo<RTMToneFilter>(FinalValue(source.get()));
  if (!other) return u"ToneFilter オブジェクトへ変換できません。";
  SetSettings(other->GetSettings());
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMToneFilter::UnaryOperate(RTMValueContext&, UnaryOperator) {
  return u"ToneFilter に単項演算子は定義されていません。";
}

ZAMError RTMToneFilter::Operate(RTMValueContext&, BinaryOperator, ValuePtr&) {
  return u"ToneFilter に二項演算子は定義されていません。";
}

ZAMError RTMToneFilter::Compare(RTMValueContext&, int32_t&, Comparison, RTMObject&) {
  return u"ToneFilter に比較演算子は定義されていません。";
}

// Persistence: i32 flags, then the four tables.

ZAMError RTMToneFilter::Save(ZAMFileObject& file, RTMValueContext&) {
  const Settings settings = GetSettings();
  BinaryWriter out(file);
  out.WriteI32(settings.flags);
  for (const ToneTable& table : settings.tables) out.WriteBytes(table);
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMToneFilter::Load(ZAMFileObject& file, RTMValueContext&) {
  BinaryReader in(file);
  Settings settings = {.flags = in.ReadI32()};
  for (ToneTable& table : settings.tables) in.ReadBytes(table.data(), table.size());
  // Checked before storing, so a file that breaks off leaves the filter's present curves alone.
  RETURN_IF_ERROR(in.Result());
  SetSettings(settings);
  return zamErrSuccess;
}

ZAMError RTMToneFilter::DumpObject(EStreamBuffer&, int, RTMValueContext&) { return zamErrSuccess; }

}  // namespace pimora
