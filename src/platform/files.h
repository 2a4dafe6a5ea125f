#pragma once
// Inputs are read whole, within a limit, in as few system calls as their kind allows; descriptors and
// file identities; the folders of a path. The writer of outputs is platform/output_file.h.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/error.h"

namespace varnel::files {

// A file descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const noexcept { return fd_; }
  // Closes now; the errno of a failed close, or 0.
  int close() noexcept;
  bool is_open() const noexcept { return fd_ >= 0; }

 private:
  void reset() noexcept;
  int fd_;
};

// A file's identity: its device and inode, whatever path leads to it.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  // The identity a stat(2) result names.
  static FileId of(const struct stat& st) noexcept;
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of the file open on `fd`; none when it cannot be read.
std::optional<FileId> file_id(int fd);
// The identity of the file `path` leads to, its links followed; none when there is none.
std::optional<FileId> file_named(std::string_view path);

// The descriptors the program was given when it started (its standard streams, and any its caller left
// open). main() notes them before the program opens anything, so that /proc/self/fd/N and /dev/fd/N name
// only these, never one the program opened itself. Until they are noted (a library user, most tests),
// every open descriptor counts as given; where /proc cannot be read they are not noted.
void note_given_descriptors();
bool is_given_descriptor(int fd);
namespace testing {
// Every open descriptor counts as given again.
void forget_given_descriptors();
}  // namespace testing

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

// The folder part of `path`: everything before its final component, "." when there is none or it is
// empty, "/" for a path of the root alone. Where a command creates the folders of a file it writes.
std::string parent_directory(std::string_view path);

// Creates `directory` and every missing ancestor; an existing directory is no error.
// Error: "creating {directory}", the system's error as cause.
std::expected<void, Error> create_directories(std::string_view directory);

}  // namespace varnel::files
