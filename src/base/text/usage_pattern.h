// Usage patterns: a small language for recognising lines of text and taking them apart. It works on
// the tokens of EStreamWideString, which also holds the operations. This is a compiled pattern.
//
//   word  +=  ,    that token                    (white space)  any white space, or none
//   &text&         those characters              %t             any token
//   &+text&        the same, in any case         %n             a decimal number
//   &!word&        that token, in any case       %cX            everything up to the character X
//   \X  %41        that one character            %s  %x         everything up to the next element,
//   \ at the end   the end of the text                          by characters or by tokens
//   <a-z_>         one of the characters         (...)          captured as a part
//   <-a-z_>        any other character           [...]          optional
//   X*             X, one or more times          {...|...}      the first alternative that matches
//
// Matching never backtracks: %s and %x commit to the first place where the next element fits. A
// capture in a branch that was not taken gives an empty part, so parts keep their numbers.
//
//   set (<a-z>*) = (%t) [as (%x)]\     on "set speed = 12" gives "speed", "12" and ""
#pragma once

#include "base/ptr_array.h"
#include "base/text/ascii_set.h"
#include "base/text/text_stream.h"

namespace pimora {

// One element, with its children. A default-constructed one is the root of an empty pattern.
class EUsageToken : public EOwningPtrArray<EUsageToken> {
 public:
  enum class Kind {
    kToken,
    kLiteral,
    kWhiteSpace,
    kSkipToCharacter,
    kAnyToken,
    kSkipText,
    kSkipTokens,
    kDecimalNumber,
    kEndOfText,
    kCharacterSet,
    kRepeat,  // Of the element before it.
    kCaptureStart,
    kCaptureEnd,
    kOptional,      // Its children form a sequence.
    kAlternatives,  // Each child is a sequence.
    kSequence,
  };

  EUsageToken() = default;
  // Children point back at their parent, so a node stays where it is.
  EUsageToken(const EUsageToken&) = delete;
  EUsageToken& operator=(const EUsageToken&) = delete;

  EUsageToken& AddChild(Kind child_kind);
  int CountCaptures() const;

  Kind kind = Kind::kSequence;
  bool ignores_case = false;  // Tokens and literals.
  bool is_negated = false;    // Character sets.
  bool is_repeated = false;   // Character sets.
  const EUsageToken* parent = nullptr;
  EWideString text;  // What to match, the character to skip to, or a set's members beyond ASCII.
  AsciiSet set;
};

}  // namespace pimora
