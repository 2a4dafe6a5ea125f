#pragma once
// Inputs are read whole, within a limit, in as few system calls as their kind allows.
//
// Files the tool writes are replaced in one step: the bytes go to a staging file beside the file to
// replace, created exclusively without following links under a name no other run can pick, given its
// final mode on the open descriptor, written and synced, then renamed onto that file, and the directory
// is synced. On any failure before the rename the staging file is removed and the old file is
// untouched, so a reader sees the old file or the complete new one, never a part. A symbolic link is
// followed to the file it names, which is the one replaced; a device, FIFO or socket is not replaced but
// written in place, as a plain open for writing would.

#include <sys/types.h>

#include <cstddef>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"

namespace varnel::files {

// Where a write of `path` stages its bytes (the writer asks it for the file a link names, not for the
// link): `directory` is the parent of `path` ("." when it has none or it is empty), `staging_prefix`
// is `directory` joined with "." + name + "." + process id + ".", name being the final component of
// `path`, or `fallback_name` when `path` ends in none or it is not UTF-8. A staging file is named by
// the prefix, 16 random hexadecimal digits and ".tmp": runs that share a process id (containers on one
// volume) still never pick one name.
struct AtomicTarget {
  std::string directory;
  std::string staging_prefix;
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

// Whether two paths name one file: the same device and inode when both exist, otherwise the same path
// once made absolute, with links and "." and ".." resolved as far as it exists; a dangling link counts
// as the file it names, which a write through it would create (see write_file_atomically).
bool same_file(std::string_view a, std::string_view b);

// Creates `directory` and every missing ancestor; an existing directory is no error.
// Error: "creating {directory}", the system's error as cause.
std::expected<void, Error> create_directories(std::string_view directory);

// The mode a written file ends up with.
struct FileMode {
  // `mode`, whatever the file had before (seeds, manifests).
  static constexpr FileMode exactly(mode_t mode) noexcept { return {mode, false}; }
  // `mode` for a file created; an existing file keeps its permissions, and one that this process could
  // not open for writing is refused, as a write in place would refuse it.
  static constexpr FileMode unless_existing(mode_t mode) noexcept { return {mode, true}; }

  mode_t mode;
  bool keep_existing;
};

// Writes `bytes` to the file `path` names. A symbolic link, or a chain of them, is followed (a relative
// target against the directory of its link) to the file it names, and a dangling one creates that
// file. A device, FIFO or socket is opened for writing and written in place, its mode untouched, with
// no staging file. Anything else (a regular file, no file, a directory) is replaced through a staging
// file beside it (see atomic_target) and ends up with the mode `mode` gives.
// Errors, each with the system's error as cause: "writing {path}" (an in-place write, a link that
// cannot be followed, an existing file that may not be written), "writing {staging file}" (create,
// set the mode, write, sync, close), "renaming into {path}", and, once the new file is in place,
// "syncing {directory}" for a sync that fails. The rename is the commit point: a directory that cannot
// be opened for its sync (no read permission) is no error. A staging file is never removed unless this
// writer created it.
std::expected<void, Error> write_file_atomically(std::string_view path, std::string_view bytes, FileMode mode,
                                                 std::string_view fallback_name);

namespace testing {

enum class Step { Create, SetMode, Write, Sync, Rename, OpenDirectory, SyncDirectory };

// Called before each step (before every write call for Write, before every staging name tried for
// Create); a non-zero result is taken as that step's errno. Tests only; nullptr (the default) turns it
// off.
using FailureHook = int (*)(Step);
void set_failure_hook(FailureHook hook) noexcept;

// Gives the random part of the next staging name in place of the system's random bytes, so that a test
// can put a file at the name first. Tests only; nullptr (the default) turns it off.
using StagingNameHook = std::string (*)();
void set_staging_name_hook(StagingNameHook hook) noexcept;

}  // namespace testing
}  // namespace varnel::files
