// Reads skins, and builds their pages into trees of controls.
//
// A skin is an archive of pictures and sounds with one description, "system.inf":
//
//   <skin>
//     <resource> <image id="ui" src="ui.yav"/> <sound id="click" src="click.hux"/> </resource>
//     <declare_style> <style id="ok"> <normal image="ui:RECT(0,0,64,24)"/> </style>
//     </declare_style> <page id="title" bg="ui"> <button id="start" style="ok" x="8" y="8"/>
//     </page>
//   </skin>
//
// Only a skin that cannot be read at all is an error. Anything else goes to ReportError() and is
// left out. Controls share the images that they show, so they may outlive the manager.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/object.h"
#include "image/image_buffer.h"
#include "sprite/controls/text_style.h"
#include "sprite/forms/id_table.h"

namespace pimora {

class EDescription;
class ESpriteInterface;
class PIXAnimation;
class TOVAKArchive;
class ZAMFileObject;

class EFormResourceManager : public ZAMObject {
  ZAM_CLASS(EFormResourceManager, ZAMObject);

  // What "id" or "id:RECT(x,y,width,height)" names.
  struct ResourceReference {
    PIXAnimation* animation = nullptr;  // Null: no image.
    std::optional<Box> part = std::nullopt;
  };

  EFormResourceManager();
  ~EFormResourceManager() override;
  EFormResourceManager(const EFormResourceManager&) = delete;
  EFormResourceManager& operator=(const EFormResourceManager&) = delete;

  // Loading.

  // Adds to the resources and styles, and replaces the forms. `description` receives the document
  // and is not needed afterwards.
  virtual ZAMError LoadSkin(ZAMFileObject& file, EDescription& description);
  // A PIXAnimation or a HUXSoundStream.
  virtual ZAMError AddResource(std::u16string_view id, std::shared_ptr<ZAMObject> object);
  virtual void DeleteContents();
  void DeleteForms();
  virtual void ReportError(std::u16string_view message);

  // Looking up. What is not there is null.

  virtual ZAMObject* FindResource(std::u16string_view id) const;
  virtual const EDescription* FindStyle(std::u16string_view id) const;
  EDescription* FindEditableStyle(std::u16string_view id) { return styles_.Find(id); }
  const EDescription* FindForm(std::u16string_view id) const;
  ResourceReference ParseResourceReference(std::u16string_view text) const;
  // Shares the resource's pixels. A rectangle is clipped to the image.
  ImageRef GetImageView(std::u16string_view text) const;

  // Building. Call these two in turn. The first fails when the background is not to be had.

  virtual ZAMError BuildPageBackground(ESpriteInterface& container, const EDescription& page);
  virtual ZAMError BuildPageControls(ESpriteInterface& container, const EDescription& page);

  // From the children <arrange>, <font>, <text>, <shadow> and <border>. Replaces all of `style`.
  static void ReadTextStyle(TextStyleParam& style, const EDescription& element);

 protected:
  using Control = std::unique_ptr<ESpriteInterface>;

  virtual ZAMError ReadResources(const EDescription& resources, TOVAKArchive& archive);
  virtual ZAMError ReadResource(const EDescription& element, TOVAKArchive& archive);
  virtual ZAMError ReadStyles(const EDescription& styles);
  virtual ZAMError ReadStyle(const EDescription& element);
  void ReadForms(const EDescription& skin);

  virtual ZAMError BuildControl(ESpriteInterface& container, const EDescription& element);
  virtual Control CreateControl(ESpriteInterface& container, const EDescription& element);

  // One for each tag. They give null when they fail.
  virtual Control ReadImage(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadStaticFrame(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadStaticText(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadProgressBar(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadButton(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadScrollBar(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadEditText(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadListView(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadComboList(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadObject(ESpriteInterface& container, const EDescription& element);
  virtual Control ReadOtherElement(ESpriteInterface& container, const EDescription& element);

 private:
  ZAMError ReadImageResource(const EDescription& element, TOVAKArchive& archive);
  ZAMError ReadSoundResource(const EDescription& element, TOVAKArchive& archive);
  ZAMError CreateBackground(ESpriteInterface& container, const EDescription& page);
  const EDescription* FindStyleOf(const EDescription& control);

  IdTable<ZAMObject> resources_;
  IdTable<EDescription> styles_;
  IdTable<EDescription> forms_;

  int32_t nesting_depth_ = 0;  // Of the <object> elements being built.
  int32_t nested_count_ = 0;   // Objects made so far inside the outermost of them.
  // Owns nothing. Pages watch it to learn that the manager is gone.
  const std::shared_ptr<EFormResourceManager> self_;
};

}  // namespace pimora
