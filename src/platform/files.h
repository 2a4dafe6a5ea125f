#pragma once
// Inputs are read whole, within a limit, in as few system calls as their kind allows.
//
// Files the tool writes are replaced in one step: the bytes go to a temporary file beside the target,
// created exclusively without following links, given its final mode on the open descriptor, written and
// synced, then renamed onto the target, and the directory is synced. On any failure before the rename
// the temporary file is removed and the old file is untouched, so a reader sees the old file or the
// complete new one, never a part.

#include <sys/types.h>

#include <cstddef>

#include <expected>
#include <memory>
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

// Why an input could not be read whole: the system's error (ENOMEM when its bytes do not fit in
// memory), or more bytes than the reader's limit.
class ReadFailure {
 public:
  static ReadFailure system(int errnum) noexcept { return ReadFailure(errnum); }
  static ReadFailure over_limit() noexcept { return ReadFailure(0); }

  bool is_over_limit() const noexcept { return errnum_ == 0; }
  // The errno; EFBIG for an input over its limit.
  int errnum() const noexcept;
  // "<description> (os error N)" of errnum().
  std::string text() const;

 private:
  explicit ReadFailure(int errnum) noexcept : errnum_(errnum) {}
  int errnum_;
};

// No limit: the input is read whole, however long it is.
inline constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1) - 1;

// Whether the buffers an input passed through are wiped before they are released (seeds, keys).
enum class Wipe : bool { No, Yes };

// Reads `fd` from where it stands to its end, at most `limit` bytes: a regular file with one read into
// a buffer of its size, growing only if the file grows meanwhile; a pipe, terminal or device in large,
// geometrically growing chunks.
std::expected<std::string, ReadFailure> read_to_end(int fd, std::size_t limit, Wipe wipe = Wipe::No);

// The whole content of the file at `path`, read as read_to_end reads; a failure to open it is a
// system error too.
std::expected<std::string, ReadFailure> read_file(std::string_view path, std::size_t limit, Wipe wipe = Wipe::No);

// The bytes of an input read whole. A regular file of a mebibyte or more is read into memory of its
// own, aligned to 2 MiB and offered to the kernel for transparent huge pages: filling it then takes a
// handful of page faults instead of one per 4 KiB page, which cost about as much as the parse of a
// large document. Smaller inputs, and streams, are held in a string.
struct Unmap {
  std::size_t length = 0;
  void operator()(char* p) const noexcept;
};
class InputBytes {
 public:
  InputBytes() = default;
  explicit InputBytes(std::string text) noexcept : text_(std::move(text)) {}

  std::string_view view() const noexcept {
    return mapped_ ? std::string_view(mapped_.get(), size_) : std::string_view(text_);
  }

 private:
  friend std::expected<InputBytes, ReadFailure> read_input(int fd, std::size_t limit);
  std::unique_ptr<char, Unmap> mapped_;
  std::size_t size_ = 0;
  std::string text_;
};

// Reads `fd` to its end as read_to_end does (never for secrets: nothing is wiped).
std::expected<InputBytes, ReadFailure> read_input(int fd, std::size_t limit);

// The same for a file that must be a regular file. It is opened without waiting (a FIFO with no writer
// does not hold the open), and anything else (a FIFO, device, socket or directory) fails with EINVAL
// before a byte is read, so that no read waits on a writer or runs on without end.
std::expected<std::string, ReadFailure> read_regular_file(std::string_view path, std::size_t limit);

// Whether two paths name one file: the same device and inode when both exist, otherwise the same path
// once made absolute, with links and "." and ".." resolved as far as it exists.
bool same_file(std::string_view a, std::string_view b);

// Creates `directory` and every missing ancestor; an existing directory is no error.
// Error: "creating {directory}", the system's error as cause.
std::expected<void, Error> create_directories(std::string_view directory);

// Replaces `path` with `bytes`, which end up with exactly `mode`. Errors, each with the system's error
// as cause: "writing {temporary}" (create, set the mode, write, sync, close), "renaming into {path}",
// and, once the new file is in place, "syncing {directory}" for a sync that fails. The rename is the
// commit point: a directory that cannot be opened for its sync (no read permission) is no error.
std::expected<void, Error> write_file_atomically(std::string_view path, std::string_view bytes, mode_t mode,
                                                 std::string_view fallback_name);

namespace testing {

enum class Step { Create, SetMode, Write, Sync, Rename, OpenDirectory, SyncDirectory };

// Called before each step (before every write call for Write); a non-zero result is taken as that
// step's errno. Tests only; nullptr (the default) turns it off.
using FailureHook = int (*)(Step);
void set_failure_hook(FailureHook hook) noexcept;

}  // namespace testing
}  // namespace varnel::files
