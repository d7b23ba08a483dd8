// The script's ToneFilter: a curve for each channel, which a sprite runs over what it repaints.
// Window threads apply filters under the tree lock, so every operation that changes one takes it.
#pragma once

#include <array>

#include "image/raster/image_filters.h"
#include "script/object/object.h"

namespace pimora {

// Scripts and filter files hold these values.
enum ToneFilterFlag : int32_t {
  kToneKeepsZero = 1,      // Setting the curves makes each start at 0.
  kTonePremultiplies = 2,  // Afterwards the colours are multiplied by the new alpha.
  kToneInLumaChroma = 4,   // The first three curves are for Y, Cb and Cr.
};

class RTMToneFilter final : public RTMObject {
  ZAM_CLASS(RTMToneFilter, RTMObject);

  static constexpr std::u16string_view kTypeName = u"ToneFilter";

  // In the order of a pixel's bytes.
  enum Channel : size_t { kBlue, kGreen, kRed, kAlpha, kChannelCount };
  using Tables = std::array<ToneTable, kChannelCount>;

  // What BuildToneTable() takes.
  struct Tone {
    int32_t value = 0;
    int32_t type = kToneLevels;
  };

  RTMToneFilter();
  ~RTMToneFilter() override;

  // A curve that the file lacks stays as it is.
  ZAMError LoadFilterFile(std::u16string_view name, RTMValueContext* context);
  Tables GetToneTables() const { return GetSettings().tables; }
  void SetToneTables(const Tables& tables, int32_t flags);
  void SetGeneralTone(const std::array<Tone, kChannelCount>& tones, int32_t flags);
  // From `first` at degree 0 to `second` at 256. Either may be this filter.
  void Morphing(const RTMToneFilter& first, const RTMToneFilter& second, int32_t degree);

  // In place. The caller holds the tree lock.
  void ApplyFilter(const PIXImageBuffer& image) const;

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void DetachReferrers(RTMValueContext& context) override;

 private:
  struct Settings {
    int32_t flags = 0;
    Tables tables{};
  };

  Settings GetSettings() const;
  void SetSettings(const Settings& settings);

  Settings settings_;
};

}  // namespace pimora
