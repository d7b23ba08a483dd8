// Loading a skin and looking things up in it. Pages are built in page_builder.cpp.
#include "sprite/forms/form_resource_manager.h"

#include "base/diagnostics/trace.h"
#include "base/io/stream_buffer.h"
#include "base/text/text_stream.h"
#include "base/xml/description.h"
#include "codec/archive/archive.h"
#include "image/holder/animation.h"
#include "image/yav/yav_file.h"
#include "platform/text/cp932.h"
#include "platform/text/unicode.h"
#include "sound/hux/sound_stream.h"

namespace pimora {
namespace {

using SoundMode = HUXSoundStream::Mode;

constexpr char16_t kCannotOpen[] = u" を開けませんでした。";
constexpr char16_t kCannotRead[] = u" を読み込めませんでした。";

// Of the picture that stands in for a broken one.
constexpr int32_t kBlankImageSide = 16;
// A sound of fewer samples is worth decoding in advance.
constexpr uint32_t kShortestStreamedSound = 100000;

// Leaves the file at its start.
std::optional<SoundMode> ChooseSoundMode(std::u16string_view way, ZAMFileObject& file) {
  // An explicit choice is taken at its word before the file is touched. A missing or unknown `way`
  // falls through to the probe below, which gives no mode unless YAVFile finds sound information.
  if (way == u"static") return SoundMode::kDecoded;
  if (way == u"dynamic") return SoundMode::kStreamFromMemory;

  YAVFile header;
  const bool is_sound = header.Open(file, YAVFile::Depth::kHeader).Succeeded() &&
                        header.Has(YAVFile::kFoundSoundInfo);
  header.Close().Ignore();
  // The probe has read part of the file, and the caller opens the sound from the same file object,
  // so the position must go back to the start even when the probe failed.
  file.LargeSeek(0);
  if (!is_sound) return std::nullopt;
  const bool is_short = header.GetSoundInfo().sample_count < kShortestStreamedSound;
  return is_short ? SoundMode::kDecoded : SoundMode::kStreamFromMemory;
}

// "(x, y, width, height)"
std::optional<Box> ParseBox(EStreamWideString& text) {
  Box box;
  // The first round wants "(" and the later ones ",", because exchange() hands out the old
  // separator while storing the comma. "(0,0,64,24)" thus fills x, y, width and height with 0, 0,
  // 64 and 24. A missing separator or number gives up the whole box.
  std::u16string_view separator = u"(";
  for (int32_t* value : {&box.x, &box.y, &box.width, &box.height}) {
    if (text.AcceptChar(std::exchange(separator, u",")) == 0) return std::nullopt;
    const int radix = text.GetNumberRadix();
    if (radix == EStreamWideString::kNoNumber) return std::nullopt;
    *value = SaturateCoordinate(text.GetInteger64(radix));
  }
  return text.AcceptChar(u")") != 0 ? std::optional(box) : std::nullopt;
}

}  // namespace

// The empty deleter matters: with the default one, destroying self_ would delete the manager again
// from inside its own destruction.
EFormResourceManager::EFormResourceManager() : self_(this, [](EFormResourceManager*) {}) {}
EFormResourceManager::~EFormResourceManager() = default;

void EFormResourceManager::DeleteContents() {
  resources_.Clear();
  styles_.Clear();
  DeleteForms();
}

void EFormResourceManager::DeleteForms() { forms_.Clear(); }

void EFormResourceManager::ReportError(std::u16string_view message) {
  zamDebugTrace("%s\n", platform::ToUtf8(message).c_str());
}

// Loading

ZAMError EFormResourceManager::LoadSkin(ZAMFileObject& file, EDescription& description) {
  TOVAKArchive archive;
  if (archive.Open(file).Failed()) return u"VELK 書庫ファイルを開けませんでした";

  EStreamBuffer text;
  if (archive.OpenFile("system.inf").Failed() || text.ReadFromFile(archive).Failed()) {
    return u"system.inf を開けませんでした";
  }
  archive.CloseFile().Ignore();
  // Whatever comes before a syntax error is used.
  description.ReadDescription(text, XMLMode::kDeclared).Ignore();

  const EDescription* const skin = description.GetElement(u"skin");
  if (skin == nullptr) return u"<skin> タグが見つかりません";
  const EDescription* const resources = skin->GetElement(u"resource");
  if (resources != nullptr && ReadResources(*resources, archive).Failed()) {
    return u"リソースの読み込みに失敗しました";
  }
  const EDescription* const styles = skin->GetElement(u"declare_style");
  if (styles != nullptr && ReadStyles(*styles).Failed()) return u"スタイルの読み込みに失敗しました";

  // The forms are swapped only after resources and styles have been read, so a failure above
  // leaves the earlier forms in place. What was already added to resources_ stays, though.
  DeleteForms();
  ReadForms(*skin);
  return zamErrSuccess;
}

ZAMError EFormResourceManager::ReadResources(const EDescription& resources, TOVAKArchive& archive) {
  for (const EDescription* element : resources.GetElements())
    ReadResource(*element, archive).Ignore();
  return zamErrSuccess;
}

ZAMError EFormResourceManager::ReadResource(const EDescription& element, TOVAKArchive& archive) {
  ZAMError result = zamErrGeneral;
  if (element.GetTagName() == u"image") result = ReadImageResource(element, archive);
  if (element.GetTagName() == u"sound") result = ReadSoundResource(element, archive);
  archive.CloseFile().Ignore();
  return result;
}

ZAMError EFormResourceManager::ReadImageResource(const EDescription& element,
                                                 TOVAKArchive& archive) {
  const EWideString path = element.GetAttrString(u"src");
  auto animation = std::make_unique<PIXAnimation>();
  const bool opened = archive.OpenFileByPath(platform::EncodeCp932(path)).Succeeded();
  const bool loaded = opened && animation->LoadImage(archive).Succeeded();
  // A failed picture is reported yet still registered under its ID, as a blank of 16 by 16.
  // References to it therefore keep resolving: "ui:RECT(0,0,64,24)" on the blank gives a view of
  // 16 by 16 through GetImageView(). The caller still gets an error.
  if (!loaded) {
    ReportError(u"image タグ : " + path + (opened ? kCannotRead : kCannotOpen));
    animation->CreateImage(kImageRgba, kBlankImageSide, kBlankImageSide, 32);
  }
  RETURN_IF_ERROR(AddResource(element.GetAttrString(u"id"), std::move(animation)));
  return SuccessIf(loaded);
}

ZAMError EFormResourceManager::ReadSoundResource(const EDescription& element,
                                                 TOVAKArchive& archive) {
  const EWideString path = element.GetAttrString(u"src");
  const bool opened = archive.OpenFileByPath(platform::EncodeCp932(path)).Succeeded();
  const std::optional<SoundMode> mode =
      opened ? ChooseSoundMode(element.GetAttrString(u"way"), archive) : std::nullopt;

  auto sound = std::make_unique<HUXSoundStream>();
  if (!mode || sound->Open(archive, *mode).Failed()) {
    ReportError(u"sound タグ : " + path + (opened ? kCannotRead : kCannotOpen));
    return zamErrGeneral;
  }
  return AddResource(element.GetAttrString(u"id"), std::move(sound));
}

ZAMError EFormResourceManager::AddResource(std::u16string_view id,
                                           std::shared_ptr<ZAMObject> object) {
  // Namesakes are kept, not replaced. In a table with no other IDs, the second of two is found,
  // since (0 + 2 - 1) / 2 is 0. After a third, the search lands on index 1, which is again the
  // second.
  resources_.Insert(id, std::move(object));
  return zamErrSuccess;
}

ZAMError EFormResourceManager::ReadStyles(const EDescription& styles) {
  for (const EDescription* element : styles.GetElements()) ReadStyle(*element).Ignore();
  return zamErrSuccess;
}

ZAMError EFormResourceManager::ReadStyle(const EDescription& element) {
  // A comment would otherwise pass for the style of every control that names none.
  if (element.IsComment() || element.IsTextRun()) return zamErrSuccess;
  styles_.Insert(element.GetAttrString(u"id"), std::make_unique<EDescription>(element));
  return zamErrSuccess;
}

void EFormResourceManager::ReadForms(const EDescription& skin) {
  for (const EDescription* element : skin.GetElements()) {
    if (element->GetTagName() != u"window" && element->GetTagName() != u"page") continue;
    // Within one skin the last form of an ID wins, whereas resources and styles keep their
    // namesakes.
    forms_.InsertOrReplace(element->GetAttrString(u"id"), std::make_unique<EDescription>(*element));
  }
}

// Looking up

ZAMObject* EFormResourceManager::FindResource(std::u16string_view id) const {
  return resources_.Find(id);
}

const EDescription* EFormResourceManager::FindStyle(std::u16string_view id) const {
  return styles_.Find(id);
}

const EDescription* EFormResourceManager::FindForm(std::u16string_view id) const {
  return forms_.Find(id);
}

EFormResourceManager::ResourceReference EFormResourceManager::ParseResourceReference(
    std::u16string_view text) const {
  EStreamWideString stream(text);
  auto* const animation = CastTo<PIXAnimation>(FindResource(stream.GetStringUntil(u':')));
  // An animation without an image counts as missing, so callers that get a non-null animation may
  // dereference GetImage() without a test, as GetImageView() and CreateBackground() do.
  if (animation == nullptr || animation->GetImage() == nullptr) return {};
  // Other text after the colon is ignored and the whole picture is meant, whereas a RECT that does
  // not parse makes the reference empty.
  if (!stream.AcceptToken(u"RECT")) return {animation};

  const std::optional<Box> part = ParseBox(stream);
  return part ? ResourceReference{animation, part} : ResourceReference{};
}

ImageRef EFormResourceManager::GetImageView(std::u16string_view text) const {
  const ResourceReference reference = ParseResourceReference(text);
  if (reference.animation == nullptr) return nullptr;
  PIXImageBuffer* const image = reference.animation->GetImage();
  if (!reference.part) return ImageRef::Share(image);

  const Rect rect = reference.part->ToRect().Intersection(image->Bounds());
  // A box with x 90 and width 20 on a picture 100 wide keeps 10 columns. One wholly outside gives
  // null, not an empty view.
  return rect.IsEmpty() ? nullptr : CreateImageBufferReference(*image, &rect, kCreateSharedPixels);
}

}  // namespace pimora
