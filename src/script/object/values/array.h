// The script's Array: owned elements by index, where a slot may be empty.
//
// An Array may have an element prototype, from which an element is made when an empty slot is first
// read, and a bound on its size. An Array whose prototype is an Array has another dimension.
// Structures, the value stack and the global tables are built on this class.
//
// An Array whose prototype is an Integer may keep its elements packed: bare cells of value and
// mask instead of objects, so that filling and reading it in the interpreter's fast loop makes no
// objects at all. The cells never move while the Array grows, so the loop may hold a pointer to one
// until it next leaves. Anything else that looks at the elements, through Elements() or any
// operation of the object, first turns every cell into an Integer object, and from then on the
// Array keeps objects, so that identities and referrers hold. Packing starts only while the Array
// is empty and no second thread can reach script objects.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "script/object/runtime/locks.h"
#include "script/object/value_list.h"
#include "script/object/values/integer.h"

namespace pimora {

// Integers in chunks that double in size, so that a cell stays where it is as more are added.
class PackedIntegers {
 public:
  size_t size() const { return size_; }
  // Unchecked.
  // Chunk k holds the indexes from 32 * (2^k - 1) on, so that index + 32 has its top bit at k + 5.
  // Its origin, by that bit, is where index + 32 would be counted from: the chunk's start less
  // 2^(k + 5) cells. An address, since it lies outside the chunk, and kept so that finding a cell
  // takes one look-up and no arithmetic on the chunk's number.
  IntegerCell& operator[](size_t index) const {
    const size_t biased = index + (size_t{1} << kFirstChunkBits);
    // The top bit's number, as the compilers recognise it; biased is never 0.
    const size_t top = 63 ^ static_cast<unsigned>(__builtin_clzll(biased));
    return *reinterpret_cast<IntegerCell*>(origins_[top] + biased * sizeof(IntegerCell));
  }
  void Push(IntegerCell cell) {
    if (free_ == end_) [[unlikely]]
      AddChunk();
    *free_++ = cell;
    ++size_;
  }
  // Push() where the last chunk has room. False, with nothing pushed, where it needs another.
  bool TryPushInPlace(IntegerCell cell) {
    if (free_ == end_) [[unlikely]]
      return false;
    *free_++ = cell;
    ++size_;
    return true;
  }
  // The index of a cell of these.
  size_t IndexOf(const IntegerCell& cell) const;

  // Indexes are below 2^kMaxIndexBits - 32.
  static constexpr size_t kMaxIndexBits = 32;

 private:
  static constexpr size_t kFirstChunkBits = 5;
  static size_t ChunkSize(size_t chunk) { return size_t{1} << (chunk + kFirstChunkBits); }

  void AddChunk();

  std::vector<std::unique_ptr<IntegerCell[]>> chunks_;
  IntegerCell* free_ = nullptr;  // The first unused cell of the last chunk, and that chunk's end.
  IntegerCell* end_ = nullptr;
  size_t size_ = 0;
  std::array<uintptr_t, kMaxIndexBits> origins_{};  // By the top bit of index + 32.
};

class RTMArray : public RTMObject {
  ZAM_CLASS(RTMArray, RTMObject);

  // The stack and the global tables share the code; structures do not.
  static constexpr TypeCode kType = TypeCode::kArray;
  static constexpr std::u16string_view kTypeName = u"Array";

  // Indexes are compared with the bound unsigned, so this one still excludes the negative ones.
  static constexpr uint32_t kUnbounded = 0x8000'0000;
  // No Array grows beyond this, so that a wild index is a script error and not the end of memory.
  static constexpr uint32_t kMaxElements = 1U << 26;
  static constexpr int32_t kToEnd = -1;

  RTMArray() : RTMObject(kType) {}
  ~RTMArray() override;

  ValueList& Elements() {
    Unpack();
    return elements_;
  }
  const ValueList& Elements() const {
    Unpack();
    return elements_;
  }
  int32_t GetLength() const {
    const PackedIntegers* packed = packed_.load(std::memory_order_acquire);
    if (!packed) return static_cast<int32_t>(elements_.size());
    // Another thread may be turning the cells into objects and freeing them.
    if (IsThreadSafeMode()) return static_cast<int32_t>(Elements().size());
    return static_cast<int32_t>(packed->size());
  }

  // ---- Packed elements, for the fast loop only, and only for an Array of this very class.

