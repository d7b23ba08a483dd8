// Compiles expressions, emitting as it reads. There is no tree: all that it keeps of an operand is
// a type descriptor, which says what the code so far leaves on the stack (see operand_types.h).
//
// The parser climbs binding levels. Once the operands of an operator are on the stack, their types
// decide between an overload and the machine's own instruction. Functions that take an `operand`
// (the left one, if there are two) replace it by the type of their result.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "script/compiler/expressions/literals.h"
#include "script/compiler/expressions/operator_table.h"
#include "script/compiler/source/tokens.h"
#include "script/object/types/class_info.h"
#include "script/vm/opcodes.h"

namespace pimora {

class Compilation;
class RTMExecutionImage;

// An initialisation may write to a constant, and prefers a constructor to "operator :=".
enum class AssignmentKind { kAssignment, kInitialization };

// Whether the object on top of the stack is the reference that a constructor call consumes, or the
// object itself, which stays.
enum class ConstructionTarget { kReferenceOnTop, kObjectOnTop };

enum class Conversion {
  kPlain,     // A variable that goes to a value type is copied.
  kBinding,   // To a parameter, which makes its own copy if it needs one.
  kExplicit,  // static_cast: like kPlain, but it takes a dynamic reference and gives no warning.
};

enum class Warnings { kGiven, kQuiet };

using ArgumentTypes = std::vector<RTMTypeDescriptor>;

class ExpressionCompiler {
 public:
  explicit ExpressionCompiler(Compilation& state) : state_(state) {}

  // Stops at the end of the line, before one of `terminators`, or before an operator that binds no
  // tighter than `level`. The code leaves one value, or none if `result` is void.
  ZAMError CompileExpression(RTMTypeDescriptor& result, RTMSourceStream& line, int level = 0,
                             std::u16string_view terminators = {});
  // The same for a whole text.
  ZAMError CompileText(RTMTypeDescriptor& result, std::u16string_view text);

  // Reads from after "(" to after ")". With a prototype the arguments are converted to its
  // parameters and completed with its default values.
  ZAMError CompileArguments(ArgumentTypes& types, const RTMPrototypeInfo* prototype,
                            RTMSourceStream& line);

  // ---- Constants

  ZAMError EmitConstantLoad(RTMTypeDescriptor& result, RTMObject& constant);
  // These give the container on top of the stack its element type, and an Array its elements too.
  ZAMError EmitArrayConstant(const RTMArray& array);
  ZAMError EmitHashConstant(const RTMHash& hash);
  ZAMError EmitPrototypeLoad(RTMObject& prototype);
  // The `type` operand that declares a variable or a parameter.
  void EmitDeclaredType(const RTMObject& prototype);

  // ---- Operators and conversions

  // `op` is that of a compound assignment. `result` changes only if an overload is used, and may
  // be `left`.
  ZAMError EmitAssignment(RTMTypeDescriptor& result, const RTMTypeDescriptor& left,
                          const RTMTypeDescriptor& right, std::optional<BinaryOperator> op,
                          AssignmentKind kind);
  ZAMError EmitComparison(RTMTypeDescriptor& operand, const RTMTypeDescriptor& right,
                          Comparison comparison);

  // Whether the value on top can be a condition. An instance has its conversion operator called.
  ZAMError CheckBooleanConversion(const RTMTypeDescriptor& type, Warnings warnings);
  // Turns the `source` on top of the stack into a `target`.
  ZAMError ConvertValue(const RTMTypeDescriptor& target, const RTMTypeDescriptor& source,
                        Conversion conversion, uint32_t access = kAccessPublic);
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
  // A member function about to be called on an object that is on the stack below its arguments.
  struct MemberCall {
    const RTMClassInfo& class_info;
    const RTMTypeDescriptor& object;
    const RTMFunctionInfo& function;
    uint32_t access = kAccessPublic;
    bool qualified = false;  // Written with a scope, and therefore not virtual.
  };

  // An argument list that has been read once, for its types only.
  struct ArgumentPreview {
    ArgumentTypes types;
    int end = 0;  // The read position after ")".
  };

  enum class Receiver { kConsumed, kNewObject };  // A new object stays below the call.

  RTMExecutionImage& Code();
  bool IsStrict();
  RTMClassInfo* ClassOf(const RTMTypeDescriptor& type);

  // ---- expression_compiler.cpp: what follows an operand

