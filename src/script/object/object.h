// The base of everything a script can hold.
//
// Every value has exactly one owner: a container, the value stack, the argument list, a Reference
// or a ValuePtr. Everyone else designates it through an RTMReference, which is linked into the
// value's referrer list and goes empty when the value dies.
//
// A value ends in one of two ways, and scripts can tell them apart:
//   - released, by RTMValueContext::ReleaseValue: script destructors run;
//   - deleted, by dropping its ValuePtr: they do not.
//
// The type code says which class a value has, so hot paths test a byte (As<RTMInteger>) and leave
// casts by class name (CastTo) to host classes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/object.h"
#include "script/object/function_entry.h"
#include "script/object/operators.h"

namespace pimora {

class EStreamBuffer;
class MethodTable;
class RTMArray;
class RTMClassInfo;
class RTMObject;
class RTMReference;
class RTMValueContext;
class ScriptFile;
class ValueList;
class ZAMFileObject;

using ValuePtr = std::unique_ptr<RTMObject>;

// Stored in images and saves. Objects carry only the codes up to kString, and kFunction; the rest
// describe declarations and immediates.
enum class TypeCode : uint8_t {
  kObject = 0,  // Class instances, dynamic structures, host objects and plug-in objects.
  kReference = 1,
  kArray = 2,  // Also the stack and the global tables.
  kHash = 3,
  kInteger = 4,
  kReal = 5,
  kString = 6,
  kInteger64 = 7,
  kFunction = 8,
  kClass = 9,
  kBoolean = 10,
  kInt8 = 11,
  kUint8 = 12,
  kInt16 = 13,
  kUint16 = 14,
  kInt32 = 15,
  kUint32 = 16,
};

// What plug-ins know of an object. The plug-in layer derives its C tables from this and attaches
// them on first request. It is destroyed after the object's referrers have let go.
class ObjectInterface {
 public:
  virtual ~ObjectInterface() = default;
};

class RTMObject : public ZAMObject {
  ZAM_CLASS(RTMObject, ZAMObject);

  RTMObject(const RTMObject&) = delete;
  RTMObject& operator=(const RTMObject&) = delete;
  ~RTMObject() override;

  TypeCode Type() const { return type_; }

  // The script class of an instance. Built-in and host values have none until a native method is
  // first called on them through a declared class, which two script threads may do at once; both
  // then find the same class, and no class changes once a script thread can run.
  RTMClassInfo* GetClassInfo() const { return class_info_.load(std::memory_order_relaxed); }
  void SetClassInfo(RTMClassInfo* class_info) {
    class_info_.store(class_info, std::memory_order_relaxed);
  }

  // ---- Identity. Type names are NUL-terminated; an unnamed structure's is empty.

  virtual std::u16string_view GetTypeName() const = 0;
  virtual std::u16string_view GetValueTypeName() const { return GetTypeName(); }
  virtual RTMObject* CastByTypeName(std::u16string_view type_name);
  virtual ZAMError QueryReference(RTMReferenceTarget& target, std::u16string_view type_name);
  virtual ScriptFile* AsScriptFile() { return nullptr; }

  // ---- Operators. All work in place. Move and Operate consume `source` (leaving it null) when
  // they succeed, and leave it with the caller when they fail.

  // Null when the value is nested too deeply to copy.
  virtual ValuePtr Duplicate() = 0;
  virtual ZAMError Move(RTMValueContext& context, ValuePtr& source) = 0;
  virtual ZAMError UnaryOperate(RTMValueContext& context, UnaryOperator op) = 0;
  virtual ZAMError Operate(RTMValueContext& context, BinaryOperator op, ValuePtr& source) = 0;
  virtual ZAMError Compare(RTMValueContext& context, int32_t& truth, Comparison comparison,
                           RTMObject& other) = 0;
  // Runs no script code and changes nothing, so the interpreter may ask while the stack is not
  // there, and ask again.
  virtual ZAMError ToBoolean(int32_t& truth);
  virtual ZAMError SizeOf(int64_t& size);

  // An operator whose result has another type (Integer + Real) leaves it as a substitute, which
  // the caller takes after every successful UnaryOperate and Operate. Null when there is none.
  ValuePtr TakeSubstitute() { return std::move(substitute_); }
  void SetSubstitute(ValuePtr result) { substitute_ = std::move(result); }

  // ---- Elements. The first two turn what the script wrote into an index for the other two.

  virtual ZAMError GetElementIndexByName(int32_t& element_index, std::u16string_view name);
  virtual ZAMError CheckElementIndex(int32_t& element_index, int32_t index);
  virtual RTMObject* GetElement(int32_t element_index);
  // Returns the stored element, or null (and deletes `value`) when it cannot be stored.
  virtual RTMObject* SetElement(int32_t element_index, ValuePtr value);

