// The SuperSprite's methods, and its saved form:
//
//   the Sprite's payload
//   u32 132, and the parameters in that many bytes
//   reference shape source
//   for a MeshWarp: i32 points across, points down, frames; the base grid; the key meshes
//
// The effect itself is made again from these and the sprite's blend degree.
#include <utility>

#include "host/graphics/effects/mesh_effects.h"
#include "host/graphics/effects/super_sprite.h"
#include "host/graphics/locked_method.h"
#include "host/graphics/script_structures.h"
#include "script/object/messages.h"

namespace pimora {

// The order of the visits is also the order in a saved game, so a member moved, added or left out
// shifts all that follow. The type is not among them; it is saved as 4 bytes in front.
template <>
struct ScriptLayout<EffectParam> {
  static constexpr std::u16string_view kName = u"EffectParam";
  // Without the type, which scripts give by name.
  static void Members(auto& param, auto visit) {
    visit(u"nFlags", param.nFlags);
    visit(u"nInterval", param.nInterval);
    visit(u"nDegreeStep", param.nDegreeStep);
    visit(u"nShakingWidth", param.nShakingWidth);
    visit(u"nMeshSize", param.nMeshSize);
    visit(u"nMeshDivision", param.nMeshDivision);
    visit(u"nFrequency", param.nFrequency);
    visit(u"sizeView", param.sizeView);
    visit(u"ptSpeed", param.ptSpeed);
    uint32_t unused = 0;  // Saved games have a word here.
    // The local takes the word on loading and is then dropped, and gives 0 on saving. Without this
    // visit nAlphaRange and all that follows would be read four bytes too early.
    visit(u"", unused);
    visit(u"nAlphaRange", param.nAlphaRange);
    visit(u"nMilliSecPerDegree", param.nMilliSecPerDegree);
    visit(u"ptSmashPoint", param.ptSmashPoint);
    visit(u"rSmashDelay", param.rSmashDelay);
    visit(u"rSmashPower", param.rSmashPower);
    visit(u"rRandomPower", param.rRandomPower);
    visit(u"rDeceleration", param.rDeceleration);
    visit(u"vVelocity", param.vVelocity);
    visit(u"vGravity", param.vGravity);
    visit(u"vRevSpeed", param.vRevSpeed);
    visit(u"vRevRandom", param.vRevRandom);
  }
};

namespace {

constexpr EffectParam kScriptDefaults = {.nAlphaRange = 1, .nMilliSecPerDegree = 1000};
// The type takes 4 bytes, nFlags to nFrequency 28, sizeView and ptSpeed 16, the unused word 4, the
// next two numbers 8, ptSmashPoint 8, the four single reals 16 and the four vectors 48.
constexpr uint32_t kSavedParamSize = 132;
constexpr size_t kSavedPointSize = 8;

// Methods

ZAMError SetEffectParameter(RTMSuperSprite& sprite, MethodCall& call) {
  const RTMStructure* const structure = NamedStructureArgument<EffectParam>(call, 1);
  if (!structure) return u"引数に EffectParam が指定されていません。";
  RTMResource* shape = nullptr;
  RETURN_IF_ERROR(call.Read(2, shape));

  EffectParam param = ReadStructure(structure, kScriptDefaults);
  // The layout above leaves the type out, so ReadStructure cannot fill it, and it is looked up by
  // name before the effect is applied.
  param.type = FindEffectType(structure->GetMemberString(u"strType", u""));
  sprite.ApplyEffect(param, shape);
  return call.Return();
}

// Whether `numbers` has an x and a y for each point of so many grids.
bool HoldsGrids(const RTMArray& numbers, uint64_t points, uint64_t grids) {
  // Dividing instead of multiplying keeps huge counts from overflowing, but `grids` must not be 0.
  // With 24 numbers and 2 grids, 24 / 2 / 2 leaves room for 6 points in each.
  return numbers.Elements().size() / 2 / grids >= points;
}

// What is no number counts as 0.
std::vector<PointF> ReadPoints(const RTMArray& numbers, size_t count) {
  const auto number_at = [&numbers](size_t index) {
    double value = 0;
    RTMValueContext::GetRealArgument(value, numbers.Elements(), index, 0).Ignore();
    return static_cast<float>(value);
  };
  std::vector<PointF> points(count);
  for (size_t index = 0; index < count; ++index) {
    points[index] = {number_at(2 * index), number_at(2 * index + 1)};
  }
  return points;
}

ZAMError SetMeshWarpEffect(RTMSuperSprite& sprite, MethodCall& call, RTMArray* meshes,
                           int32_t frames, int32_t columns, int32_t rows, RTMArray* base) {
  if (!meshes) return u"メッシュリストが指定されていません。";
  // frames has to be at least 1 before HoldsGrids divides by it. 0 columns or rows still make a
  // grid, one point wide or high.
  if (frames < 1 || columns < 0 || rows < 0) return call.ReturnResult(zamErrGeneral);
  // Columns and rows count cells, and a grid has one point more each way: 4 by 3 cells have 5 * 4
  // = 20 points, so with 2 frames `meshes` must hold 80 numbers and `base` 40.
  const size_t count = (static_cast<size_t>(columns) + 1) * (static_cast<size_t>(rows) + 1);
  if (!HoldsGrids(*meshes, count, frames) || (base && !HoldsGrids(*base, count, 1))) {
    return call.ReturnResult(zamErrGeneral);
  }

  const Size image_size = {sprite.GetWidth(), sprite.GetHeight()};
  sprite.SetMeshWarp(
      {.points = {columns + 1, rows + 1},
       .frame_count = frames,
       .base = base ? ReadPoints(*base, count) : MakeRegularGrid(image_size, {columns, rows}),
       .frames = ReadPoints(*meshes, count * static_cast<size_t>(frames))});
  return call.Return();
}

// Saved games

// Members that a shorter block leaves out are 0.
EffectParam LoadParam(BinaryReader& in) {
  const uint32_t size = in.ReadU32();
  if (size > kSavedParamSize) in.Fail();
  std::vector<uint8_t> bytes = in.ReadBlock(size);
  // A block of 108 bytes gets 24 zeros here, which makes vRevSpeed and vRevRandom 0 and keeps the
  // reads below inside the block.
  bytes.resize(kSavedParamSize);

  BinaryReader block(bytes);
  EffectParam param;
  param.type = static_cast<EffectType>(block.ReadI32());
  // The effect is later chosen by this value, so the enumerators in use must stay between these
  // two.
  if (param.type < EffectType::kNothing || param.type > EffectType::kSmashParticle3D) in.Fail();
  LoadFields(block, param);
  return param;
}

// No lengths are written for the two lists, as LoadKeyMeshes works them out: base must hold
// points.width * points.height points, and frames that many for each key frame.
void SaveKeyMeshes(BinaryWriter& out, const KeyMeshes& keys) {
  SaveFields(out, keys.points);
  out.WriteI32(keys.frame_count);
  for (const PointF point : keys.base) SaveFields(out, point);
  for (const PointF point : keys.frames) SaveFields(out, point);
}

KeyMeshes LoadKeyMeshes(BinaryReader& in) {
  KeyMeshes keys;
  LoadFields(in, keys.points);
  keys.frame_count = in.ReadI32();
  if (keys.points.width < 0 || keys.points.height < 0 || keys.frame_count < 0) in.Fail();
  const uint64_t count = static_cast<uint64_t>(keys.points.width) * keys.points.height;
  const uint64_t grids = static_cast<uint64_t>(keys.frame_count) + 1;
  // Tested before the lists are sized, so that a damaged count cannot ask for more memory than the
  // file could fill. 5 by 4 points and 2 frames, with the base, need 20 * 3 * 8 = 480 bytes.
  if (!in.CanHold(count, grids * kSavedPointSize)) {
    in.Fail();
    return {};
  }

  keys.base.resize(count);
  keys.frames.resize(count * keys.frame_count);
  for (PointF& point : keys.base) LoadFields(in, point);
  for (PointF& point : keys.frames) LoadFields(in, point);
  return keys;
}

}  // namespace

const MethodTable& RTMSuperSprite::Methods() {
  // The argument counts include the sprite itself: SetMeshWarpEffect takes it, the meshes, frames,
  // columns and rows, which makes 5, and the base as an optional sixth.
  static const MethodTable table(
      {
          LockedMethod<SetEffectParameter>(u"SetEffectParameter", 2, 3),
          LockedMethod<SetMeshWarpEffect>(u"SetMeshWarpEffect", 5, 6),
      },
      {.bad_index = u"定義されていない SuperSprite 型のメンバ関数を呼び出しています。"},
      RTMSprite::Methods(), MethodOrder::kOwnFirst);
  return table;
}

RTMObject* RTMSuperSprite::CastByTypeName(std::u16string_view type_name) {
  return type_name == kTypeName ? this : RTMSprite::CastByTypeName(type_name);
}

ValuePtr RTMSuperSprite::Duplicate() {
  auto copy = std::make_unique<RTMSuperSprite>();
  copy->CopyAppearanceFrom(*this);
  return copy;
}

void RTMSuperSprite::PrepareSave() {
  RTMSprite::PrepareSave();
  PrepareMember(&shape_source_, kFirstSubclassMember);
}

RTMObject* RTMSuperSprite::GetSavedMember(int32_t index) {
  return index == kFirstSubclassMember ? &shape_source_ : RTMSprite::GetSavedMember(index);
}

ZAMError RTMSuperSprite::Save(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMSprite::Save(file, context));
  BinaryWriter out(file);
  out.WriteU32(kSavedParamSize);
  out.WriteI32(static_cast<int32_t>(param_.type));
  SaveFields(out, param_);
  RETURN_IF_ERROR(shape_source_.Save(file, context));
  if (param_.type == EffectType::kMeshWarp) {
    // The cast relies on param_ and effect_ changing together: while the type is kMeshWarp,
    // effect_ must be a MeshWarpEffect and not null.
    SaveKeyMeshes(out, static_cast<const MeshWarpEffect&>(*effect_).GetKeyMeshes());
  }
  return out.Result(kObjectSaveFailed);
}

