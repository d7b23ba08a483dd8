// The script's InputFilter: an engine filter that knows which Window it is open on, so that it can
// wait for that window's display and find it again in a restored game.
#pragma once

#include <memory>

#include "engine/window/input/input_filter.h"
#include "script/object/values/reference.h"

namespace pimora {

class RTMWindow;

class RTMInputFilter final : public RTMObject, public EInputFilter {
  ZAM_CLASS(RTMInputFilter, RTMObject, EInputFilter);
  using RTMObject::IsKindOf;

  static constexpr std::u16string_view kTypeName = u"InputFilter";

  // Saved games hold these numbers.
  enum class OpenMode : int32_t {
    kClosed = 0,
    kOnWindow = 1,       // Sees each message before the controls do,
    kThroughSprite = 2,  // or only what they leave.
  };

  ~RTMInputFilter() override;

  // Reads the key assignments from an XML file, which also detaches the filter.
  ZAMError LoadInputFilter(std::u16string_view name, RTMValueContext* context);

  // Keeps the window alive until Close().
  void Open(RTMWindow& window, OpenMode mode);
  void Close();
  // In the mode last chosen: at once if the window has a display, and otherwise when it gets one.
  void AttachTo(RTMWindow& window);
  // Like AttachTo(), these leave the link to the script's Window as it is.
  void SetOpenMode(OpenMode mode) { mode_ = mode; }
  void Detach();

  // In the window's image when open through its sprite, in its client area when open on it, and on
  // the screen when closed.
  Point GetCursorPos() const;
  void MoveCursorPos(Point position) const;

  std::u16string_view GetTypeName() const override { return kTypeName; }

  // Copies take the settings and the assignments, and are closed.
  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  RTMObject* GetSavedMember(int32_t index) override;
  // Drops the queued events.
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void DetachReferrers(RTMValueContext& context) override;

 private:
  static constexpr int32_t kWindowMember = 0;

  ZAMError CopySettingsFrom(const RTMInputFilter& source);
  ZAMError ParseSettings(EStreamBuffer& text);

  RTMReference script_window_;
  OpenMode mode_ = OpenMode::kClosed;
  // Owns nothing. A window without a display watches it, so dropping it withdraws the filter.
  std::shared_ptr<RTMInputFilter> pending_;
};

}  // namespace pimora
