// A recursive lock that all processes of one user share by name. A name exists for as long as some
// process has it open, and the system cleans up after a process however that ends.
#pragma once

#include <memory>
#include <string_view>

#include "platform/threads/wait.h"

namespace pimora::platform {

class NamedLock final : public RecursiveLock {
 public:
  // Opens the name without taking the lock. Any text will do as a name. Null on failure.
  static std::unique_ptr<NamedLock> Open(std::u16string_view name);
  ~NamedLock() override;

  // Whether the name was already open, here or in another process.
  bool existed() const { return existed_; }

 private:
  NamedLock(int descriptor, bool existed) : descriptor_(descriptor), existed_(existed) {}

  bool TryTakeOutermost() override;
  void ReleaseOutermost() override;
  uint32_t RecheckInterval() override;

  const int descriptor_;
  const bool existed_;
};

}  // namespace pimora::platform
