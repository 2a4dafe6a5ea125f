#pragma once
// The lock a write that may replace only what it saw (a new seed) holds on the file it replaces, from its
// check that the entry still holds that file to the publish: of such writes that saw one file, exactly one
// publishes, and each other one, once it has the lock, finds another file at the entry and fails.
//
// It is a lock on that very file (flock(2), exclusive), so only those who may open the file can take it:
// its owner, the superuser and whoever it is shared with, whichever of them runs the write. A seed is
// open to nobody else, and whoever may read it holds its secret already. Nothing else is opened or
// locked for it: no lock file, whose name others could take first in a folder they may write.
//   - flock needs no write access where the file system keeps the lock itself. Where it lends it to the
//     server as a byte-range lock (NFS), an exclusive lock needs the file open for writing (EBADF): that
//     very file is then opened anew for writing, through /proc (where /proc is not mounted, the write
//     fails), and locked so.
//   - A lock held by another is waited for, at most five seconds, then EAGAIN. A file system that refuses
//     locks fails the write with its error.

#include <utility>

#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/output_steps.h"

namespace varnel::files::output {

class PublishLock {
 public:
  // Takes the lock on `replaced`, the file a write looked at, held open for reading (or for writing where
  // only that is allowed).
  static detail::Result<PublishLock> take(const Pinned& replaced);

  PublishLock(PublishLock&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), for_writing_(std::move(other.for_writing_)) {}
  PublishLock& operator=(PublishLock&&) = delete;
  // Lets go at once, before the publish is synced, so that a writer waiting for it finds the entry
  // changed without waiting through that.
  ~PublishLock();

 private:
  PublishLock(int fd, Descriptor for_writing) : fd_(fd), for_writing_(std::move(for_writing)) {}

  int fd_;                  // the descriptor locked: the caller's, or for_writing_
  Descriptor for_writing_;  // where the lock needed the file open for writing
};

}  // namespace varnel::files::output