ZAMError RTMSuperSprite::Load(ZAMFileObject& file, RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(RTMSprite::Load(file, context));
  BinaryReader in(file);
  LoadedEffect loaded = {LoadParam(in), {}};
  RETURN_IF_ERROR(in.Result());
  RETURN_IF_ERROR(shape_source_.Load(file, context));
  if (loaded.param.type == EffectType::kMeshWarp) loaded.keys = LoadKeyMeshes(in);
  RETURN_IF_ERROR(in.Result());
  // Set last, so a load that fails leaves loaded_ as it was. The effect is built in
  // CommitAllReference, once the reference to the shape has been resolved.
  loaded_ = std::move(loaded);
  return zamErrSuccess;
}

ZAMError RTMSuperSprite::CommitAllReference(RTMValueContext& context) {
  const ScopedTreeLock lock;
  RETURN_IF_ERROR(shape_source_.CommitAllReference(context));
  const RTMReference shape(shape_source_.Referent());  // Building a form releases the sprite.
  RETURN_IF_ERROR(RTMSprite::CommitAllReference(context));

  LoadedEffect loaded = std::exchange(loaded_, {});
  if (loaded.param.type == EffectType::kMeshWarp) {
    // ApplyEffect could not make this one, as it takes no key meshes.
    SetMeshWarp(std::move(loaded.keys));
  } else {
    ApplyEffect(loaded.param, CastTo<RTMResource>(shape.Referent()));
  }
  // Smashed pieces start at rest, which would show a scene whole again that was already gone.
  if (effect_) effect_->SetDegree(StoredBlendDegree());
  return zamErrSuccess;
}

void RTMSuperSprite::DetachReferrers(RTMValueContext& context) {
  RTMSprite::DetachReferrers(context);
  shape_source_.DetachReferrers(context);
}

}  // namespace pimora