  ZAMError CompileEnclosed(RTMTypeDescriptor& result, RTMSourceStream& line, char16_t closer);
  ZAMError CompileInfix(RTMTypeDescriptor& operand, RTMSourceStream& line,
                        const RTMOperatorToken& infix, std::u16string_view terminators);
  ZAMError CompileMember(RTMTypeDescriptor& operand, RTMSourceStream& line);
  ZAMError CompileConditional(RTMTypeDescriptor& operand, RTMSourceStream& line, int level,
                              std::u16string_view terminators);
  ZAMError CompileShortCircuit(RTMTypeDescriptor& operand, RTMSourceStream& line,
                               const RTMOperatorToken& infix, std::u16string_view terminators);

  // ---- operands.cpp

  ZAMError CompilePrimary(RTMTypeDescriptor& result, RTMSourceStream& line,
                          std::u16string_view terminators);
  ZAMError CompileArrayConstructor(RTMTypeDescriptor& result, RTMSourceStream& line);
  ZAMError CompileName(RTMTypeDescriptor& result, RTMSourceStream& line,
                       std::u16string_view terminators);
  ZAMError CompilePrefix(RTMTypeDescriptor& result, RTMSourceStream& line,
                         const RTMOperatorToken& prefix, std::u16string_view terminators);
  ZAMError CompileCast(RTMTypeDescriptor& result, RTMSourceStream& line, std::u16string_view word);
  ZAMError CompileStorageWord(RTMTypeDescriptor& result, RTMSourceStream& line, RTMStorage storage);
  ZAMError CompileParent(RTMTypeDescriptor& result);
  ZAMError CompileCallOrVariable(RTMTypeDescriptor& result, RTMSourceStream& line,
                                 RTMStorage storage, const QualifiedName& name);
  ZAMError EmitVariableLoad(RTMTypeDescriptor& result, RTMStorage storage,
                            std::u16string_view name);
  // These three leave `result` void if the name is not theirs.
  void EmitLocalLoad(RTMTypeDescriptor& result, RTMStorage storage, std::u16string_view name);
  ZAMError EmitOwnMemberLoad(RTMTypeDescriptor& result, RTMStorage storage,
                             std::u16string_view name);
  void EmitTableLoad(RTMTypeDescriptor& result, RTMStorage table, std::u16string_view name);

  // ---- constants.cpp

  ZAMError CompileNumber(RTMTypeDescriptor& result, RTMSourceStream& line, NumberForm form);
  ZAMError CompileString(RTMTypeDescriptor& result, RTMSourceStream& line);
  ZAMError CompileMacroOperand(RTMTypeDescriptor& result, RTMSourceStream& line,
                               std::u16string_view name, bool& handled);
  ZAMError CompileGeneratedText(RTMTypeDescriptor& result, RTMSourceStream& line);
  ZAMError CompileConstantOperand(RTMTypeDescriptor& result, RTMSourceStream& line,
                                  RTMObject& constant);
  ZAMError IndexConstantOperand(RTMObject*& constant, RTMSourceStream& line);
  void EmitObjectType(std::u16string_view type_name);

  // ---- calls.cpp

  ZAMError EmitDefaultArgument(const RTMPrototypeInfo& prototype, size_t index);
  ZAMError PreviewArguments(ArgumentPreview& preview, RTMSourceStream& line);
  ZAMError EmitArguments(size_t& count, const ArgumentPreview& preview,
                         const RTMPrototypeInfo* prototype, RTMSourceStream& line);

  ZAMError CompileFunctionCall(RTMTypeDescriptor& result, RTMSourceStream& line, RTMStorage storage,
                               const QualifiedName& name);
  ZAMError CompileOwnMemberCall(RTMTypeDescriptor& result, RTMSourceStream& line,
                                RTMStorage storage, const QualifiedName& name,
                                const ArgumentPreview& preview, bool& handled);
  ZAMError CompileDirectCall(RTMTypeDescriptor& result, RTMSourceStream& line,
                             const RTMPrototypeInfo& function, const ArgumentPreview& preview);
  ZAMError CompileCallByName(RTMTypeDescriptor& result, RTMSourceStream& line, RTMStorage storage,
                             const QualifiedName& name, const ArgumentPreview& preview);
  // `chosen` is null if the call is left to be resolved by name.
  ZAMError CompileMemberFunctionCall(const RTMFunctionInfo*& chosen, RTMSourceStream& line,
                                     const RTMClassInfo& class_info,
                                     const RTMTypeDescriptor& object, std::u16string_view name,
                                     Receiver receiver);

