/*
 * Keeps a skin in two forms at once: as the form manager's own resources and as script variables
 * that borrow the same media. Loading fills both, DeleteContents empties both, and CreateFormPage
 * builds a sprite's page from a loaded form. Changes to the skin happen under the tree lock, and a
 * save records just the file name, from which Load reads the skin again.
 */
#include "host/graphics/resource/resource_manager.h"

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/xml/description.h"
#include "host/graphics/script_files.h"
#include "host/graphics/sprite/sprite.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/method_table.h"
#include "sprite/core/tree_lock.h"

namespace pimora {
namespace {

ZAMError ScriptLoadResource(RTMResourceManager& manager, MethodCall& call) {
  // One script method covers both overloads: the argument decides whether the name or the stream
  // version runs.
  return LoadFromArgument(
      call, [&](std::u16string_view name) { return manager.LoadResource(name, &call.Context()); },
      [&](ZAMFileObject& stream) { return manager.LoadResource(stream); });
}

ZAMError ScriptDeleteContents(RTMResourceManager& manager, MethodCall& call) {
  manager.DeleteContents();
  return call.Return();
}

ZAMError ScriptCreateFormPage(RTMResourceManager& manager, MethodCall& call, RTMSprite* sprite,
                              const std::u16string& form_id) {
  if (!sprite) return u"Sprite オブジェクトが指定されていません。";
  return call.ReturnResult(manager.CreateFormPage(*sprite, form_id));
}

}  // namespace

const MethodTable& RTMResourceManager::Methods() {
  // Built once, on the first call. Each number is one above the count of script arguments:
  // DeleteContents takes none and has 1, CreateFormPage takes a sprite and a form id and has 3.
  static const MethodTable table(
      {
          Method<ScriptLoadResource>(u"LoadResource", 2),
          Method<ScriptDeleteContents>(u"DeleteContents", 1),
          Method<ScriptCreateFormPage>(u"CreateFormPage", 3),
      },
      {.unknown_name = u"ResourceManager 型の定義されていないメンバ関数を呼び出そうとしています。",
       .bad_index = u"ResourceManager 型の定義されていないメンバ関数を呼び出そうとしました。"});
  return table;
}

RTMResourceManager::~RTMResourceManager() {
  // DeleteContents takes this lock again while it is held here, so the lock has to allow nesting
  // on one thread.
  const ScopedTreeLock lock;
  UnlinkReferrers();
  DeleteContents();
}

void RTMResourceManager::DetachReferrers(RTMValueContext& context) {
  const ScopedTreeLock lock;
  RTMGlobal::DetachReferrers(context);
}

// The copy starts empty: neither the skin nor its file name passes to it.
ValuePtr RTMResourceManager::Duplicate() { return std::make_unique<RTMResourceManager>(); }

// The skin

ZAMError RTMResourceManager::LoadResource(std::u16string_view name, RTMValueContext* context) {
  std::u16string own_name(name);  // It may be stored in this very table.
  DeleteContents();
  const std::unique_ptr<ZAMFileObject> stream = OpenFileStream(own_name, context);
  // The old skin is already gone at this point, so a file that does not open leaves the manager
  // empty and nameless.
  if (!stream) return zamErrGeneral;
  file_name_ = std::move(own_name);
  return LoadResource(*stream);
}

ZAMError RTMResourceManager::LoadResource(ZAMFileObject& stream) {
  const ScopedTreeLock lock;
  EDescription description;
  return LoadSkin(stream, description);
}

ZAMError RTMResourceManager::AddResource(std::u16string_view id,
                                         std::shared_ptr<ZAMObject> object) {
  // The variable gets a copy of the pointer before the base class takes the original. Moving it
  // first would leave the variable with a null medium.
  AddVariable(id, std::make_unique<RTMResource>(object));
  return EFormResourceManager::AddResource(id, std::move(object));
}

void RTMResourceManager::DeleteContents() {
  const ScopedTreeLock lock;
  RemoveAll();
  EFormResourceManager::DeleteContents();
  file_name_.clear();
}

ZAMError RTMResourceManager::CreateFormPage(RTMSprite& sprite, std::u16string_view form_id) {
  const ScopedTreeLock lock;
  const EDescription* const form = FindForm(form_id);
  // An unknown form is refused before the sprite is touched, so it keeps what it shows.
  if (!form) return zamErrGeneral;

  // From here on the old contents are lost, even if building the page then fails.
  sprite.Release().Ignore();
  sprite.SetNextControlPriority(0);
  // The background comes first, and if it fails the controls are not attempted. SetForm is reached
  // after both succeed.
  if (BuildPageBackground(sprite, *form).Failed() || BuildPageControls(sprite, *form).Failed()) {
    return zamErrGeneral;
  }
  sprite.SetForm(form_id, *this);
  return zamErrSuccess;
}

// Persistence: only the file's name.

ZAMError RTMResourceManager::Save(ZAMFileObject& file, RTMValueContext&) {
  BinaryWriter out(file);
  out.WriteCountedWideText(file_name_);
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMResourceManager::Load(ZAMFileObject& file, RTMValueContext& context) {
  BinaryReader in(file);
  const std::u16string name = in.ReadCountedWideText();
  // A damaged record returns here, with the present skin still in place.
  RETURN_IF_ERROR(in.Result());
  if (!name.empty()) return LoadResource(name, &context);
  // An empty name was saved without a skin file, so the present skin must not outlive the load.
  DeleteContents();
  return zamErrSuccess;
}

ZAMError RTMResourceManager::DumpObject(EStreamBuffer& out, int, RTMValueContext&) {
  DumpText(out, u"skin file = \"" + file_name_ + u"\"");
  return zamErrSuccess;
}

}  // namespace pimora
