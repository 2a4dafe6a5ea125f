#pragma once
// The one writer of the program's output files. A path is resolved once, as an open for writing would
// resolve it but without creating anything, into one of three kinds of output, and from then on it is
// written from descriptors:
//   - Staged: a regular file, or a name not taken yet. The bytes go into a staging file in the folder
//     that holds the entry (unnamed where the file system has O_TMPFILE), which takes the replaced
//     file's owner, group, extended attributes (its ACL among them) and mode, is synced, and is then
//     published in one step: renamed over the entry that was checked, or linked at the new name. A
//     reader sees the old file or the complete new one; no failure or kill leaves an empty or partial
//     file at the name.
//   - InPlace: a device, FIFO or socket, or another process's descriptor reached through /proc:
//     written as a plain write would write it.
//   - OwnDescriptor: one of this process's descriptors, named /dev/stdout, /dev/fd/N, /proc/self/fd/N,
//     ... directly or through links: written to that very descriptor.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"

namespace varnel::files {

// The mode a staged file ends up with.
struct FileMode {
  // `mode`, whatever the file had before (seeds, manifests).
  static constexpr FileMode exactly(mode_t mode) noexcept { return {mode, false}; }
  // `mode` for a file created; a replaced file keeps its permission bits (set-id bits aside).
  static constexpr FileMode unless_existing(mode_t mode) noexcept { return {mode, true}; }

  mode_t mode;
  bool keep_existing;
};

namespace output {

// An entry of a folder: the folder, held open (O_PATH), and the name in it.
struct Entry {
  Descriptor folder{-1};
  std::string folder_display;  // the folder as the user would name it, for messages
  std::string name;
};

// A symbolic link on the way to a new name, checked unchanged before the name is published.
struct LinkPassed {
  Entry entry;
  FileId id;
  std::string text;
};

struct Staged {
  Entry entry;
  std::string staging_base;       // the name a staging file's name is made from
  std::vector<LinkPassed> links;  // the links that led to a new name
};

struct InPlace {
  Descriptor file{-1};  // open for writing; not open for a FIFO without a reader, opened at the write
  Entry entry;          // where that FIFO is opened again
  bool through_proc;    // the entry is a link in /proc, followed as the kernel follows it
  FileId id;
};

struct OwnDescriptor {
  int fd;  // not owned
  FileId id;
};

using Target = std::variant<Staged, InPlace, OwnDescriptor>;

}  // namespace output

class OutputFile {
 public:
  enum class Kind { Staged, InPlace, Descriptor };

  // Resolves `path`; creates nothing. `fallback_name` stands in a staging name for a file name that is
  // not UTF-8. Errors: "writing {path}" with the system's error as cause; "renaming into {path}" for a
  // directory.
  static std::expected<OutputFile, Error> open(std::string_view path, std::string_view fallback_name);

  Kind kind() const noexcept;

  // The file a write now would replace or write into, as the file system stands now; none for a name
  // not taken.
  std::optional<FileId> file_now() const;
  // Whether a write now would replace or write into the file `id`, as the file system stands now.
  bool writes_over(const FileId& id) const;
  // Whether a write now would replace or write into what `other` writes: the same entry of the same
  // folder, or the same file.
  bool writes_over(const OutputFile& other) const;

  // Writes `bytes`. A staged file ends up with the mode `mode` gives; the others keep theirs. A staged
  // write never replaces a file in `never_over`: should the entry come to hold one before it is
  // published, the write fails as "File exists".
  // Errors, each with the system's error as cause: "writing {staging file}" (create, owner and group,
  // extended attributes, mode, write, sync), "renaming into {path}" (publishing), and, once the new file
  // is in place, "syncing {folder}" for a sync that fails; "writing {path}" for the other kinds.
  std::expected<void, Error> write(std::string_view bytes, FileMode mode, std::span<const FileId> never_over = {});

 private:
  OutputFile(std::string path, output::Target target) : path_(std::move(path)), target_(std::move(target)) {}

  std::string path_;  // as the user gave it, for messages
  output::Target target_;
};

namespace testing {

// The writer's steps, in the order a staged write takes them.
enum class Step {
  Unnamed,     // asked once a write: non-zero, no unnamed staging file is tried
  Create,      // each staging file creation
  Owner,       // giving the staging file the replaced file's owner and group
  Attributes,  // each extended attribute carried over
  SetMode,
  Write,  // each write call (also of the other kinds)
  Sync,
  Link,           // each name given to the staging file: a staging name, or the new name itself
  Rename,         // renaming the staging file over the replaced file
  OpenDirectory,  // opening the folder to sync it
  SyncDirectory,
};

// Called before each step; a non-zero result is taken as that step's errno. The hook may also act (kill
// the process, change the file system) to show what happens between two steps. Tests only; nullptr (the
// default) turns it off.
using StepHook = int (*)(Step);
void set_step_hook(StepHook hook) noexcept;

// Gives the random part of the next staging name in place of the system's random bytes, so that a test
// can put a file at the name first. Tests only; nullptr (the default) turns it off.
using StagingNameHook = std::string (*)();
void set_staging_name_hook(StagingNameHook hook) noexcept;

// The staging file name of a file named `base` in a folder whose names hold at most `name_max` bytes,
// with `random` as its random part.
std::string staging_name(std::string_view base, std::string_view random, std::size_t name_max);

}  // namespace testing
}  // namespace varnel::files
