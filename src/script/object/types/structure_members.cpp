// Reading, writing and assigning a structure's members.
#include <cstdint>

#include "base/math/rounding.h"
#include "script/object/runtime/nesting.h"
#include "script/object/types/class_info.h"
#include "script/object/types/structure.h"
#include "script/object/value_context.h"
#include "script/object/values/element_assignment.h"
#include "script/object/values/hash.h"

namespace pimora {
namespace {

// Finds a structure's members by name or slot, converts them to and from plain numbers and text
// for host classes, and assigns to them from another structure or a Hash. AssignValue checks the
// source and hands over to CopyMembersFrom or AssignMembersFromHash; both walk the source with
// AssignEach and write through AssignMember. Failed lookups pass their index straight on to
// Elements().At, so the code depends on that yielding null out of range. Assigning one member can
// destroy either side, so a walk asks both LifeWatches before it goes on.
constexpr char16_t kMissingSource[] = u"代入元のオブジェクトが存在しません。";

// Takes the characters of a number in a String member, passing over white space wherever it is.
class NumberScanner {
 public:
  explicit NumberScanner(std::u16string_view text) : rest_(text) {}

  bool Take(char16_t wanted) {
    const bool found = Peek() == wanted;
    if (found) rest_.remove_prefix(1);
    return found;
  }

  // True for a minus sign.
  bool TakeSign() { return !Take(u'+') && Take(u'-'); }

  std::optional<uint32_t> TakeDigit() {
    const char16_t next = Peek();
    if (!IsDecimalDigit(next)) return std::nullopt;
    rest_.remove_prefix(1);
    return next - u'0';
  }

 private:
  char16_t Peek() {
    while (!rest_.empty() && IsWhiteSpace(rest_.front())) rest_.remove_prefix(1);
    return rest_.empty() ? u'\0' : rest_.front();
  }

