// How host methods exchange records with scripts. A record's members are listed once:
//
//   template <>
//   struct ScriptLayout<Spark> {
//     static constexpr std::u16string_view kName = u"Spark";
//     static void Members(auto& spark, auto visit) {
//       visit(u"ptFrom", spark.from);  // Another record,
//       visit(u"rSpeed", spark.speed);  // a number or a std::u16string.
//     }
//   };
//
// and that list serves for reading an argument, for making a result and for a saved game.
// Scripts declare these structures themselves, so any member may be missing, which is no error.
#pragma once

#include <concepts>
#include <string>
#include <vector>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "base/math/vector.h"
#include "image/geometry.h"
#include "script/object/method_call.h"
#include "script/object/types/structure.h"
#include "sprite/core/sprite_param.h"

namespace pimora {

template <class Record>
struct ScriptLayout;

// ---- Script structures.

// `record` with the members that the structure has replaced. The structure may be null.
template <class Record>
Record ReadStructure(const RTMStructure* structure, Record record = {}) {
  if (!structure) return record;
  ScriptLayout<Record>::Members(record, [&]<class T>(std::u16string_view name, T& field) {
    if constexpr (std::integral<T>) {
      field = static_cast<T>(structure->GetMemberInteger(name, static_cast<int32_t>(field)));
    } else if constexpr (std::floating_point<T>) {
      field = static_cast<T>(structure->GetMemberReal(name, field));
    } else if constexpr (std::same_as<T, std::u16string>) {
      field = structure->GetMemberString(name, field);
    } else {
      field = ReadStructure(CastTo<RTMStructure>(FinalValue(structure->GetMember(name))), field);
    }
  });
  return record;
}

// A record inside the record is written only where the structure already has a structure for it.
template <class Record>
void WriteStructure(RTMStructure& structure, const Record& record) {
  ScriptLayout<Record>::Members(record, [&]<class T>(std::u16string_view name, const T& field) {
    if constexpr (std::integral<T>) {
      structure.SetMemberInteger(name, static_cast<int32_t>(field));
    } else if constexpr (std::floating_point<T>) {
      structure.SetMemberReal(name, field);
    } else if constexpr (std::same_as<T, std::u16string>) {
      structure.SetMemberString(name, field);
    } else if (auto* inner = CastTo<RTMStructure>(FinalValue(structure.GetMember(name)))) {
      WriteStructure(*inner, field);
    }
  });
}

// Ends a method with a new structure as its result.
template <class Record>
ZAMError ReturnStructure(MethodCall& call, const Record& record) {
  std::unique_ptr<RTMStructure> structure =
      call.Context().CreateStructure(ScriptLayout<Record>::kName);
  if (structure) WriteStructure(*structure, record);
  return call.Return(std::move(structure));
}

// An argument that must carry the record's name, or null. A handler that accepts any structure
// takes an `RTMStructure*` parameter instead.
template <class Record>
RTMStructure* NamedStructureArgument(const MethodCall& call, size_t index) {
  return call.Object<RTMStructure>(index, ScriptLayout<Record>::kName);
}

// The leading elements of an Array that are structures, each read over `defaults`.
template <class Record>
std::vector<Record> ReadStructures(const RTMArray& array, const Record& defaults = {}) {
  std::vector<Record> records;
  for (size_t index = 0; index < array.Elements().size(); ++index) {
    const auto* structure = CastTo<RTMStructure>(FinalValue(array.Elements().At(index)));
    if (!structure) break;
    records.push_back(ReadStructure(structure, defaults));
  }
  return records;
}

// ---- Saved games. Members follow one another without padding, each in its own size, except that
// a bool takes 32 bits. A text or a vector starts with its length.

template <class T>
void SaveFields(BinaryWriter& out, const T& value) {
  if constexpr (std::same_as<T, bool>) {
    out.WriteU32(value ? 1 : 0);
  } else if constexpr (std::is_arithmetic_v<T>) {
    out.Write(value);
  } else if constexpr (std::same_as<T, std::u16string>) {
    out.WriteCountedWideText(value);
  } else if constexpr (requires { value.size(); }) {
    out.WriteU32(static_cast<uint32_t>(value.size()));
    for (const auto& element : value) SaveFields(out, element);
  } else {
    ScriptLayout<T>::Members(value, [&](auto, const auto& field) { SaveFields(out, field); });
  }
}

// Check `in` afterwards. A false length costs no memory.
template <class T>
void LoadFields(BinaryReader& in, T& value) {
  if constexpr (std::same_as<T, bool>) {
    value = in.ReadU32() != 0;
  } else if constexpr (std::is_arithmetic_v<T>) {
    value = in.Read<T>();
  } else if constexpr (std::same_as<T, std::u16string>) {
    value = in.ReadCountedWideText();
  } else if constexpr (requires { value.size(); }) {
    value.clear();
    for (uint32_t remaining = in.ReadU32(); remaining > 0 && !in.Failed(); --remaining) {
      LoadFields(in, value.emplace_back());
    }
  } else {
    ScriptLayout<T>::Members(value, [&](auto, auto& field) { LoadFields(in, field); });
  }
}

// ---- The records that many classes share.

// Rect{} is empty, with -1 at the right and the bottom. Most methods read over this one instead.
inline constexpr Rect kZeroRect = {0, 0, 0, 0};

template <>
struct ScriptLayout<Point> {
  static constexpr std::u16string_view kName = u"Point";
  static void Members(auto& point, auto visit) {
    visit(u"x", point.x);
    visit(u"y", point.y);
  }
};

template <>
struct ScriptLayout<PointF> : ScriptLayout<Point> {
  static constexpr std::u16string_view kName = u"Vector2D";
};

template <>
struct ScriptLayout<Size> {
  static constexpr std::u16string_view kName = u"Size";
  static void Members(auto& size, auto visit) {
    visit(u"w", size.width);
    visit(u"h", size.height);
  }
};

template <>
struct ScriptLayout<Rect> {
  static constexpr std::u16string_view kName = u"Rect";
  static void Members(auto& rect, auto visit) {
    visit(u"left", rect.left);
    visit(u"top", rect.top);
    visit(u"right", rect.right);
    visit(u"bottom", rect.bottom);
  }
};

template <class T>
struct ScriptLayout<BasicVector<T>> {
  static constexpr std::u16string_view kName = u"Vector";
  static void Members(auto& vector, auto visit) {
    visit(u"x", vector.x);
    visit(u"y", vector.y);
    visit(u"z", vector.z);
  }
};

template <>
struct ScriptLayout<SpriteParam> {
  static constexpr std::u16string_view kName = u"SpriteParam";
  static void Members(auto& param, auto visit) {
    visit(u"nFlags", param.nFlags);
    visit(u"ptDstPos", param.ptDstPos);
    visit(u"ptRevCenter", param.ptRevCenter);
    visit(u"rHorzUnit", param.rHorzUnit);
    visit(u"rVertUnit", param.rVertUnit);
    visit(u"rRevAngle", param.rRevAngle);
    visit(u"rCrossingAngle", param.rCrossingAngle);
    visit(u"rgbDimColor", param.rgbDimColor);
    visit(u"rgbLightColor", param.rgbLightColor);
    visit(u"nTransparency", param.nTransparency);
    visit(u"rZOrder", param.rZOrder);
    visit(u"rgbColorParam1", param.rgbColorParam1);
    visit(u"rZScale", param.rZScale);
  }
};

}  // namespace pimora
