// The byte code: every opcode with its operands, and the small enumerations those operands take.
// The compiler writes it through the emitters of RTMExecutionImage and the machine runs it. Image
// files store it as it is, so every number here is fixed.
//
// An instruction is one opcode byte followed by its operands, little-endian and unaligned:
//
//   u8, i32, u32, i64, f64   plain numbers
//   name                     kConstantStringMarker and a u32 index into the image's constant
//                            strings, or else an i32 length and that many UTF-16 code units
//   class                    a u32 index into the image's class table
//   offset                   an i32 counted from the first byte after the operand
//   type                     an RTMOperandType byte, then a name if it is kNamedObject or a class
//                            if it is kClassObject
//
// A code address is a byte offset into the image's code. Stack effects are written
// (before -- after) with the top on the right. Variables are never pushed by value: loading one
// pushes a Reference to it.
//
// Arguments do not stay on the stack. A call moves them to the context's pending-argument list,
// pushes the return address as an Integer, and jumps to the callee's opEnter, which binds them. A
// throw hands its values to the catch block's opEnter in the same way.
#pragma once

#include <cstdint>

namespace pimora {

enum RTMOpcode : uint8_t {
  // RTMStorage (kStack or kThis), type, name. Declares a local variable or adds a member to the
  // dynamic structure `this`. Calls the constructor if the type is a dynamic structure.
  opNew = 0,

  // (value -- ) Releases the top value.
  opFree = 1,

  // ( -- value) RTMStorage, then for kImmediate an RTMOperandType and the value it describes, and
  // for the other storages an RTMSelector and its operand.
  opLoad = 2,

  // (destination source -- destination) u8: a binary operator for a compound assignment, or
  // kPlainAssignment.
  opStore = 3,

  // name, i32 count, count x {type, name}. Opens a frame and binds the pending arguments to its
  // parameters. A frame with a name is a function's and drops the arguments left over.
  // With the count kTryFrame: u8 0, offset. Opens a try frame whose catch block is at the offset.
  opEnter = 4,

  // Closes the innermost frame and releases its values.
  opLeave = 5,

  // offset.
  opJump = 6,

  // (condition -- [truth]) u8 RTMJumpFlags, offset.
  opCJump = 7,

  // (arguments... -- [result]) RTMCallKind, u32 argument count, name. Calls by name. An opReturn
  // directly after it can turn it into a tail call or a throw: see RTMReturnMode.
  opCall = 8,

  // ([value] -- ) RTMReturnMode. A Reference to a local is returned as a copy of the local.
  opReturn = 9,

  // (container -- element) RTMSelector (kIndex or kName) and its operand.
  opElement = 10,

  // (container index -- element) The index is an Integer or a String.
  opElementIndirect = 11,

  // (left right -- result) u8 binary operator.
  opOperate = 12,

  // (value -- result) u8 unary operator.
  opUniOperate = 13,

  // (left right -- truth) u8 comparison.
  opCompare = 14,

  // (target value -- target) RTMSetUpOperation and its operands.
  opExOperate = 15,

  // (value -- result) RTMSpecialOperation and its operands.
  opExOperate2 = 16,

  // (arguments... -- [result]) u32 argument count, u8 0, RTMCallTarget and its operand.
  opExCall = 17,

  // ([value] -- ) u8, not 0 if there is a value. Unlike opReturn it never copies.
  opExReturn = 18,

  // (object arguments... -- [result]) u32 argument count with the object, class, u32 function
  // index. The virtual call: the object resolves the index, and the class is not looked at.
  opCallMember = 19,

  // The same operands, for a host object. The function record comes from the object's class; an
  // object that has none yet gets the operand's class or the class derived from it.
  opCallNativeMember = 20,

