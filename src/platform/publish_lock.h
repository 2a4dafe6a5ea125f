#pragma once
// The lock a writer of this program holds on an entry from its check of the file there to the publish
// that replaces it, so that writers that replace one file publish one at a time, each over the file it
// checked.
//
// The lock is an open file description lock on a lock file beside the entry, named
// ".<name>.<uid>.lock" for the writing user: a file nobody but that user can open, so that no other user
// can take the lock, and no lock another user takes on anything else (the output, its folder) holds a
// write up. Writers of one user exclude one another; writers of different users cannot (a lock both
// could take, either could hold for good).
//   - The lock file is created with mode 0600, or found there: a regular file of the user that nobody
//     else may open (a killed run's). Once locked, it is checked to be the file at its name still; one
//     removed meanwhile by the writer that held it is no longer the lock the others take.
//   - A writer removes the lock file it created while it still holds it, so that a completed write
//     leaves none; a lock file it found stays, and so does anything else at that name.
//   - Anything else at that name (another user's file, a link, a file others may open, a file of another
//     kind) is neither opened nor written nor removed, and the write goes on without the lock rather than
//     be held up by whoever put it there.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/output_steps.h"

namespace varnel::files::output {

class PublishLock {
 public:
  // Takes the lock for the entry `name` of `folder` (held open by the caller for as long as the lock
  // lives), waiting while another writer holds it: at most five seconds, then EAGAIN. A file system that
  // refuses the lock fails with its error. Not held where another file stands at the lock file's name.
  static detail::Result<PublishLock> take(int folder, std::string_view name);

  PublishLock(PublishLock&& other) noexcept
      : folder_(other.folder_),
        name_(std::move(other.name_)),
        file_(std::move(other.file_)),
        created_(std::exchange(other.created_, std::nullopt)) {}
  PublishLock& operator=(PublishLock&&) = delete;
  // Removes the lock file where this writer created it and it still stands at its name, then lets go.
  ~PublishLock();

 private:
  PublishLock(int folder, std::string name, Descriptor file, std::optional<FileId> created)
      : folder_(folder), name_(std::move(name)), file_(std::move(file)), created_(created) {}

  int folder_;  // not owned
  std::string name_;
  Descriptor file_;  // none where another file stands at the lock file's name
  std::optional<FileId> created_;  // the lock file, where this writer created it
};

}  // namespace varnel::files::output
