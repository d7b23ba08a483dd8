/*
 * Keeps an Array's elements in one of two forms, bare cells in doubling chunks or owned objects in
 * a ValueList. General operations reach them through Elements(), which first turns cells into
 * objects, while packed_ and packed_limit_ tell the fast loop which form holds. Copying and
 * loading build their results aside and swap them in at the end, whereas AssignFrom works element
 * by element. Its loop and the detaching one ask a LifeWatch on each pass, since the code they
 * call can end the Array itself.
 */
#include "script/object/values/array.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <mutex>
#include <typeinfo>

#include "base/io/binary_reader.h"
#include "base/io/binary_writer.h"
#include "script/object/dump_text.h"
#include "script/object/messages.h"
#include "script/object/runtime/nesting.h"
#include "script/object/runtime/save_scope.h"
#include "script/object/value_context.h"
#include "script/object/values/element_assignment.h"

namespace pimora {
namespace {

constexpr ZAMError kArrayLoadFailed = u"配列オブジェクトの読み込みに失敗しました。";

// A negative start means the first element. A negative count, such as kToEnd, becomes SIZE_MAX,
// which the list operations cut down to what is there.
size_t RangeStart(int32_t start) { return static_cast<size_t>(std::max(start, 0)); }
size_t RangeCount(int32_t count) { return count < 0 ? SIZE_MAX : static_cast<size_t>(count); }

// Empty slots are copied as empty slots, so positions hold. On false, `copies` keeps what was made
// so far and the caller must drop it.
bool CopyElements(const ValueList& source, size_t start, size_t count, ValueList& copies) {
  // Clamping the start keeps the subtraction from wrapping: start 7 in a list of 5 leaves 0
  // available.
  const size_t available = source.size() - std::min(start, source.size());
  copies.Reserve(std::min(count, available));
  for (size_t offset = 0; offset < std::min(count, available); ++offset) {
    RTMObject* element = source[start + offset];
    ValuePtr copy = element ? DuplicateElement(*element) : nullptr;
    if (element && !copy) return false;
    copies.Push(std::move(copy));
  }
  return true;
}

}  // namespace

// The second chunk, for example, has 64 cells for indexes 32 to 95. Its origin, entry 6, is its
// start less 64 cells, so index 40, biased to 72, finds cell 72 - 64 = 8 of it.
void PackedIntegers::AddChunk() {
  const size_t size = ChunkSize(chunks_.size());
  chunks_.push_back(std::make_unique_for_overwrite<IntegerCell[]>(size));
  free_ = chunks_.back().get();
  end_ = free_ + size;
  // The chunk's first index is size - 32, so index + 32 begins at size.
  origins_[std::bit_width(size) - 1] =
      reinterpret_cast<uintptr_t>(free_) - size * sizeof(IntegerCell);
}

// Adds up the sizes of the chunks it passes: cell 8 of the second chunk gives 32 + 8 = 40. A full
// Array of kMaxElements has 22 chunks, so the walk stays short. A cell that lies in none gives
// size_.
size_t PackedIntegers::IndexOf(const IntegerCell& cell) const {
  size_t first = 0;
  for (size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
    const IntegerCell* start = chunks_[chunk].get();
    // The cell may lie in another allocation, and only the std::less family is sure to order such
    // pointers.
    if (std::less_equal<>()(start, &cell) && std::less<>()(&cell, start + ChunkSize(chunk))) {
      return first + static_cast<size_t>(&cell - start);
    }
    first += ChunkSize(chunk);
  }
  return size_;
}

RTMArray::~RTMArray() {
  DisposeValue(std::move(prototype_));
  // The atomic holds a bare pointer, so the cells have to be deleted by hand.
  delete packed_.load(std::memory_order_relaxed);
}

// ---- Packed elements.

namespace {

// Unpacking may run on several threads at once, once a second one can reach script objects.
std::mutex unpack_mutex;

}  // namespace

// Only an Array of this very class packs, so that the fast loop, which finds the cells through
// PackedLimit(), need not tell it from the classes built on it, which index in their own ways.
bool RTMArray::CanStartPacking(size_t index) const {
  return index == 0 && elements_.empty() && As<RTMInteger>(prototype_.get()) &&
         !IsThreadSafeMode() && typeid(*this) == typeid(RTMArray);
}

bool RTMArray::TryStartPacking(IntegerCell cell) {
  if (!CanStartPacking(elements_.size())) return false;
  auto* packed = new PackedIntegers;
  packed_.store(packed, std::memory_order_release);
  packed->Push(cell);
  // Raised only after the cell is in, so that a position below the limit names a written cell.
  UpdatePackedLimit();
  return true;
}

// A cell cannot stand for an empty slot, so only the next index can be made: with 5 cells, index 5
// is appended and index 6 gives null.
IntegerCell* RTMArray::TryMakePackedElement(size_t index) {
  PackedIntegers* packed = PackedElements();
  const bool is_next = packed ? index == packed->size() : CanStartPacking(index);
  // TryAppendPacked looks only at kMaxElements, so the bound has to be checked here.
  if (!is_next || !Admits(index)) return nullptr;
  const auto& prototype = static_cast<const RTMInteger&>(*prototype_);
  if (!TryAppendPacked({prototype.Value(), prototype.Mask()})) return nullptr;
  return PackedCell(index);
}

// Each cell becomes the Integer that GetElement would have made, or that an append would have.
void RTMArray::UnpackElements() const {
  std::unique_lock lock(unpack_mutex, std::defer_lock);
  if (IsThreadSafeMode()) lock.lock();
  // Read again under the lock, since another thread may have unpacked after the test in Unpack()
  // and freed the cells.
  PackedIntegers* packed = packed_.load(std::memory_order_acquire);
  if (!packed) return;

  ValueList elements;
  elements.Reserve(packed->size());
  for (size_t index = 0; index < packed->size(); ++index) {
    const IntegerCell& cell = (*packed)[index];
    elements.Push(std::make_unique<RTMInteger>(cell.value, cell.mask));
  }
  // The objects are in place before packed_ becomes null, and that release store pairs with the
  // acquire loads, so a thread that reads null also sees the filled list. The cells are deleted
  // last, when neither the limit nor the pointer leads to them.
  elements_.SwapContents(elements);
  packed_limit_.store(0, std::memory_order_relaxed);
  packed_.store(nullptr, std::memory_order_release);
  delete packed;
}

// ---- Prototype and dimensions.

void RTMArray::SetElementPrototype(ValuePtr prototype) {
  // The new prototype is in place before the old one is disposed of, so whatever that sets off
  // finds the Array whole.
  DisposeValue(std::exchange(prototype_, std::move(prototype)));
}

// Builds from the innermost dimension outwards. Bounds {2, 3, 4} over an Integer make an Array of
// bound 4 whose prototype is the Integer, then one of bound 3 whose prototype is that Array, and
// this Array gets bound 2 and the latter as its prototype.
void RTMArray::SetDimensions(std::span<const uint32_t> bounds, ValuePtr prototype) {
  if (bounds.empty()) return;
  for (size_t level = bounds.size() - 1; level > 0; --level) {
    auto inner = std::make_unique<RTMArray>();
    inner->bound_ = bounds[level];
    inner->prototype_ = std::move(prototype);
    prototype = std::move(inner);
  }
  SetBound(bounds.front());
  SetElementPrototype(std::move(prototype));
}

// Follows prototypes and not elements, so an empty Array reports its dimensions too. A dimension
// without a bound shows as kUnbounded.
std::vector<uint32_t> RTMArray::GetDimensions() const {
  std::vector<uint32_t> bounds;
  for (const RTMArray* level = this; level; level = As<RTMArray>(level->ElementPrototype())) {
    bounds.push_back(level->bound_);
  }
  return bounds;
}

RTMObject* RTMArray::GetInnermostPrototype() const {
  RTMObject* prototype = ElementPrototype();
  while (const auto* inner = As<RTMArray>(prototype)) prototype = inner->ElementPrototype();
  return prototype;
}

// ---- Copying and assignment.

bool RTMArray::AppendDuplicates(const RTMArray& source, int32_t start, int32_t count) {
  // Copied aside first, because `source` may be this Array, which would otherwise grow while it is
  // read. The bound is not looked at, so a caller that keeps to it must check beforehand.
  ValueList copies;
  if (!CopyElements(source.Elements(), RangeStart(start), RangeCount(count), copies)) return false;
  if (Elements().empty()) {
    Elements().SwapContents(copies);
  } else {
    for (size_t index = 0; index < copies.size(); ++index) Elements().Push(copies.Take(index));
  }
  return true;
}

ValuePtr RTMArray::Duplicate() {
  auto copy = std::make_unique<RTMArray>();
  if (!copy->AppendDuplicates(*this)) return nullptr;
  copy->prototype_ = DuplicateObject(prototype_.get());
  // A null copy is a failure only where there was a prototype to copy.
  if (prototype_ && !copy->prototype_) return nullptr;
  copy->SetBound(bound_);
  return copy;
}

// With a prototype the elements are assigned one by one; without one, copies replace the whole
// list. On an error the source stays with the caller.
ZAMError RTMArray::Move(RTMValueContext& context, ValuePtr& source) {
  RTMObject* value = FinalValue(source.get());
  if (!value) return kNoSourceObject;
  if (!As<RTMArray>(value)) return u"定義されていない Array 型への変換です。";

  if (prototype_) {
    ValuePtr snapshot;
    RETURN_IF_ERROR(SnapshotIfOverlapping(*this, value, snapshot));
    RETURN_IF_ERROR(AssignFrom(context, *As<RTMArray>(value)));
  } else if (value != this) {
    // Copy first: the source may be one of the elements that are about to go.
    ValueList copies;
    if (!CopyElements(As<RTMArray>(value)->Elements(), 0, SIZE_MAX, copies)) {
      return NestingLevel::kTooDeep;
    }
    // The old elements end with `copies`, when the Array already holds the new ones.
    Elements().SwapContents(copies);
  }
  // Comes last, because the release may end the value that was just read.
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMArray::AssignFrom(RTMValueContext& context, const RTMArray& source) {
  const LifeWatch self_watch(*this);
  const LifeWatch source_watch(source);
  // Drops the surplus: 5 elements assigned from 3 lose the last two, which are out of the list
  // before they are deleted.
  Elements().Extract(source.Elements().size(), SIZE_MAX).Clear();

  for (size_t index = 0; self_watch.Alive() && source_watch.Alive(); ++index) {
    // The size and the element are read anew on each pass, since an assignment may have changed
    // either list.
    if (index >= source.Elements().size()) return zamErrSuccess;
    RTMObject* value = source.Elements()[index];
    if (!value) {
      Elements().Set(index, nullptr);
      continue;
    }
    RTMObject* element = Elements().At(index);
    // A missing element is made first. With a prototype the value must still be assigned to it;
    // without one nothing is left to do.
    if (!element) {
      element = Elements().Set(index, MakeElementFor(*value, prototype_.get()));
      if (!element) return NestingLevel::kTooDeep;
      if (!prototype_) continue;
    }
    RETURN_IF_ERROR(AssignElementValue(context, *element, *value));
  }
  // Reached only when one of the two Arrays has ended, so no member may be touched here.
  return kNoSourceObject;
}

// ---- Operators.

ZAMError RTMArray::UnaryOperate(RTMValueContext& /*context*/, UnaryOperator /*op*/) {
  return u"定義されていない Array 型の単項演算子です。";
}

// Appending with "+" takes no notice of the bound.
ZAMError RTMArray::Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) {
  if (op != BinaryOperator::kAdd) return u"定義されていない Array 型の演算です。";
  if (!source) return kNoSourceObject;
  if (Elements().size() >= kMaxElements) return kOutOfMemory;

  RTMObject* value = FinalValue(source.get());
  // A source that is its own final value can be taken over. Otherwise it leads to a value held
  // elsewhere, which has to be copied.
  const bool is_temporary = value == source.get();
  if (is_temporary && (value == this || (CanHoldValues(*value) && Contains(*value, *this)))) {
    // A temporary that holds this Array cannot be appended to it: it ends, and this Array with it.
    context.ReleaseValue(std::move(source));
    return zamErrSuccess;
  }
  if (!value || is_temporary) {
    Elements().Push(std::move(source));
    return zamErrSuccess;
  }
  // Copied before the source is released, and complete before the Push, so an Array appended to
  // itself through a variable does not end up containing itself.
  ValuePtr copy = value->Duplicate();
  if (!copy) return NestingLevel::kTooDeep;
  Elements().Push(std::move(copy));
  context.ReleaseValue(std::move(source));
  return zamErrSuccess;
}

ZAMError RTMArray::Compare(RTMValueContext& /*context*/, int32_t& /*truth*/,
                           Comparison /*comparison*/, RTMObject& /*other*/) {
  return u"定義されていない Array 型の比較演算です。";
}

ZAMError RTMArray::SizeOf(int64_t& size) {
  size = GetLength();
  return zamErrSuccess;
}

// ---- Elements.

ZAMError RTMArray::GetElementIndexByName(int32_t& /*element_index*/, std::u16string_view /*name*/) {
  return u"Array 型の指標は整数型でなければなりません。";
}

ZAMError RTMArray::CheckElementIndex(int32_t& element_index, int32_t index) {
  // The cast makes -1 a huge number, so with a bound of 10, index 9 passes while 10 and -1 both
  // fail.
  if (!Admits(static_cast<size_t>(index))) return kIndexBeyondBound;
  element_index = index;
  return zamErrSuccess;
}

// Reading can change the Array: index 5 of an empty one with a prototype leaves slots 0 to 4
// empty, puts a copy into slot 5 and makes the length 6.
RTMObject* RTMArray::GetElement(int32_t element_index) {
  const auto index = static_cast<size_t>(element_index);
  if (RTMObject* element = Elements().At(index)) return element;
  if (!prototype_ || !Admits(index)) return nullptr;
  return Elements().Set(index, DuplicateObject(prototype_.get()));
}

// Null means a refused index, whose value ends here, but also a stored null.
RTMObject* RTMArray::SetElement(int32_t element_index, ValuePtr value) {
  const auto index = static_cast<size_t>(element_index);
  return Admits(index) ? Elements().Set(index, std::move(value)) : nullptr;
}

bool RTMArray::HasOnlyValueTypes() const {
  if (packed_.load(std::memory_order_acquire)) return true;
  return std::ranges::all_of(elements_, [](const RTMObject* element) {
    // Relies on the order of TypeCode, in which the value types come no later than kString.
    return !element || element->Type() <= TypeCode::kString;
  });
}

// ---- End of life.

void RTMArray::ReleaseRange(RTMValueContext& context, int32_t start, int32_t count) {
  // The gap is closed before the first release, so script code run by one sees the shortened
  // Array. Start 2 and count 3 take slots 2 to 4.
  Elements().Extract(RangeStart(start), RangeCount(count)).ReleaseAll(context);
}

// Packed cells end quietly, so they need not become objects first.
void RTMArray::ReleaseContents(RTMValueContext& context) {
  if (packed_.load(std::memory_order_relaxed)) [[unlikely]] {
    packed_limit_.store(0, std::memory_order_relaxed);
    delete packed_.exchange(nullptr, std::memory_order_acq_rel);
  }
  elements_.ReleaseAll(context);
}

void RTMArray::DetachElementReferrers(RTMValueContext& context) {
  // Packed cells have no referrers.
  if (elements_.empty()) return;
  // What lies deeper than the limit lets go when it is deleted.
  const NestingLevel nesting;
  if (nesting.TooDeep()) return;
  const LifeWatch watch(*this);
  // Detaching may end this Array or shorten its list, so the watch is asked before the size is
  // read.
  for (size_t index = 0; watch.Alive() && index < elements_.size(); ++index) {
    if (RTMObject* element = elements_[index]) element->DetachReferrers(context);
  }
}

void RTMArray::DetachReferrers(RTMValueContext& context) {
  RTMObject::DetachReferrers(context);
  DetachElementReferrers(context);
}

// ---- Persistence: u32 count, the elements, the prototype, u32 bound.

void RTMArray::PrepareSave() {
  const SaveScope scope;
  for (int32_t index = 0; index < GetLength(); ++index) {
    PrepareMember(Elements()[static_cast<size_t>(index)], index);
  }
}

ZAMError RTMArray::Save(ZAMFileObject& file, RTMValueContext& context) {
  const SaveScope scope;
  BinaryWriter out(file);
  out.WriteI32(GetLength());
  // Empty slots are saved too, so that the count matches the objects that Load reads.
  for (RTMObject* element : Elements()) RETURN_IF_ERROR(context.SaveObject(file, element));
  RETURN_IF_ERROR(context.SaveObject(file, prototype_.get()));
  out.WriteU32(bound_);
  return out.Result(kObjectSaveFailed);
}

// Everything is read into locals and stored only once nothing more can fail, so a failed load
// leaves the Array as it was.
ZAMError RTMArray::Load(ZAMFileObject& file, RTMValueContext& context) {
  BinaryReader in(file);
  const uint32_t count = in.ReadU32();
  if (in.Failed() || count > kMaxElements) return kArrayLoadFailed;

  ValueList elements;
  ValuePtr value;
  for (uint32_t index = 0; index < count; ++index) {
    RETURN_IF_ERROR(context.LoadObject(file, value));
    elements.Push(std::move(value));
  }
  RETURN_IF_ERROR(context.LoadObject(file, value));
  const uint32_t bound = in.ReadU32();
  if (in.Failed()) return kArrayLoadFailed;

  SetBound(bound);
  SetElementPrototype(std::move(value));
  Elements().SwapContents(elements);
  return zamErrSuccess;
}

// An error does not stop the walk: the remaining values are still committed, and the first error
// is returned.
ZAMError RTMArray::CommitAllReference(RTMValueContext& context) {
  const NestingLevel nesting;
  if (nesting.TooDeep()) return NestingLevel::kTooDeep;

  ZAMError first_error;
  const auto commit = [&](RTMObject* value) {
    const ZAMError error = value ? value->CommitAllReference(context) : zamErrSuccess;
    if (first_error.Succeeded()) first_error = error;
  };
  // Packed cells hold no References.
  for (size_t index = 0; index < elements_.size(); ++index) commit(elements_[index]);
  commit(prototype_.get());
  // A second pass, because the links are checked against the prototype, which is committed only
  // after the elements.
  for (size_t index = 0; index < elements_.size(); ++index) {
    if (auto* link = As<RTMReference>(elements_[index])) link->EmptyUnlessOfType(prototype_.get());
  }
  return first_error;
}

ZAMError RTMArray::DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) {
  const SaveScope scope;
  DumpElementCount(out, Elements().size());
  for (size_t index = 0; index < Elements().size(); ++index) {
    // An empty slot prints nothing; the gap shows in the index of the next label.
    if (!Elements()[index]) continue;
    DumpElementLabel(out, level, index);
    DumpText(out, u" = ");
    DumpElement(out, Elements()[index], level, context).Ignore();
    if (index + 1 < Elements().size()) DumpText(out, u"\r\n");
  }
  return zamErrSuccess;
}

}  // namespace pimora