  std::u16string_view rest_;
};

// Works in unsigned arithmetic, so that too many digits wrap modulo 2^32 instead of overflowing a
// signed type: "4294967297" gives 1. For "- 1 2" the digits give 12, and the cast turns the
// unsigned 0 - 12 into -12. Scanning stops at the first other character, so "7.9" gives 7.
int32_t ScanInteger(std::u16string_view text) {
  NumberScanner scanner(text);
  const bool negative = scanner.TakeSign();
  std::optional<uint32_t> value = scanner.TakeDigit();
  if (!value) return INT32_MIN;
  while (const std::optional<uint32_t> digit = scanner.TakeDigit()) value = *value * 10 + *digit;
  return static_cast<int32_t>(negative ? 0 - *value : *value);
}

// Without digits the result is zero, not INT32_MIN as in ScanInteger. Exponents are not read:
// "1e3" gives 1. For "-1.25" the whole part gives 1, then 2 / 10 and 5 / 100 are added, and the
// sign is applied last.
double ScanReal(std::u16string_view text) {
  NumberScanner scanner(text);
  const bool negative = scanner.TakeSign();
  double value = 0;
  while (const std::optional<uint32_t> digit = scanner.TakeDigit()) value = value * 10 + *digit;
  if (scanner.Take(u'.')) {
    double place = 1;
    while (const std::optional<uint32_t> digit = scanner.TakeDigit()) {
      place *= 10;
      value += *digit / place;
    }
  }
  return negative ? -value : value;
}

// False if they are not both Integers, both Reals or both Strings.
bool CopyScalar(RTMObject& member, const RTMObject& value) {
  if (member.Type() != value.Type()) return false;
  if (auto* integer = As<RTMInteger>(&member)) {
    integer->SetValue(As<RTMInteger>(&value)->Value());
  } else if (auto* real = As<RTMReal>(&member)) {
    real->SetValue(As<RTMReal>(&value)->Value());
  } else if (auto* string = As<RTMString>(&member)) {
    string->SetText(As<RTMString>(&value)->View());
  } else {
    return false;
  }
  return true;
}

}  // namespace

// ---- By name ----

const RTMStrTagArray& RTMStructure::MemberNames() const {
  return IsDynamic() ? own_names_ : GetClassInfo()->GetMemberNames();
}

int32_t RTMStructure::FindMemberIndex(std::u16string_view name) const {
  const int32_t index = MemberNames().Find(name);
  return Elements().At(static_cast<size_t>(index)) ? index : -1;
}

RTMObject* RTMStructure::GetMember(std::u16string_view name) const {
  return Elements().At(static_cast<size_t>(MemberNames().Find(name)));
}

RTMObject* RTMStructure::GetOwnMember(std::u16string_view name) const {
  return Elements().At(static_cast<size_t>(own_names_.Find(name)));
}

ZAMError RTMStructure::AddMember(std::u16string_view name, ValuePtr value) {
  if (!IsDynamic()) return u"静的クラスに対して動的にメンバを構築しようとしています。";
  // The name alone decides, so a member whose slot is empty is refused as a duplicate, although
  // GetMember reports it as absent.
  if (own_names_.Find(name) != RTMStrTagArray::kNotFound)
    return u"二重にメンバ変数を定義しています。";
  // Add returns the new name's position, which becomes the slot; this keeps own_names_ and the
  // elements in step.
  Elements().Set(static_cast<size_t>(own_names_.Add(name)), std::move(value));
  return zamErrSuccess;
}

// ---- For host classes ----

int32_t RTMStructure::GetMemberInteger(std::u16string_view name, int32_t default_value) const {
  const RTMObject* member = GetMember(name);
  // The cast keeps the low 32 bits: 4294967301 gives 5. A Real is rounded to 64 bits first and
  // then cut in the same way.
  if (const auto* integer = As<RTMInteger>(member)) return static_cast<int32_t>(integer->Value());
  if (const auto* real = As<RTMReal>(member)) {
    return static_cast<int32_t>(RoundDoubleToInt64(real->Value()));
  }
  if (const auto* string = As<RTMString>(member)) return ScanInteger(string->View());
  return default_value;
}

double RTMStructure::GetMemberReal(std::u16string_view name, double default_value) const {
  const RTMObject* member = GetMember(name);
  if (const auto* integer = As<RTMInteger>(member)) return static_cast<double>(integer->Value());
  if (const auto* real = As<RTMReal>(member)) return real->Value();
  if (const auto* string = As<RTMString>(member)) return ScanReal(string->View());
  return default_value;
}

std::u16string RTMStructure::GetMemberString(std::u16string_view name,
                                             std::u16string_view default_text) const {
  const RTMObject* member = GetMember(name);
  if (const auto* integer = As<RTMInteger>(member)) return EWideString(integer->Value()).c_str();
  if (const auto* real = As<RTMReal>(member)) return EWideString(real->Value()).c_str();
  if (const auto* string = As<RTMString>(member)) return std::u16string(string->View());
  return std::u16string(default_text);
}

void RTMStructure::SetMemberInteger(std::u16string_view name, int32_t value) {
  RTMObject* member = GetMember(name);
  if (!member) {
    // The refusal is ignored, so nothing happens for an instance, or for a dynamic structure that
    // has the name but an empty slot.
    AddMember(name, std::make_unique<RTMInteger>(value)).Ignore();
  } else if (auto* integer = As<RTMInteger>(member)) {
    integer->SetValue(value);
  } else if (auto* real = As<RTMReal>(member)) {
    real->SetValue(value);
  } else if (auto* string = As<RTMString>(member)) {
    string->SetText(EWideString(value));
  }
}

void RTMStructure::SetMemberReal(std::u16string_view name, double value) {
  RTMObject* member = GetMember(name);
  if (!member) {
    AddMember(name, std::make_unique<RTMReal>(value)).Ignore();
  } else if (auto* integer = As<RTMInteger>(member)) {
    integer->SetValue(RoundDoubleToInt64(value));
  } else if (auto* real = As<RTMReal>(member)) {
    real->SetValue(value);
  } else if (auto* string = As<RTMString>(member)) {
    string->SetText(EWideString(value));
  }
}

void RTMStructure::SetMemberString(std::u16string_view name, std::u16string_view text) {
  RTMObject* member = GetMember(name);
  if (!member) {
    AddMember(name, std::make_unique<RTMString>(text)).Ignore();
  } else if (auto* integer = As<RTMInteger>(member)) {
    integer->SetValue(RTMString(text).ToInteger());
  } else if (auto* real = As<RTMReal>(member)) {
    real->SetValue(RTMString(text).ToReal());
  } else if (auto* string = As<RTMString>(member)) {
    string->SetText(text);
  }
}

// ---- Assignment ----

ZAMError RTMStructure::AssignMember(RTMValueContext& context, int32_t index, RTMObject* value) {
  RTMObject* member = Elements().At(static_cast<size_t>(index));
  if (!member || !value || CopyScalar(*member, *value)) return zamErrSuccess;

  // Scalars were dealt with above and do not count as nesting. Move can recurse when the member
  // has members of its own, so the depth is checked before it runs.
  const NestingLevel level;
  if (level.TooDeep()) return NestingLevel::kTooDeep;
  // Move may consume the ValuePtr it is given, so it gets a new Reference and the value stays with
  // its owner. What Move leaves behind is released on failure too, before the error is returned.
  ValuePtr source = context.NewReference(value);
  const ZAMError error = member->Move(context, source);
  context.ReleaseValue(std::move(source));
  return error;
}

ZAMError RTMStructure::AssignMemberByName(RTMValueContext& context, std::u16string_view name,
                                          RTMObject* value) {
  return AssignMember(context, FindMemberIndex(name), value);
}

ZAMError RTMStructure::AssignValue(RTMValueContext& context, RTMObject* value) {
  if (!value) return kMissingSource;
  if (value == this) return zamErrSuccess;
  const bool is_hash = value->Type() == TypeCode::kHash;
  // A host object has the same type code, so an equal type name is not enough; the casts below
  // rely on CastTo as well. Comparing names instead of classes admits an instance and a dynamic
  // structure of one name.
  if (!is_hash && !(value->GetTypeName() == GetTypeName() && CastTo<RTMStructure>(value))) {
    return u"構造体への定義されていない代入操作です。";
  }

  ValuePtr snapshot;  // For assignments such as `node := node.children[0]`.
  RETURN_IF_ERROR(SnapshotIfOverlapping(*this, value, snapshot));
  return is_hash ? AssignMembersFromHash(context, static_cast<RTMHash&>(*value))
                 : CopyMembersFrom(context, static_cast<RTMStructure&>(*value));
}

// Assigning to one member can end either side, through a Reference or in a destructor.
template <class Source, class AssignOne>
ZAMError RTMStructure::AssignEach(Source& source, AssignOne assign_one) {
  const LifeWatch destination_watch(*this);
  const LifeWatch source_watch(source);
  for (int32_t index = 0; index < source.GetLength(); ++index) {
    // Worked out before the assignment, because afterwards the source may be gone and its length
    // unreadable. If a source of three elements ends during index 1, the result is kMissingSource;
    // if it ends during index 2, nothing was left to read and the result is success.
    const bool is_last = index + 1 == source.GetLength();
    RETURN_IF_ERROR(assign_one(index));
    // The destination is asked first: once it is gone there is nothing left to assign to, so the
    // walk ends with success even if the source went too.
    if (is_last || !destination_watch.Alive()) break;
    if (!source_watch.Alive()) return kMissingSource;
  }
  return zamErrSuccess;
}

ZAMError RTMStructure::CopyMembersFrom(RTMValueContext& context, RTMStructure& source) {
  // Two dynamic structures both have a null class, so they are matched slot by slot whatever their
  // members are called. A slot that the destination lacks is passed over in AssignMember.
  const bool same_layout = GetClassInfo() == source.GetClassInfo();
  return AssignEach(source, [&](int32_t index) {
    const auto slot = static_cast<size_t>(index);
    RTMObject* value = source.Elements()[slot];
    if (same_layout) return AssignMember(context, index, value);
    const InternedName name = source.MemberNames().At(slot);
    return name ? AssignMemberByName(context, name.View(), value) : zamErrSuccess;
  });
}

ZAMError RTMStructure::AssignMembersFromHash(RTMValueContext& context, RTMHash& source) {
  return AssignEach(source, [&](int32_t position) {
    // The tag is resolved to a slot before the value is assigned, and the entry is not read
    // afterwards, when it may be gone. A tag without a matching member is dropped even by a
    // dynamic structure; nothing is added here.
    const RTMStrTagEntry& entry = *source.EntryAt(position);
    return AssignMemberByName(context, entry.Tag(), entry.Value());
  });
}

}  // namespace pimora
