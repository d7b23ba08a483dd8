#include "platform/files/read_lease.h"

#include <fcntl.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace pimora::platform {
namespace {

// Leases are kept for descriptors below this only.
constexpr int kLeasedDescriptors = 4096;

// Set by the signal that tells of an opener, before the lease is given up: the opener goes on only
// after that, so a reader that sees the flag clear may trust what it read.
std::atomic<bool> broken[kLeasedDescriptors];

int LeaseSignal() { return SIGRTMAX - 3; }

// Runs on whichever thread the system picks, perhaps while that thread opens the file itself.
void OnLeaseBroken(int, siginfo_t* info, void*) {
  const int saved_error = errno;
  const int descriptor = info->si_fd;
  if (descriptor >= 0 && descriptor < kLeasedDescriptors) {
    broken[descriptor].store(true, std::memory_order_release);
    fcntl(descriptor, F_SETLEASE, F_UNLCK);
  }
  errno = saved_error;
}

bool InstallHandler() {
  struct sigaction action {};
  action.sa_sigaction = &OnLeaseBroken;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(LeaseSignal(), &action, nullptr) == 0;
}

}  // namespace

bool ReadLease::Take(const File& file) {
  static const bool handled = InstallHandler();
  // A lease belongs to what the system opened, which a duplicated descriptor shares: a second
  // holder would take the first one's lease over, so that only one of them heard of its break, and
  // the first to let go would end it for both.
  static std::mutex taking;
  Release();
  const int descriptor = file.Descriptor();
  if (!handled || descriptor < 0 || descriptor >= kLeasedDescriptors) return false;
  std::scoped_lock lock(taking);
  if (fcntl(descriptor, F_GETLEASE) != F_UNLCK) return false;
  if (fcntl(descriptor, F_SETSIG, LeaseSignal()) != 0) return false;
  broken[descriptor].store(false, std::memory_order_relaxed);
  if (fcntl(descriptor, F_SETLEASE, F_RDLCK) != 0) return false;
  descriptor_ = descriptor;
  return true;
}

bool ReadLease::Holds() const {
  return descriptor_ >= 0 && !broken[descriptor_].load(std::memory_order_acquire);
}

void ReadLease::Release() {
  if (descriptor_ < 0) return;
  fcntl(descriptor_, F_SETLEASE, F_UNLCK);
  descriptor_ = -1;
}

}  // namespace pimora::platform
