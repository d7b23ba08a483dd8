// Failures are returned, never thrown. A ZAMError is one word that holds either a small code or the
// address of a message; zero is success. It never owns its message, so the text must outlive it:
// a literal as a rule, or a buffer of the object that reported the failure.
#pragma once

#include <bit>
#include <cstdint>

namespace pimora {

class [[nodiscard]] ZAMError {
 public:
  constexpr ZAMError() : word_(0) {}
  constexpr ZAMError(const char16_t* message) : message_(message) {}

  static constexpr ZAMError FromCode(int32_t code) { return FromWord(code); }

  // The form in which results cross to and from plug-ins.
  static constexpr ZAMError FromWord(intptr_t word) {
    ZAMError error;
    error.word_ = word;
    return error;
  }
  intptr_t Word() const { return std::bit_cast<intptr_t>(*this); }

  bool Succeeded() const { return Word() == 0; }
  bool Failed() const { return Word() != 0; }
  bool IsMessage() const { return Word() >= kFirstMessageAddress; }

  // For places that hold only a number: any message counts as the general failure, 1.
  int32_t Code() const { return IsMessage() ? 1 : static_cast<int32_t>(Word()); }

  // The message itself, or the fixed text of a code.
  const char16_t* Text() const;

  // Says at the call site that a failure changes nothing.
  void Ignore() const {}

  friend bool operator==(ZAMError left, ZAMError right) { return left.Word() == right.Word(); }

 private:
  static constexpr intptr_t kFirstMessageAddress = 0x10000;

  union {
    intptr_t word_;
    const char16_t* message_;
  };
};

inline constexpr ZAMError zamErrSuccess;
inline constexpr ZAMError zamErrGeneral = ZAMError::FromCode(1);
inline constexpr ZAMError zamErrAborted = ZAMError::FromCode(2);
inline constexpr ZAMError zamErrInvalidParam = ZAMError::FromCode(3);
inline constexpr ZAMError zamErrTimeout = ZAMError::FromCode(4);
inline constexpr ZAMError zamErrPending = ZAMError::FromCode(5);
inline constexpr ZAMError zamErrContinue = ZAMError::FromCode(6);
inline constexpr ZAMError zamErrNotImplemented = ZAMError::FromCode(-1);

inline const char16_t* zamGetErrorMessage(ZAMError error) { return error.Text(); }

inline ZAMError SuccessIf(bool succeeded) { return succeeded ? zamErrSuccess : zamErrGeneral; }

}  // namespace pimora

#define RETURN_IF_ERROR(...)                                                                \
  do {                                                                                      \
    if (const ::pimora::ZAMError returned_error = (__VA_ARGS__); returned_error.Failed()) { \
      return returned_error;                                                                \
    }                                                                                       \
  } while (false)
