#pragma once
// Who may read and write a file the writer replaces: the checks an open for writing would make of it,
// and the owner, group, extended attributes (its ACL among them) and mode a staging file takes over.

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/output_file.h"
#include "platform/output_steps.h"

namespace varnel::files::output {

// What a replaced file's readers and writers are.
struct Attributes {
  Pinned file;  // held open, for reading where it may be read
  uid_t uid;
  gid_t gid;
  mode_t mode;
  std::vector<std::pair<std::string, std::string>> extended;  // each extended attribute carried, and its value
};

// Whether `entry` still holds the file `id`. A step that fails on an entry that no longer holds the file
// it looked at failed on a change, which the caller decides again.
bool still_holds(const Entry& entry, const FileId& id);

// The attributes of the regular file `seen` at `entry`, read from a descriptor of it opened by name
// (for reading, or for writing where only that is allowed), which they keep: none when that is another
// file. Not read:
// security.capability (the kernel drops it at the first write), security.ima and security.evm (measured
// from the old content); trusted.* attributes are seen by the superuser only.
detail::Settled<Attributes> attributes_of(const Entry& entry, Pinned seen);

// Gives the staging file `fd` the owner and group of the file it replaces (when it replaces one), then
// its extended attributes, then `mode`: the order in which a change of owner cannot clear what follows.
// An access ACL is written with `mode` already in it, so that the file is never open to more users
// than it ends up open to; one the staging file inherited from its folder is removed where the replaced
// file had none. A failure names what could not be kept.
detail::Result<> carry_over(int fd, const Attributes* replaced, mode_t mode);

// Whether this process may replace the regular file `st` at `entry`, as an open of it for writing would
// allow: the errno that open would fail with.
detail::Result<> may_replace(const Entry& entry, const struct stat& st);

// The same for a FIFO or device written in place.
detail::Result<> may_write_in_place(const Entry& entry, const struct stat& st);

// The kernel's refusal of an O_CREAT open of another user's file in a shared sticky folder
// (fs.protected_regular, fs.protected_fifos at `level`): refused unless the file is the opener's or the
// folder owner's, where the folder is writable by all (or, at level 2, by its group).
bool refused_in_sticky_folder(const struct stat& folder, const struct stat& file, int level, uid_t opener);

// The access ACL `acl` (the value of system.posix_acl_access) as a chmod to `mode` leaves it: the owner's,
// the mask's (or, without a mask, the owning group's) and the others' permissions taken from `mode`.
// A value that is no ACL is given back unchanged, for the kernel to refuse.
std::string acl_with_mode(std::string_view acl, mode_t mode);

// The whole of what `call(buffer, size)` gives (flistxattr, fgetxattr, with the descriptor and name
// bound): asked into a buffer, and again into a larger one while it does not fit. A buffer of size 0 is
// never passed, since the call takes that for a question of size. `call` returns the size given, or -1
// with errno set (ERANGE: the buffer is too small).
template <class Call>
detail::Result<std::string> read_sized(Call call) {
  std::string out(256, '\0');
  while (true) {
    const ssize_t got = call(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return out;
    }
    if (errno != ERANGE) return detail::last_failure();
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return detail::last_failure();
    out.resize(std::max(static_cast<std::size_t>(size), 2 * out.size()));
  }
}

}  // namespace varnel::files::output
