#pragma once
// Who may read and write a file the writer replaces: the checks an open for writing would make of it,
// and the owner, group, extended attributes (its ACL among them) and mode a staging file takes over.

#include <sys/stat.h>
#include <sys/types.h>

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_file.h"

namespace varnel::files::output {

// What a replaced file's readers and writers are.
struct Attributes {
  FileId id;
  uid_t uid;
  gid_t gid;
  mode_t mode;
  std::vector<std::pair<std::string, std::string>> extended;  // each extended attribute and its value
};

// The attributes of the regular file `seen` at `entry`, read from a descriptor of it; EAGAIN when the
// entry holds another file by now.
std::expected<Attributes, int> attributes_of(const Entry& entry, const struct stat& seen);

// What could not be given to a staging file: `what` names it (empty for the mode), `errnum` says why.
struct AttributeFailure {
  std::string what;
  int errnum;
};

// Gives the staging file `fd` the owner and group, then the extended attributes, of the file it replaces
// (when it replaces one), then `mode`: the order in which a change of owner cannot clear what follows.
std::expected<void, AttributeFailure> carry_over(int fd, const Attributes* replaced, mode_t mode);

// Whether this process may replace the regular file `st` at `entry`, as an open of it for writing would
// allow: 0, or the errno that open would fail with.
int may_replace(const Entry& entry, const struct stat& st);

// The same for a FIFO or device written in place.
int may_write_in_place(const Entry& entry, const struct stat& st);

// The kernel's refusal of an O_CREAT open of another user's file in a shared sticky folder
// (fs.protected_regular, fs.protected_fifos at `level`): refused unless the file is the opener's or the
// folder owner's, where the folder is writable by all (or, at level 2, by its group).
bool refused_in_sticky_folder(const struct stat& folder, const struct stat& file, int level, uid_t opener);

}  // namespace varnel::files::output