  // ---- Methods. A class with a fixed set overrides GetMethodTable only (see method_table.h). One
  // that finds its methods in another way answers null there, since a call site may remember
  // what a name found in the table.

  virtual const MethodTable* GetMethodTable() const { return nullptr; }
  virtual ZAMError FindMemberFunction(RTMValueContext& context, int32_t& index,
                                      std::u16string_view name);
  virtual ZAMError GetFunctionEntry(RTMValueContext& context, RTMFunctionEntry& entry,
                                    int32_t index);
  virtual ZAMError GetFunctionEntryByName(RTMValueContext& context, RTMFunctionEntry& entry,
                                          std::u16string_view name);
  // arguments[0] is the value the call was made on. Pushes one result on success.
  virtual ZAMError CallMemberFunction(RTMValueContext& context, int32_t index,
                                      ValueList& arguments);

  // ---- Persistence. Save and Load handle the payload; RTMValueContext::SaveObject wraps it.

  // Containers call PrepareMember for everything that a saved Reference may designate.
  virtual void PrepareSave() {}
  // The way back from the index given to PrepareMember, for members that scripts cannot index.
  virtual RTMObject* GetSavedMember(int32_t index) { return GetElement(index); }
  virtual ZAMError Save(ZAMFileObject& file, RTMValueContext& context);
  virtual ZAMError Load(ZAMFileObject& file, RTMValueContext& context);
  // Runs once everything is loaded, to turn the References' saved paths back into links.
  virtual ZAMError CommitAllReference(RTMValueContext& context);
  // Appends readable CP932 text, without a final line end.
  virtual ZAMError DumpObject(EStreamBuffer& out, int level, RTMValueContext& context);

  // ---- End of life.

  // Releases whatever the object holds; the first step of releasing the object itself.
  virtual void ReleaseContents(RTMValueContext& context);
  // Makes the References to this object, and to what it holds, let go.
  virtual void DetachReferrers(RTMValueContext& context);

  bool HasReferrers() const { return referrers_ != nullptr; }
  // The newest Reference to this object. Walk the list under the reference lock.
  RTMReference* FirstReferrer() const { return referrers_; }

  // ---- Plug-ins.

  ObjectInterface* AttachedInterface() const;
  void AttachInterface(std::unique_ptr<ObjectInterface> tables);

 protected:
  explicit RTMObject(TypeCode type = TypeCode::kObject) : type_(type) {}

  // Records that GetSavedMember(index) leads to `member` (which may be null), and prepares that.
  void PrepareMember(RTMObject* member, int32_t index);

  // The newest Reference that waits for an element of this object to be created.
  RTMReference* FirstPendingReferrer() const;

  // Empties the bound and the pending referrers, except one that owns this object.
  void UnlinkReferrers();

 private:
  friend class RTMReference;
  friend class RTMValueContext;

  // What few objects ever need, kept out of line so that the others stay small.
  struct Extras {
    RTMReference* pending_referrers = nullptr;
    std::unique_ptr<ObjectInterface> tables;
  };

  Extras& GetExtras();

  // True when nothing in the header would leak into the object's next life in a pool.
  bool HasCleanHeader() const { return !referrers_ && !GetClassInfo() && !substitute_ && !extras_; }
  void ClearHeader();

  RTMReference* referrers_ = nullptr;
  std::atomic<RTMClassInfo*> class_info_ = nullptr;
  ValuePtr substitute_;
  std::unique_ptr<Extras> extras_;
  const TypeCode type_;  // Last, so that derived classes can use the padding after it.
};

// The object as the built-in class with type code T::kType; null for null or any other code.
template <typename T>
const T* As(const RTMObject* object) {
  static_assert(std::is_same_v<T, RTMArray> || !std::is_base_of_v<RTMArray, T>,
                "Classes built on RTMArray have no code of their own: use CastTo");
  return object && object->Type() == T::kType ? static_cast<const T*>(object) : nullptr;
}

template <typename T>
T* As(RTMObject* object) {
  return const_cast<T*>(As<T>(static_cast<const RTMObject*>(object)));
}

// Whether the object exists and has one of the codes kObject to kString. Traces when it has not.
bool IsValidScriptObject(const RTMObject* object);

// How values read from a script's File, which lives in a higher layer.
class ScriptFile {
 public:
  // 0 when no file is open.
  virtual int64_t GetFilePosition() = 0;
  // Reads the next line into a String, an Integer or a Real.
  virtual ZAMError ReadLineToObject(RTMObject& target) = 0;
  // For loaders of pictures and sounds. Null when no file is open.
  virtual ZAMFileObject* GetCurrentFile() { return nullptr; }

 protected:
  ~ScriptFile() = default;
};

}  // namespace pimora
