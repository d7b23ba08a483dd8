// The form inside a sprite: finding its controls, and remembering what the script did to them.
#include "base/xml/description.h"
#include "base/xml/xml_stream.h"
#include "host/graphics/devices.h"
#include "host/graphics/resource/resource_manager.h"
#include "host/graphics/sprite/sprite.h"
#include "image/holder/animation.h"
#include "script/object/value_context.h"
#include "sound/wave/wave_sound.h"

namespace pimora {
namespace {

// A recorded change takes one course: the setter finds the control, changes it, then stores the
// value in `control_states_` under the control's path and an entry name. ReplayControlStates feeds
// such a table through the same setters, so the controls end up both changed and recorded. SetForm
// has to come before a replay, because it empties the table. Sounds are looked up in the form's
// manager before the base class is asked.
constexpr char16_t kPathSeparator = u'\\';

// The entries of a control's record. Saved games hold them.
constexpr std::u16string_view kText = u"text";
constexpr std::u16string_view kFont = u"font";
constexpr std::u16string_view kImage = u"image";
constexpr std::u16string_view kTransparency = u"transparency";
constexpr std::u16string_view kEnabled = u"enabled";
constexpr std::u16string_view kCommand = u"command";

}  // namespace

ESpriteInterface* RTMSprite::FindSpriteByPath(std::u16string_view path, bool nested) {
  if (path.empty()) return this;
  if (!nested) return FindSpriteByID(path, false);

  ESpriteInterface* found = this;
  for (size_t start = 0; found && start <= path.size();) {
    // For `ok\icon` the pieces run from 0 to 2 and from 3 to 7. Without a further separator the
    // end is the path's size, so the next start lies beyond it and stops the loop. A trailing
    // separator causes one more lookup, with an empty ID.
    const size_t end = std::min(path.find(kPathSeparator, start), path.size());
    found = found->FindSpriteByID(path.substr(start, end - start), true);
    start = end + 1;
  }
  return found;
}

void RTMSprite::SetForm(std::u16string_view name, RTMResourceManager& source) {
  form_name_ = name;
  form_source_.SetTarget(&source);
  // The old records describe controls of the previous form.
  control_states_.RemoveAll();
}

EFormResourceManager* RTMSprite::GetFormSource() const {
  return CastTo<EFormResourceManager>(form_source_.Referent());
}

void RTMSprite::DeleteControls() {
  DeleteAdoptedSprites();
  SetFlags(GetFlags() & ~kSpriteTabStop);
}

void RTMSprite::RemoveAllChildren() {
  // Owned controls go first, so that DetachAllSprites is left with children that the sprite merely
  // borrows.
  DeleteControls();
  form_name_.clear();
  DetachAllSprites();
}

ZAMError RTMSprite::PlaySoundByName(std::u16string_view name, int32_t mode) {
  const EFormResourceManager* const skin = GetFormSource();
  auto* const sound = skin ? CastTo<EWaveSound>(skin->FindResource(name)) : nullptr;
  // No form, no such name and a resource that is no wave sound all end here.
  if (!sound) return EAnimationSprite::PlaySoundByName(name, mode);

  sound->SetOutputDevice(&GetSoundMixer());
  sound->SetVolume(1, 1).Ignore();
  // The results are ignored, so a sound found in the form counts as played.
  sound->Play(mode != 0).Ignore();
  return zamErrSuccess;
}

// Recorded changes

RTMHash& RTMSprite::ControlRecord(std::u16string_view path) {
  RTMStrTagEntry& entry = control_states_.FindOrAddEntry(path);
  // A missing record, or a value of another type under that path, is replaced by an empty Hash.
  // The table owns it, so the reference lasts no longer than the entry's value.
  if (!As<RTMHash>(entry.Value())) entry.SetValue(std::make_unique<RTMHash>());
  return *As<RTMHash>(entry.Value());
}

void RTMSprite::SetControlText(std::u16string_view path, std::u16string_view text) {
  ESpriteInterface* const control = FindSpriteByPath(path);
  if (!control) return;
  control->SetSpriteText(text);
  // Reached only when the control exists, so a wrong path leaves no record. With the empty path
  // the sprite's own text is recorded too.
  ControlRecord(path).SetString(kText, text);
}

void RTMSprite::SetControlFontFace(std::u16string_view path, std::u16string_view face) {
  ESpriteInterface* const control = FindSpriteByPath(path);
  if (!control) return;
  control->SetSpriteFontFace(face);
  ControlRecord(path).SetString(kFont, face);
}

void RTMSprite::SetControlImage(std::u16string_view path, std::u16string_view image_name) {
  const EFormResourceManager* const skin = GetFormSource();
  auto* const control = CastTo<EAnimationSprite>(FindSpriteByPath(path));
  if (!skin || !control) return;

  // An animation of that name is preferred to a still image. A name that is neither leaves the
  // control without an image, and is recorded all the same.
  if (const auto* animation = CastTo<PIXAnimation>(skin->FindResource(image_name))) {
    control->AttachAnimation(*animation);
  } else {
    control->DeleteImage();  // With its animation, whose next frame would replace the new image.
    if (const ImageRef view = skin->GetImageView(image_name)) {
      control->CreateImageReference(view.get());
    }
  }
  ControlRecord(path).SetString(kImage, image_name);
}

// The sprite's own transparency is saved with its parameters.
void RTMSprite::SetControlTransparency(std::u16string_view path, int32_t transparency) {
  ESpriteInterface* const control = FindSpriteByPath(path);
  if (!control) return;
  control->SetTransparency(static_cast<uint32_t>(transparency));
  if (!path.empty()) ControlRecord(path).SetInteger(kTransparency, transparency);
}

void RTMSprite::EnableControl(std::u16string_view path, bool enable) {
  ESpriteInterface* const control = FindSpriteByPath(path);
  if (!control) return;
  control->Enable(enable);
  if (!path.empty()) ControlRecord(path).SetInteger(kEnabled, enable ? 1 : 0);
}

bool RTMSprite::SendControlCommand(std::u16string_view path, std::u16string_view command) {
  ESpriteInterface* const control = FindSpriteByPath(path);
  if (!control) return false;
  EXMLStreamWideString stream(command);
  EDescription description;
  description.ParseDescription(stream).Ignore();  // What came before a mistake still counts.
  control->SendCommand(description).Ignore();
  // Keeps the text, not the parsed description, and replaces the command before it: of several
  // commands to one control, the last is repeated.
  ControlRecord(path).SetString(kCommand, command);
  return true;
}

// `states` must not be the sprite's own, which this writes to.
void RTMSprite::ReplayControlStates(const RTMHash& states) {
  for (int32_t position = 0; const RTMStrTagEntry* entry = states.EntryAt(position); ++position) {
    const auto* record = As<RTMHash>(entry->Value());
    if (!record) continue;
    const std::u16string_view path = entry->Tag();
    // Tells an entry that was never set from one set to empty or 0, so that the form's own value
    // survives.
    const auto has_text = [&](std::u16string_view tag) {
      return As<RTMString>(record->FindTag(tag)) != nullptr;
    };
    const auto has_number = [&](std::u16string_view tag) {
      return As<RTMInteger>(record->FindTag(tag)) != nullptr;
    };

    if (has_text(kText)) SetControlText(path, record->GetString(kText));
    if (has_text(kFont)) SetControlFontFace(path, record->GetString(kFont));
    if (has_text(kImage)) SetControlImage(path, record->GetString(kImage));
    if (has_number(kTransparency)) SetControlTransparency(path, record->GetInteger(kTransparency));
    if (has_number(kEnabled)) EnableControl(path, record->GetInteger(kEnabled) != 0);
    // Comes last, so the command meets a control that already has its other recorded values,
    // whatever order the script used.
    if (has_text(kCommand)) SendControlCommand(path, record->GetString(kCommand));
  }
}

}  // namespace pimora