  // u8 0, i32 depth, i32 depth. Exchanges two temporaries; depth 0 is the top.
  opSwap = 21,
};

// One past the highest opcode. Also stands for "no opcode".
inline constexpr uint8_t kOpcodeCount = 22;

// First word of a name operand that refers to the image's constant strings.
inline constexpr uint32_t kConstantStringMarker = 0x80000000;

// The operator byte of an opStore that is no compound assignment.
inline constexpr uint8_t kPlainAssignment = 255;

// The parameter count of an opEnter that opens a try frame.
inline constexpr int32_t kTryFrame = -1;

// Where opLoad finds, and opNew puts, a variable.
enum class RTMStorage : uint8_t {
  kImmediate = 0,  // The value is in the instruction.
  kStack = 1,      // The frames of the running function.
  kThis = 2,       // The members of the running function's first variable, `this`.
  kGlobal = 3,     // The image's live globals.
  kData = 4,       // The image's live data.
  kAutomatic = 5,  // A name that the compiler could not place. Loading it is an error.
};

// Which part of a container an instruction means.
enum class RTMSelector : uint8_t {
  kContainer = 1,  // The container itself; no operand.
  kIndex = 4,      // i32. On the stack a negative index counts from the top, which is -1.
  kName = 6,       // name.
};

// The type of a variable, a parameter or an immediate. The comments give what follows the byte in
// an immediate. An immediate Integer is always 64 bits wide: its type only sets the operand's size.
enum class RTMOperandType : uint8_t {
  kNamedObject = 0,  // name: a host class, a plug-in's class or a dynamic structure.
  kReference = 1,    // Nothing.
  kArray = 2,        // Nothing.
  kHash = 3,         // Nothing.
  kInteger = 4,      // i32.
  kReal = 5,         // f64.
  kString = 6,       // name.
  kInteger64 = 7,    // i64.
  kFunction = 8,     // u8 kind of call, i32 target.
  kClassObject = 9,  // class.
  kBoolean = 10,     // i8.
  kInt8 = 11,        // i8.
  kUint8 = 12,       // u8.
  kInt16 = 13,       // i16.
  kUint16 = 14,      // u16.
  kInt32 = 15,       // i32.
  kUint32 = 16,      // u32.
};

enum RTMJumpFlags : uint8_t {
  kJumpIfFalse = 0,
  kJumpIfTrue = 1 << 0,
  kJumpKeepsTruth = 1 << 1,  // A jump that is taken pushes the truth value, for && and ||.
};

// Where opCall looks for its name. Any other value behaves as kGlobal.
enum class RTMCallKind : uint8_t {
  kMember = 2,     // A method of the first argument.
  kGlobal = 3,     // A script function, a built-in function or an export of a module.
  kAutomatic = 5,  // A method of `this` if there is one of that name, otherwise as kGlobal.
};

// opReturn treats the last two as kValue. They are read ahead by an opCall directly before it.
enum class RTMReturnMode : uint8_t {
  kValue = 0,
  kNoValue = 1,
  kTailCall = 2,  // The caller's frames are left first, so the callee returns in its place.
  kThrow = 3,     // Nothing is called: the arguments are thrown.
};

// What opExCall calls.
enum class RTMCallTarget : uint8_t {
  kAddress = 4,  // i32 code address.
  kName = 6,     // name, resolved as RTMCallKind::kGlobal.
};

// What opExOperate does to its target with the value it pops.
enum class RTMSetUpOperation : uint8_t {
  kArrayDimensions = 0,  // i32 count, count x i32 bound. The value becomes the element prototype.
  kHashElement = 1,      // The value becomes the element prototype.
  kBindReference = 2,    // ::= The target, a Reference variable, comes to designate the value.
};

// What opExOperate2 makes of the value it pops.
enum class RTMSpecialOperation : uint8_t {
  kDeselect = 0,   // Unbinds a Reference variable and gives the object it owned.
  kBoolean = 1,    // The truth value.
  kSizeOf = 2,     // The size.
  kTypeOf = 3,     // The type's name.
  kWindow = 4,     // i32 element offset, i32 element count, i32 function offset: a cast to a base.
  kCast = 5,       // name: a checked cast, which gives an empty Reference if it fails.
  kCopyValue = 6,  // A copy of what a Reference designates.
};

}  // namespace pimora