  // ---- call_instructions.cpp

  void EmitFunctionCall(const RTMPrototypeInfo& function, size_t argument_count);
  ZAMError EmitMemberCall(const MemberCall& call, size_t argument_count);
  // For arguments that were compiled before the function was known.
  ZAMError EmitMemberCallWithOperands(const MemberCall& call, RTMTypeList arguments);
  ZAMError AdaptOperand(const RTMTypeDescriptor& parameter, const RTMTypeDescriptor& operand,
                        size_t depth);
  ZAMError CastToDeclaringClass(const MemberCall& call, size_t argument_count);
  ZAMError EmitNativeOperatorCall(const RTMFunctionInfo& function, size_t argument_count);
  void EmitOperatorInstruction(const RTMOperatorToken& token);
  void DropUndeclaredResult(const RTMPrototypeInfo& native_function);

  // ---- creation.cpp

  ZAMError CompileClassNameCall(RTMTypeDescriptor& result, RTMSourceStream& line,
                                const QualifiedName& name, bool& handled);
  ZAMError CompileObjectCreation(const RTMTypeDescriptor& type, RTMSourceStream& line);
  ZAMError CompileInitialValue(const RTMClassInfo* native_class, RTMSourceStream& line);
  ZAMError EmitConstructFromValue(RTMClassInfo& class_info, const RTMTypeDescriptor& source);
  ZAMError EmitNewInstance(const RTMClassInfo& class_info);
  ZAMError EmitConstructorCall(RTMClassInfo& class_info, RTMTypeList arguments);

  // ---- operators.cpp

  ZAMError EmitOverload(RTMTypeDescriptor& operand, const RTMClassInfo& class_info,
                        const RTMFunctionInfo& function, RTMTypeList arguments,
                        const RTMOperatorToken& token);
  ZAMError EmitBinaryOperator(RTMTypeDescriptor& operand, const RTMTypeDescriptor& right,
                              BinaryOperator op);
  ZAMError EmitUnaryOperator(RTMTypeDescriptor& operand, UnaryOperator op);
  ZAMError EmitSpecialOperator(RTMTypeDescriptor& operand, RTMSpecialOperation operation);
  ZAMError EmitContainerAssignment(const RTMTypeDescriptor& left, const RTMTypeDescriptor& right,
                                   std::optional<BinaryOperator> op);
  // `function` stays null for a structure that the machine can copy by itself.
  ZAMError ChooseAssignment(const RTMFunctionInfo*& function, const RTMClassInfo& class_info,
                            const RTMTypeDescriptor& right, std::optional<BinaryOperator> op,
                            AssignmentKind kind);
  ZAMError WarnAboutNarrowing(const RTMTypeDescriptor& left, const RTMTypeDescriptor& right);

  // ---- elements.cpp

  ZAMError EmitMemberAccess(RTMTypeDescriptor& operand, std::u16string_view name);
  ZAMError EmitParentAccess(RTMTypeDescriptor& operand, const RTMClassInfo& class_info);
  ZAMError EmitIndexAccess(RTMTypeDescriptor& operand, const RTMTypeDescriptor& index);
  ZAMError EmitInstanceIndex(RTMTypeDescriptor& operand, const RTMClassInfo& class_info,
                             const RTMTypeDescriptor& index);

  // ---- conversions.cpp

  ZAMError ConvertContainer(const RTMTypeDescriptor& target, const RTMTypeDescriptor& source,
                            Conversion conversion);
  ZAMError ConvertBuiltin(const RTMTypeDescriptor& target, RTMClassInfo* target_class,
                          const RTMTypeDescriptor& source, Conversion conversion, bool is_exact);
  ZAMError ConvertInstance(const RTMTypeDescriptor& target, RTMClassInfo* target_class,
                           const RTMTypeDescriptor& source, Conversion conversion, uint32_t access);
  void EmitScalarConversion(TypeCode type);
  // An assignment to an enumerator, or else a conversion to one.
  enum class EnumeratorUse { kAssignment, kConversion };
  void WarnAboutEnumerator(const RTMClassInfo& enumerator, const RTMTypeDescriptor& value,
                           EnumeratorUse use);
  ZAMError ReportConversionError(const RTMTypeDescriptor& target, const RTMTypeDescriptor& source);

  Compilation& state_;
};

}  // namespace pimora
