// How to call a function: by which mechanism, on which object, and seeing which part of it.
#pragma once

#include <cstdint>

namespace pimora {

class RTMObject;

// The part of an object that a Reference or a call sees. With multiple inheritance an instance
// holds its bases' members and functions side by side, and a window selects one base.
struct ObjectWindow {
  static constexpr int32_t kAllElements = -1;

  int32_t element_offset = 0;
  int32_t element_count = kAllElements;
  int32_t function_offset = 0;

  // This window, taken of the part that `inner` selects, as a window of the whole. Offsets come
  // from byte code and saves, so their sums wrap.
  constexpr ObjectWindow Within(const ObjectWindow& inner) const {
    return {static_cast<int32_t>(int64_t{element_offset} + inner.element_offset),
            element_count == kAllElements ? inner.element_count : element_count,
            static_cast<int32_t>(int64_t{function_offset} + inner.function_offset)};
  }

  friend bool operator==(const ObjectWindow&, const ObjectWindow&) = default;
};

struct RTMReferenceTarget {
  RTMObject* object = nullptr;
  ObjectWindow window;
};

enum class FunctionKind : int32_t {
  kIndexed,  // The target is a method index for CallMemberFunction.
  kScript,   // The target is a code address in the image.
  kNative,   // The target is the address of a member handler. Never trusted from a file.
  kNaked,    // The target is the address of a C function. Never trusted from a file.
};

// Valid for as long as `object` lives; the entry neither owns it nor is told when it dies.
struct RTMFunctionEntry {
  FunctionKind kind = FunctionKind::kIndexed;
  RTMObject* object = nullptr;
  ObjectWindow window;
  intptr_t target = -1;
};

}  // namespace pimora
