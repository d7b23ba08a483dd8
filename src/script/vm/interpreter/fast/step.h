// Decoded code. A step does the work of a few adjacent instructions: typically one that computes,
// with the loads before it as its operands and the opFree or opCJump after it.
//
// A handler either does all of its step or, having changed nothing that a script could tell, gives
// it up with FastLoop::Defer. So handlers know only the common cases, and no error texts.
#pragma once

#include <array>
#include <cassert>
#include <vector>

#include "script/object/method_table.h"
#include "script/object/name_table.h"
#include "script/vm/interpreter/fast/slot.h"
#include "script/vm/opcodes.h"

namespace pimora {

class FastLoop;
class RTMClassInfo;
class RTMFunctionInfo;

// Returns the step to run next, or null to leave the loop.
using StepHandler = Step* (*)(FastLoop& loop, Step* step);

// Handlers are compiled once for each of these.
enum class OperandSource : uint8_t {
  kTemporary,  // Already on the stack.
  kLocal,      // The variable `index` of the running call.
  kConstant,   // The step's constant. For right operands only.
  kStored,     // An element of some container: see Operand::Path.
};

struct Operand {
  enum class Path : uint8_t {
    kMemberOfLocal,    // local[index][element]
    kElementOfLocal,   // local[index][local[element] + offset]
    kMemberOfThis,     // this[element]
    kGlobal,           // globals[element]
    kData,             // data[element]
    kElementOfGlobal,  // globals[index][local[element] + offset]
    // A member of such an element, `records[i].score`, whose key has no constant added: the key
    // variable is `offset`, so that `element` names the member as in kMemberOfLocal.
    kMemberOfElementOfLocal,   // local[index][local[offset]][element]
    kMemberOfElementOfGlobal,  // globals[index][local[offset]][element]
  };

  OperandSource source = OperandSource::kTemporary;
  Path path = Path::kMemberOfLocal;
  // Of kElementOfLocal and kElementOfGlobal: whether the script adds a constant to the key, which
  // must then be an Integer, even where the constant is 0.
  bool adds_to_key = false;
  uint32_t index = 0;
  int32_t element = 0;
  int32_t offset = 0;
};

// The ways in which two values can compare, as bits.
enum Outcome : uint8_t {
  kOutcomeLess = 1 << 0,
  kOutcomeEqual = 1 << 1,
  kOutcomeGreater = 1 << 2,
  kOutcomeUnordered = 1 << 3,
  kEveryOutcome = kOutcomeLess | kOutcomeEqual | kOutcomeGreater | kOutcomeUnordered,
};

// A variable or a parameter that starts life in a slot.
struct SlotVariable {
  InternedName name;
  uint64_t mask = kInt64Mask;
  TypeCode type = TypeCode::kInteger;  // kInteger, kReal, kString or kReference.
};

// The opEnter that a function begins with.
struct Callee {
  static constexpr size_t kMaxParameters = 16;

  // How the arguments become parameters, which is fixed by the parameters' types.
  enum class Binding : uint8_t {
    kIntegers,              // Every parameter is an Integer.
    kNumbers,               // Every parameter is an Integer or a Real, and one at least a Real.
    kReferenceAndIntegers,  // The first is a Reference, as a receiver is, and the others Integers.
    kReferenceAndNumbers,   // The first is a Reference, and the others Integers and Reals.
    kReferencesAndNumbers,  // Each is a Reference, an Integer or a Real, and two at least are
                            // References, or the first is not.
    kOther,
  };

  InternedName name;
  std::vector<SlotVariable> parameters;
  std::vector<InternedName> parameter_names;  // Of `parameters`, in a row for the loop's frames.
  Binding binding = Binding::kOther;
  uint32_t body_address = 0;
  Step* body = nullptr;  // Found on first use.
};

// What a call has led to before. It is tried first, and replaced when it does not fit.
struct CallCache {
  struct Override {
    const RTMFunctionInfo* function = nullptr;
    Callee* callee = nullptr;
  };

