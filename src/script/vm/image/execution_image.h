// One compiled script module in memory: its byte code, classes, functions, variables and constant
// strings, and the record of which words in the code stand for which of them.
//
// An image is filled in one of two ways. ReadImage takes it from a file, ready to run. The
// compiler instead emits functions straight into the *target* image and the top-level statements
// of each source into a *unit* image, merges each unit into the target with LinkImage, and at the
// end ResolveReferences writes the final index or address into every recorded word.
//
// A context then binds the image and builds the live variables from their prototypes. From there
// on nothing else in it changes, so all threads read it without a lock. It must outlive every
// context bound to it and every instance of its classes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/object.h"
#include "script/object/types/class_info.h"
#include "script/object/values/global.h"
#include "script/object/values/string.h"
#include "script/vm/opcodes.h"

namespace pimora {

class ZAMFileObject;

// Positions in the code: of instructions, or of 32-bit operands that hold one kind of thing.
using RTMOffsetList = std::vector<uint32_t>;
// For each name, the operands that are to receive its index or address.
using RTMReferenceMap = std::map<std::u16string, RTMOffsetList, std::less<>>;

// A function or a label.
struct RTMImageFunction {
  static constexpr uint32_t kUnknownSize = 0xFFFFFFFF;

  uint32_t flags = 0;  // Those of its prototype.
  uint32_t start_address = 0;
  uint32_t code_size = kUnknownSize;
  uint32_t reserved = 0;
};

// The global variables, or the data entries. A variable has the same index in both tables.
struct RTMImageVariables {
  // In declaration order. A data entry may be an RTMGlobal itself: a table of named constants.
  RTMGlobal prototypes;
  // Empty until a context binds the image.
  RTMGlobal live;
  // Operands that already hold an index into these tables.
  RTMOffsetList resolved_references;
  // Operands that still wait for one. A name with no operands is one that was only declared.
  RTMReferenceMap unresolved_references;
};

struct RTMImageHeader {
  static constexpr uint32_t kCurrentObjectEncoding = 64;

  // The first and the last word are carried through files and mean nothing to the engine.
  uint32_t first_word = 1;
  uint32_t object_encoding = kCurrentObjectEncoding;
  uint32_t last_word = 0x101;
};

// Flags of LinkImage.
// The unit's variables replace those of the same name, and its initialisers replace all others.
inline constexpr uint32_t kLinkReplaceVariables = 0x1;
// The unit's functions replace those of the same name.
inline constexpr uint32_t kLinkReplaceFunctions = 0x2;
// The class indices in the unit's code are the target's already.
inline constexpr uint32_t kLinkSharedClasses = 0x10000;

class RTMExecutionImage final : public ZAMObject {
  ZAM_CLASS(RTMExecutionImage, ZAMObject);

  class RTMClassInfoObject;
  using FunctionTable = std::map<std::u16string, RTMImageFunction, std::less<>>;

  RTMExecutionImage();
  RTMExecutionImage(const RTMExecutionImage&) = delete;
  RTMExecutionImage& operator=(const RTMExecutionImage&) = delete;
  ~RTMExecutionImage() override;

  // Back to the state of a new image. The last message returned stays valid.
  void Clear();

  const RTMImageHeader& GetHeader() const { return header_; }
  void SetHeader(const RTMImageHeader& header) { header_ = header; }

  // ---- What the machine reads. Nothing in a file's code has been checked. ----

  // The committed code. Emitting or linking may move it.
  std::span<const uint8_t> GetCode() const { return {code_.data(), committed_size_}; }

  // The addresses to call, in order, when the image is bound.
  const RTMOffsetList& GetInitializers() const { return initializers_; }
  void AddInitializer(uint32_t address) { initializers_.push_back(address); }

  size_t GetConstantStringCount() const { return constants_.size(); }
  // Null beyond the end. The String is shared and must not be changed.
  RTMString* GetConstantString(uint32_t index) const {
    return index < constants_.size() ? &constants_[index]->value : nullptr;
  }

  // ---- Functions and labels, by full name ----

  const FunctionTable& GetFunctions() const { return functions_; }
  const RTMImageFunction* FindFunction(std::u16string_view name) const;
  const RTMImageFunction* FindFunctionRecord(std::u16string_view name) const {
    return FindFunction(name);
  }
  ZAMError AddFunction(std::u16string_view name, uint32_t start_address, uint32_t flags);
  ZAMError SetFunctionEnd(std::u16string_view name, uint32_t end_address);

  // ---- Variables ----

  RTMImageVariables& GetGlobals() { return globals_; }
  RTMImageVariables& GetData() { return data_; }
  const RTMImageVariables& GetGlobals() const { return globals_; }
  const RTMImageVariables& GetData() const { return data_; }
  // The live global of that name, else the live data entry, else null.
  RTMObject* FindGlobal(std::u16string_view name);
  // A save records places in the code and the positions of the globals, so it can be resumed only
  // by a program with the same ones. This digest of the code and of the globals' names, in their
  // order, tells such programs from others.
  uint64_t ComputeDigest() const;
  // The same for what the saved instances hold: every class's full name and its members' names
  // and types, in the order of the classes.
  uint64_t ComputeClassDigest() const;

