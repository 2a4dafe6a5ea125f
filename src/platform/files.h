#pragma once
// Files the tool writes are replaced in one step: the bytes go to a temporary file beside the target,
// created exclusively without following links, given its final mode on the open descriptor, written and
// synced, then renamed onto the target, and the directory is synced. On any failure before the rename
// the temporary file is removed and the old file is untouched, so a reader sees the old file or the
// complete new one, never a part.

#include <sys/types.h>

#include <cstddef>

#include <expected>
#include <string>
#include <string_view>
#include <utility>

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

// A file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();
  int get() const noexcept { return fd_; }
  // Closes now; the errno of a failed close, or 0.
  int close() noexcept;

 private:
  int fd_;
};

// Opens a file for reading (retrying interrupted opens); the errno of a failure.
std::expected<Descriptor, int> open_for_reading(std::string_view path);

// The whole content of a file, or the errno of a failure to open or read it. The text is sized up front
// from the file's size and the read buffer is wiped, so a seed read this way leaves no stray copy; wrap
// the result in Wiped when it holds one.
std::expected<std::string, int> read_file(std::string_view path);

// Reads `fd` to its end, or until more than `limit` bytes are in `out`, appending to `out`; the errno
// of a failure. The read buffer is wiped afterwards.
std::expected<void, int> read_to_end(int fd, std::string& out, std::size_t limit);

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
