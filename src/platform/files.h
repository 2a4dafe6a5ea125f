#pragma once
// Files the tool writes are replaced in one step: the bytes go to a temporary file beside the target,
// created exclusively without following links, given its final mode on the open descriptor, written and
// synced, then renamed onto the target, and the directory is synced. On any failure before the rename
// the temporary file is removed and the old file is untouched, so a reader sees the old file or the
// complete new one, never a part.

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace varnel::files {

// Where a write of `path` stages its bytes: `directory` is the parent of `path` ("." when it has none
// or it is empty), `temporary` is `directory` joined with "." + name + "." + process id + ".tmp", name
// being the final component of `path`, or `fallback_name` when `path` ends in none or it is not UTF-8.
struct AtomicTarget {
  std::string directory;
  std::string temporary;
};
AtomicTarget atomic_target(std::string_view path, std::string_view fallback_name);

// Creates `directory` and every missing ancestor; an existing directory is no error.
// Error: "creating {directory}", the system's error as cause.
std::expected<void, Error> create_directories(std::string_view directory);

// Replaces `path` with `bytes`, which end up with exactly `mode`. Errors, each with the system's error
// as cause: "writing {temporary}" (create, set the mode, write, sync, close), "renaming into {path}",
// and, once the new file is in place, "syncing {directory}".
std::expected<void, Error> write_file_atomically(std::string_view path, std::string_view bytes, mode_t mode,
                                                 std::string_view fallback_name);

namespace testing {

enum class Step { Create, SetMode, Write, Sync, Rename, SyncDirectory };

// Called before each step (before every write call for Write); a non-zero result is taken as that
// step's errno. Tests only; nullptr (the default) turns it off.
using FailureHook = int (*)(Step);
void set_failure_hook(FailureHook hook) noexcept;

}  // namespace testing
}  // namespace varnel::files