  // ---- Classes, by full name and by the index that the code uses ----

  size_t GetClassCount() const { return classes_.size(); }
  // Null beyond the end.
  RTMClassInfo* GetClass(uint32_t index) const {
    return index < classes_.size() ? classes_[index].get() : nullptr;
  }
  // -1 if there is none.
  int32_t FindClassIndex(std::u16string_view full_name) const;
  RTMClassInfo* FindClass(std::u16string_view full_name) const;
  // Returns the index: that of the class it replaces, if one has the same full name.
  uint32_t AddClass(std::unique_ptr<RTMClassInfo> class_info);

  // Adds a copy of another image's class, and of every class it needs that is not here yet.
  uint32_t ImportClass(const RTMClassInfo& foreign);
  // This image's class of the same full name, imported if there is none. Null for null.
  RTMClassInfo* FindOrImportClass(const RTMClassInfo* foreign);

  // ---- Emitting code ----

  // The address of the next byte to be emitted.
  uint32_t GetCodeLength() const { return static_cast<uint32_t>(code_.size()); }

  void EmitOpcode(RTMOpcode opcode);
  void EmitByte(uint8_t byte) { code_.push_back(byte); }
  // For the operand enumerations of opcodes.h and the operator codes.
  template <class Operand>
  requires std::is_enum_v<Operand>
  void EmitByte(Operand operand) { EmitByte(static_cast<uint8_t>(operand)); }
  void EmitWord(uint32_t word);
  void EmitBytes(const void* bytes, size_t size);

  // These three record their word for the linker. EmitConstString writes a whole name operand.
  void EmitConstString(std::u16string_view text);
  // The index is the target image's, also in a unit.
  void EmitClassIndex(uint32_t class_index);
  void EmitFunctionReference(std::u16string_view full_name);

  // For jumps whose target was not known. The word must have been emitted.
  uint32_t GetWord(uint32_t offset) const;
  void PatchWord(uint32_t offset, uint32_t word);

  // kOpcodeCount if there has been none since ResetLastOpcode.
  uint8_t GetLastOpcode() const { return last_opcode_; }
  uint32_t GetLastOpcodePosition() const { return last_opcode_position_; }
  void ResetLastOpcode() { last_opcode_ = kOpcodeCount; }

  // Makes all that was emitted part of GetCode(). Needed before linking, writing and running.
  void CommitCode() { committed_size_ = GetCodeLength(); }

  // ---- Linking. A failure leaves the work half done. ----

  // Appends a unit's code and merges its tables. The unit is not needed afterwards.
  ZAMError LinkImage(const RTMExecutionImage& unit, uint32_t flags);

  // Binds member functions to their code and patches the recorded words. A missing function is an
  // error; a missing variable only stays unresolved, as a later unit may bring it.
  ZAMError ResolveReferences();

  // Globals, then data entries, then functions. The name is empty beyond the end.
  size_t GetUnresolvedCount() const;
  std::u16string GetUnresolvedName(size_t index) const;

  // Forgets where the code holds variable and class indices; it can then no longer be a unit.
  void ClearResolvedReferenceLists();

  // ---- Files (the format is described in image_format.h) ----

  // Replaces the contents. After a failure the image is empty.
  ZAMError ReadImage(ZAMFileObject& file);
  ZAMError WriteImage(ZAMFileObject& file) const;

 private:
  friend class ImageLinker;
  friend class ImageReader;
  friend class ImageWriter;

  struct ConstantString {
    explicit ConstantString(std::u16string_view text) : value(text) {}

    RTMString value;
    RTMOffsetList references;
  };

  // The position of the constant with that text, which is added if it is new.
  uint32_t InternConstantString(std::u16string_view text);

  RTMImageHeader header_;

  std::vector<uint8_t> code_;
  uint32_t committed_size_ = 0;
  uint32_t last_opcode_position_ = 0;
  uint8_t last_opcode_ = kOpcodeCount;

  RTMOffsetList initializers_;
  RTMOffsetList second_addresses_;  // Relocated and stored like the initialisers, but never run.

  std::vector<std::unique_ptr<RTMClassInfo>> classes_;
  std::map<std::u16string, uint32_t, std::less<>> class_indices_;
  // Prototypes and other classes may still designate a class that was replaced.
  std::vector<std::unique_ptr<RTMClassInfo>> replaced_classes_;
  RTMOffsetList class_references_;

  FunctionTable functions_;
  RTMReferenceMap function_references_;

  // Sorted by text, so adding one moves others; only ResolveReferences makes the indices final.
  std::vector<std::unique_ptr<ConstantString>> constants_;

  RTMImageVariables globals_;
  RTMImageVariables data_;

  std::u16string error_text_;  // The last message with a name in it.
};

}  // namespace pimora