  // The cells, or null when the elements are objects or a second thread may reach them.
  PackedIntegers* PackedElements() const {
    PackedIntegers* packed = packed_.load(std::memory_order_relaxed);
    return packed && !IsThreadSafeMode() ? packed : nullptr;
  }
  // The element objects, or null while the elements are packed. Elements() without a second look.
  const ValueList* UnpackedElements() const {
    return packed_.load(std::memory_order_acquire) ? nullptr : &elements_;
  }
  // Null unless the elements are still packed and the index is below their count.
  IntegerCell* PackedCell(size_t index) const {
    const PackedIntegers* packed = packed_.load(std::memory_order_relaxed);
    return packed && index < packed->size() ? &(*packed)[index] : nullptr;
  }
  // The positions that name a cell, below both the bound and the count of cells, as one number:
  // 0 while the elements are objects. Below it, PackedCellsBelowLimit() holds the cells; the loop
  // still asks IsThreadSafeMode() before it uses them, as PackedElements() does.
  uint32_t PackedLimit() const { return packed_limit_.load(std::memory_order_relaxed); }
  const PackedIntegers& PackedCellsBelowLimit() const {
    return *packed_.load(std::memory_order_relaxed);
  }
  // The index of a cell that PackedCell gave, while the elements are still packed.
  size_t IndexOfPacked(const IntegerCell& cell) const {
    return packed_.load(std::memory_order_relaxed)->IndexOf(cell);
  }
  // Appends a copy of the number as a cell. False, with nothing appended, when the Array keeps
  // objects and cannot start packing.
  bool TryAppendPacked(IntegerCell cell) {
    PackedIntegers* packed = PackedElements();
    if (!packed) [[unlikely]]
      return TryStartPacking(cell);
    if (packed->size() >= kMaxElements) return false;
    packed->Push(cell);
    UpdatePackedLimit();
    return true;
  }
  // TryAppendPacked() where the elements are packed already and their last chunk has room. False,
  // with nothing appended, otherwise.
  bool TryAppendPackedInPlace(IntegerCell cell) {
    PackedIntegers* packed = PackedElements();
    if (!packed || packed->size() >= kMaxElements || !packed->TryPushInPlace(cell)) return false;
    UpdatePackedLimit();
    return true;
  }
  // What GetElement does for the index just past the last, as a cell. Null, with nothing made,
  // when the Array keeps objects and cannot start packing, or for any other index.
  IntegerCell* TryMakePackedElement(size_t index);

  uint32_t Bound() const { return bound_; }
  void SetBound(uint32_t bound) {
    bound_ = bound;
    UpdatePackedLimit();
  }

  RTMObject* ElementPrototype() const { return prototype_.get(); }
  void SetElementPrototype(ValuePtr prototype);

  // One bound per dimension, outermost first. Without any, nothing changes.
  void SetDimensions(std::span<const uint32_t> bounds, ValuePtr prototype);
  std::vector<uint32_t> GetDimensions() const;
  int32_t GetDimensionCount() const { return static_cast<int32_t>(GetDimensions().size()); }
  // The first prototype down the chain that is not an Array, or null.
  RTMObject* GetInnermostPrototype() const;

  // Appends copies (see DuplicateElement) of a range of `source`, which may be this Array. False,
  // with nothing appended, when they are nested too deeply.
  bool AppendDuplicates(const RTMArray& source, int32_t start = 0, int32_t count = kToEnd);
  // Assigns element by element, so that existing elements keep their types and identities.
  ZAMError AssignFrom(RTMValueContext& context, const RTMArray& source);
  // Releases the elements of a range and closes the gap.
  void ReleaseRange(RTMValueContext& context, int32_t start, int32_t count = kToEnd);

  bool HasOnlyValueTypes() const;
  void DetachElementReferrers(RTMValueContext& context);

  std::u16string_view GetTypeName() const override { return kTypeName; }

  ValuePtr Duplicate() override;
  ZAMError Move(RTMValueContext& context, ValuePtr& source) override;
  ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) override;
  ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) override;
  ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                   RTMObject& other) override;
  ZAMError SizeOf(int64_t& size) override;

  ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name) override;
  ZAMError CheckElementIndex(int32_t& element_index, int32_t index) override;
  RTMObject* GetElement(int32_t element_index) override;
  RTMObject* SetElement(int32_t element_index, ValuePtr value) override;

  static const MethodTable& Methods();
  const MethodTable* GetMethodTable() const override { return &Methods(); }

  void PrepareSave() override;
  ZAMError Save(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError Load(ZAMFileObject& file, RTMValueContext& context) override;
  ZAMError CommitAllReference(RTMValueContext& context) override;
  ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context) override;

  void ReleaseContents(RTMValueContext& context) override;
  void DetachReferrers(RTMValueContext& context) override;

  // Whether an element may be stored at this index.
  bool Admits(size_t index) const { return index < bound_ && index < kMaxElements; }

 protected:
  explicit RTMArray(TypeCode type) : RTMObject(type) {}

  // For the classes built on this one, which never pack, and whose Elements() hides this class's
  // so that the machine's own tables need not look for cells.
  ValueList& ObjectElements() const { return elements_; }

 private:
  void Unpack() const {
    if (packed_.load(std::memory_order_acquire)) [[unlikely]]
      UnpackElements();
  }
  void UnpackElements() const;
  bool CanStartPacking(size_t index) const;
  bool TryStartPacking(IntegerCell cell);
  // After the bound or the count of cells has changed; the cells are set first and dropped after.
  void UpdatePackedLimit() const {
    const PackedIntegers* packed = packed_.load(std::memory_order_relaxed);
    const auto count = static_cast<uint32_t>(packed ? packed->size() : 0);
    packed_limit_.store(std::min(bound_, count), std::memory_order_relaxed);
  }

  uint32_t bound_ = kUnbounded;
  // Unpacking changes how the elements are held, not what they are, so const readers may do it.
  // At most one of the two holds elements.
  mutable ValueList elements_;
  mutable std::atomic<PackedIntegers*> packed_ = nullptr;
  mutable std::atomic<uint32_t> packed_limit_ = 0;  // See PackedLimit().
  ValuePtr prototype_;
};

static_assert(uint64_t{RTMArray::kMaxElements} + 32 < uint64_t{1} << PackedIntegers::kMaxIndexBits);

}  // namespace pimora
