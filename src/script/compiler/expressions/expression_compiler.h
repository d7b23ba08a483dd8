// Compiles expressions, emitting as it reads. All that it keeps of an operand is a type descriptor,
// which says what the code so far leaves on the stack.
#pragma once

#include <optional>
#include <string_view>

#include "script/object/source_stream.h"
#include "script/object/types/class_info.h"
#include "script/vm/opcodes.h"

namespace pimora {

class Compilation;

// An initialisation may write to a constant, and prefers a constructor to "operator :=".
enum class AssignmentKind { kAssignment, kInitialization };

// Whether the object on top of the stack is the reference that a constructor call consumes, or the
// object itself, which stays.
enum class ConstructionTarget { kReferenceOnTop, kObjectOnTop };

class ExpressionCompiler {
 public:
  explicit ExpressionCompiler(Compilation& state) : state_(state) {}

  // Stops at the end of the line, before one of `terminators`, or before an operator that binds no
  // tighter than `level`. The code leaves one value, or none if `result` is void.
  ZAMError CompileExpression(RTMTypeDescriptor& result, RTMSourceStream& line, int level = 0,
                             std::u16string_view terminators = {});

  ZAMError EmitConstantLoad(RTMTypeDescriptor& result, RTMObject& constant);
  // `op` is that of a compound assignment.
  ZAMError EmitAssignment(RTMTypeDescriptor& result, const RTMTypeDescriptor& left,
                          const RTMTypeDescriptor& right, std::optional<BinaryOperator> op,
                          AssignmentKind kind);
  ZAMError EmitBaseCast(const RTMCastInfo& cast, const RTMClassInfo& source_class,
                        const RTMTypeDescriptor& source, uint32_t access);

  // ---- Creating objects

  ZAMError EmitNewVariable(RTMStorage storage, std::u16string_view name, RTMObject& prototype);
  static bool HasDefaultConstructor(const RTMClassInfo& class_info);
  ZAMError EmitDefaultConstruction(RTMClassInfo& class_info, ConstructionTarget target);
  // For `T name(arguments)`: constructs the variable on top of the stack, which stays there. Reads
  // from after "(" to after ")".
  ZAMError CompileVariableConstruction(RTMClassInfo& class_info, RTMSourceStream& line);

 private:
  Compilation& state_;
};

}  // namespace pimora
