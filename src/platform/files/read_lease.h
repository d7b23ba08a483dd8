// A promise from the system that nobody writes to a file while it holds.
//
// Whoever opens the file to write or cut it, in this process or another, first ends the lease and
// then goes on, so a reader that still sees Holds() knows that the bytes it read earlier are what
// the file holds now, without asking the system again. A lease is had only for a file of one's own
// that nobody has open for writing, this process included, on a local file system.
#pragma once

#include "platform/files/files.h"

namespace pimora::platform {

class ReadLease {
 public:
  ReadLease() = default;
  ReadLease(const ReadLease&) = delete;
  ReadLease& operator=(const ReadLease&) = delete;
  ~ReadLease() { Release(); }

  // The file must stay open until Release(), and be open for reading only.
  bool Take(const File& file);
  bool Holds() const;
  // Before the file is closed, so that nobody waits for an answer that would never come.
  void Release();

 private:
  int descriptor_ = -1;
};

}  // namespace pimora::platform
