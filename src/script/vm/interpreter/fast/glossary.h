// The fast loop's own words, for a reader who starts here. fast_loop.h tells how the loop works;
// shadow_stack.h and slot.h give the rules that every step keeps, which debug and sanitizer builds
// check after each step (ShadowStack::FindBrokenRule()).
//
// Code
//   step        The work of a few adjacent instructions, decoded once (step.h).
//   trace       The array of steps that the decoder makes from one address on, following the code
//               through conditional jumps and calls; each step is followed by the one that comes
//               next unless it jumps. Traces may overlap.
//   handler     The function that runs a step and returns the next one, or null to leave.
//   link        A pointer from a step to a neighbour that its handler relies on, which the decoder
//               records: `next`, the step after its instructions, and for the end of a pass its
//               test and the sum of its bound, the push of its Array, or both (Step::PassLinks).
//               No handler counts places.
//   quicken     Switch a step to a handler that checks for one kind of operand only, having found
//               that kind; unquicken: switch it back when the check fails (numbers.h).
//   fuse        Have a step run the step after it itself, where that saves a handover.
//   pass        One round of a counted loop; a step may end one pass and begin the next.
//   defer       Give a step up, having changed nothing that a script could tell, to the plain
//               Interpreter, which runs its instructions; then the loop starts again.
//   leave       Return null from a handler: the loop materialises and returns.
//   handover    A handler's running the next step itself (FastLoop::Proceed()); a chain of them is
//               cut where it has grown the native stack by a fixed budget, which a chain of jumps
//               never does.
//   query       A method that only reads its receiver and runs no script code, which a step may
//               call without materialising. Many name in their table entry a function of the
//               receiver's value and of Integer or String arguments (MethodEntry), which the step
//               calls in place of the method, with no argument list, where the arguments are of
//               those kinds and their count one the table accepts; otherwise the general entry.
//
// Values
//   slot        One position of the value stack as the loop holds it: a number, a return address,
//               an elided Reference, or an object (slot.h).
//   shadow stack  The slots, with the frames that the loop has opened (shadow_stack.h).
//   RTMStack    The context's own value stack, which the plain Interpreter, hosts and saves see.
//   mirror      Take up the RTMStack as it is: the running call's values become slots that borrow
//               its objects.
//   materialise Make objects of every slot that is not one, push them and the virtual frames on the
//               RTMStack, and so leave it exactly as the plain Interpreter would have it.
//   elided Reference  A Reference that exists only as a slot: a link (to a lower slot), a place (to
//               an object) or a packed one (to a cell).
//   cell        An Integer that a packed Array keeps without an object; no Array unpacks while a
//               slot leads to one of its cells. Other numbers in Arrays stay objects, which a
//               quickened step reads and writes in place.
//   element operand  local[local] or global[local], with a constant added to the key or not,
//               which a step reads as one operand (step.h, elements.h); and a member of such an
//               element whose key has no constant added, `records[i].score` (members.h).
//   shared Reference  A Reference object that another script thread can reach: a global, a
//               member, an element, or the variable that another Reference leads to. Beside other
//               threads a step does not follow one, and leaves the read to the plain Interpreter
//               (MayFollowShared() in slot.h).
//   height of objects  The position above which no slot is an object, so that popping there
//               releases nothing and need look at nothing.
//   end quietly  Be released without running code, ending anything else or changing a Reference:
//               a temporary must be a number, a String or a Reference that owns nothing, none of
//               them referred to (Slot::EndsQuietly()); a variable may also be an instance
//               without destructors whose members are numbers and Strings
//               (Slot::EndsQuietlyAsVariable()), which takes longer to find.
//   heir        The Reference that comes to own what an ending Reference owned. The steps of
//               reference_steps.cpp and the return of an owning variable end such a Reference only
//               where no value ends and the heir is known: they bind by the plain Interpreter's
//               calls, and hand ownership to the heir before the old owner ends, in place of the
//               search that would find it.
//   temporary   A value above the innermost frame's variables. The floor is where temporaries
//               begin, and the locals where the running call's variables begin.
//
// Frames
//   real frame  A frame of the RTMStack.
//   virtual frame  A frame that the loop has opened as a record of its own, until it materialises;
//               virtual frames always lie above every real one.
//   virtual call  A call whose frame is virtual: its return address is a slot just below its frame,
//               and the record keeps the caller's floor and locals.
//   quiet block  A block entered on a virtual frame with no temporaries, and that has declared
//               nothing: that frame only counts it. A declaration makes it a virtual frame.
//   virtual block  A block whose frame is virtual; nested where it lies on another virtual frame,
//               whose record gives the floor that closing it leaves.
//   block of slots  A nested virtual block none of whose values is an object: closing it only drops
//               them, and a pass may close and reopen it in place.
#pragma once
