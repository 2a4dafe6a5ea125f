#pragma once
// Inputs are read whole, within a limit, in as few system calls as their kind allows. Outputs are opened
// as the kernel opens a path for writing, once, and written from the descriptors that open gave: a
// regular file is replaced in one step, anything else is written in place.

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
  friend bool operator==(const FileId&, const FileId&) = default;
};

// The identity of the file open on `fd`; none when it cannot be read.
std::optional<FileId> file_id(int fd);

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
// `from`, when given, receives the identity of the file read, so that an output can be compared with it.
std::expected<std::string, ReadFailure> read_file(std::string_view path, std::size_t limit, Wipe wipe = Wipe::No,
                                                  std::optional<FileId>* from = nullptr);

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

// The mode a replaced file ends up with.
struct FileMode {
  // `mode`, whatever the file had before (seeds, manifests).
  static constexpr FileMode exactly(mode_t mode) noexcept { return {mode, false}; }
  // `mode` for a file created; an existing file keeps its permission bits (set-id bits aside).
  static constexpr FileMode unless_existing(mode_t mode) noexcept { return {mode, true}; }

  mode_t mode;
  bool keep_existing;
};

// A file the run writes, opened once, as the kernel opens what the user named for writing: its link
// protections apply as they would to a shell's redirection, a file that may not be written is refused,
// and a missing file (also one a dangling link names) is created, empty, until the write replaces it.
// Every later step works from the descriptors that open gave, never from the path again:
//   - a regular file is replaced in one step (Kind::Replaced): a staging file in the folder that holds
//     it, named `.<name>.<pid>.<16 random hex digits>.tmp` (the name shortened to fit the file system),
//     created exclusively without following links, given the old file's owner and group where the
//     process may set them and its final mode, written, synced and renamed onto the file, then the folder
//     is synced. A reader sees the old file or the complete new one, and a failure leaves the old file
//     as it was and no staging file (a taken staging name is never removed: another is drawn);
//   - a device, FIFO or socket is written in place, as a plain write would, its mode untouched
//     (Kind::InPlace; a FIFO waits for its reader when the write comes);
//   - a path that reaches one of this process's own descriptors through /proc (/dev/stdout, /dev/fd/N,
//     /proc/self/fd/N, or a link to one of them) is written to that descriptor, after what it has
//     written already (Kind::Descriptor): nothing is ever renamed onto the file behind one.
// A file this open created and no write replaced is removed when the OutputFile goes.
class OutputFile {
 public:
  enum class Kind { Replaced, InPlace, Descriptor };

  // Opens `path`. `fallback_name` stands in the staging name for a file name that is not UTF-8.
  // Errors: "writing {path}" with the system's error as cause; "renaming into {path}" for a directory.
  static std::expected<OutputFile, Error> open(std::string_view path, std::string_view fallback_name);

  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  Kind kind() const noexcept { return kind_; }

  // Whether a write now would replace or write into the file `id`, as the file system stands now: for a
  // replaced file, the entry the rename would replace.
  bool writes_over(const FileId& id) const;
  // Whether a write now would replace or write into what `other` writes: the same entry of the same
  // folder, or the same file.
  bool writes_over(const OutputFile& other) const;

  // Writes `bytes`. A replaced file ends up with the mode `mode` gives; the others keep theirs.
  // Errors, each with the system's error as cause: "writing {staging file}" (create, owner, mode, write,
  // sync, close), "renaming into {path}", and, once the new file is in place, "syncing {folder}" for a
  // sync that fails (a folder that cannot be opened for it is no error: the rename has committed);
  // "writing {path}" for a write in place.
  std::expected<void, Error> write(std::string_view bytes, FileMode mode);

 private:
  OutputFile() = default;
  static std::expected<OutputFile, Error> open_once(std::string_view path, std::string_view fallback_name,
                                                    bool& replaced_meanwhile);
  void remove_unwritten() noexcept;
  std::optional<FileId> target_id() const;

  Kind kind_ = Kind::InPlace;
  std::string path_;            // as the user gave it, for messages
  std::string folder_display_;  // the folder of a replaced file, for messages
  std::string name_;            // its entry in that folder
  std::string staging_base_;    // the name a staging file carries
  Descriptor folder_{-1};       // O_PATH descriptor of that folder
  Descriptor file_{-1};         // written in place; or an O_PATH descriptor of a FIFO still without reader
  bool reopen_ = false;         // file_ is that O_PATH descriptor
  int descriptor_ = -1;         // the process's own descriptor written, not owned
  FileId id_{};                 // the file opened
  struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
  };
  std::optional<Owner> existing_;  // a replaced file's owner and mode, when it existed before the open
  bool created_ = false;           // this open created the file, and no write has replaced it yet
};

namespace testing {

enum class Step { Create, SetMode, Write, Sync, Rename, OpenDirectory, SyncDirectory, ResolveWithoutMagicLinks };

// Called before each step (before every write call for Write, before every staging name tried for
// Create); a non-zero result is taken as that step's errno. For ResolveWithoutMagicLinks, asked at each
// open, a non-zero result has the writer act as on a kernel without openat2. Tests only; nullptr (the
// default) turns it off.
using FailureHook = int (*)(Step);
void set_failure_hook(FailureHook hook) noexcept;

// Gives the random part of the next staging name in place of the system's random bytes, so that a test
// can put a file at the name first. Tests only; nullptr (the default) turns it off.
using StagingNameHook = std::string (*)();
void set_staging_name_hook(StagingNameHook hook) noexcept;

// The staging file name of a file named `base` in a folder whose names hold at most `name_max` bytes,
// with `random` as its random part.
std::string staging_name(std::string_view base, std::string_view random, std::size_t name_max);

}  // namespace testing
}  // namespace varnel::files
