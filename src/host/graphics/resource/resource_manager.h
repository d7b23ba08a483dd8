// The script's ResourceManager: a skin, whose pages it builds into sprites. It is also a table that
// has a Resource for each of the skin's pictures and sounds, under that one's ID.
//
// Controls look things up in the skin from a window's thread, so it changes under the tree lock.
#pragma once

#include <string>

#include "script/object/values/global.h"
#include "sprite/forms/form_resource_manager.h"

namespace pimora {

class RTMSprite;

class RTMResourceManager final : public RTMGlobal, public EFormResourceManager {
  ZAM_CLASS(RTMResourceManager, RTMGlobal, EFormResourceManager);
  using RTMGlobal::IsKindOf;

  static constexpr std::u16string_view kTypeName = u"ResourceManager";

  ~RTMResourceManager() override;

  // By name a skin replaces the present one; from a stream it adds to it, and is not saved.
  ZAMError LoadResource(std::u16string_view name, RTMValueContext* context);
  ZAMError LoadResource(ZAMFileObject& stream);
  void DeleteContents() override;

  // Releases the sprite first, unless there is no such page.
  ZAMError CreateFormPage(RTMSprite& sprite, std::u16string_view form_id);

  ZAMError AddResource(std::u16string_view id, std::shared_ptr<ZAMObject> object) override;

  std::u16string_view GetTypeName() const override { return kTypeName; }
  ValuePtr Duplicate() override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void DetachReferrers(RTMValueContext& context) override;

 private:
  std::u16string file_name_;
};

}  // namespace pimora