  // A virtual call's callee by the receiver's class and the function offset of its window, for a
  // call site that meets up to four classes, as a loop over the members of a family does.
  struct Receiver {
    const RTMClassInfo* class_info = nullptr;
    int32_t function_offset = 0;
    Callee* callee = nullptr;  // Null where the call is left to the plain interpreter.
    ObjectWindow window;       // Of the function that was found.
  };

  std::array<Receiver, 4> receivers;
  uint8_t next_receiver = 0;
  std::array<Override, 4> overrides;
  uint8_t next_replaced = 0;
  TypeCode query_receiver = ValueView::kNothing;
  const MethodEntry* query = nullptr;
  MethodCache method;  // For a call by name that is no query.
};

// The tests that end a Switch, in the order of its Cases: the first whose constant equals the value
// wins, and where none does the value goes to the step's own target, its Default or its end.
struct SwitchCases {
  static constexpr uint16_t kNoCase = UINT16_MAX;
  // Case constants that lie at most this far apart, all of them Integers, are found by a table.
  static constexpr uint64_t kMaxTableSpan = 256;

  struct Case {
    Slot constant{};
    uint32_t address = 0;
    Step* target = nullptr;  // Found on first use.
  };

  std::vector<Case> cases;
  // The case of each Integer from `lowest` on, where there is a table.
  std::vector<uint16_t> by_value;
  // Beside it, the step where each of those Integers leads, null until found: a Switch on a local
  // reads its next step in one look-up, so that a jump to a case that the processor did not foresee
  // waits on few loads.
  std::vector<Step*> step_by_value;
  int64_t lowest = 0;
};

// Steps lie in arrays, the traces, each followed by the one that comes next unless it jumps. The
// decoder links each step to those that its handler relies on, so that no handler counts places.
// A step fills three cache lines: eight bytes more, and the benchmark programs ran a few per cent
// slower with fewer instructions.
struct Step {
  // Of a step that ends a pass through a counted loop (FuseEndsOfPasses()), and does the work of
  // the steps after it too, which stay in place as the general way.
  struct PassLinks {
    Step* test = nullptr;  // The counter's test, which jumps back to the next pass where it holds.
    Step* sum = nullptr;   // Where the bound is `local + constant` or `local - constant`, its step,
                           // and the same for `sizeof(array) + constant`.
    Step* array = nullptr;  // Where the bound counts the elements of an Array, the push of it.
  };

  StepHandler handler = nullptr;
  Operand left;
  Operand right;
  uint8_t operation = 0;  // An operator code, RTMJumpFlags, or the Outcomes that count as true.
  bool keeps_result = true;
  uint8_t instruction_count = 0;
  uint8_t quickenings = 0;  // How often the handler has been switched to a quickened one.
  uint32_t address = 0;     // Of the first instruction.

  Slot constant{};
  SlotVariable variable;  // What is declared. Also holds the name of a frame or a method.

  uint32_t target_address = 0;  // Where a jump goes, or a call returns to.
  uint32_t argument_count = 0;
  Step* target = nullptr;  // Found on first use.
  union {
    Callee* callee = nullptr;
    RTMClassInfo* class_info;   // Of a declared instance.
    SwitchCases* switch_cases;  // Also of the push of a local that its Switch tests in place.
  };
  CallCache* cache = nullptr;

  // What a handler of a special case hands every other case to.
  StepHandler fallback = nullptr;

  // Where the plain interpreter came out when it last ran this step.
  uint32_t resume_address = 0;
  Step* resume = nullptr;

  // The step that comes after this one's instructions, which it goes on with where it does not
  // jump, and which a fused step runs itself. Null only for the last step of a trace, which never
  // goes on in order.
  Step* next = nullptr;
  PassLinks pass;  // The counter's own step is `next`.

  // `next` for a handler, which is never that of a trace's last step: said so to the compiler too,
  // which then drops the handover's test for null.
  [[gnu::always_inline]] Step* Next() const {
    assert(next && "only the last step of a trace has no next one");
    if (!next) __builtin_unreachable();
    return next;
  }
};

}  // namespace pimora
