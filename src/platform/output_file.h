#pragma once
// The one writer of the program's output files. A path is resolved once, as an open for writing would
// resolve it but without creating or opening anything for writing, into one of three kinds of output, and
// from then on it is written from descriptors:
//   - Staged: a regular file, or a name not taken yet. The bytes go into a staging file in the folder
//     that holds the entry (unnamed where the file system has O_TMPFILE), created no wider than the file
//     it becomes. It takes the replaced file's owner and group, its extended attributes (its access ACL
//     already narrowed to the final mode) and the final mode; it is written, synced and published in one
//     step: linked at the new name by a call that never replaces, or put in place of the file checked.
//     The publish exchanges the two names where the file system can, and what came out is looked at:
//     another file, put there since the check, is exchanged back. A write that may replace only what it
//     saw (a new seed) holds a lock on the file it replaces from that check to the publish
//     (platform/publish_lock.h), so that of such writes that saw one file exactly one publishes, whoever
//     runs them. A reader sees the old file or the complete new one; no failure or kill leaves an empty
//     or partial file at the name. The writer opens for writing, or locks, nothing but its staging files
//     and the file it replaces: whatever else stands at a name it tries is left as it is.
//     Not carried over: security.capability (the kernel drops it at any write), security.ima and
//     security.evm (measured from the old content); trusted.* attributes only where this process sees
//     them (the superuser).
//   - InPlace: a device, FIFO or socket, or another process's descriptor reached through /proc: opened
//     and written at the write, as a plain write would write it.
//   - GivenDescriptor: a descriptor the program was given when it started, named /dev/stdout,
//     /dev/fd/N, /proc/self/fd/N, ... directly or through links: written to that very descriptor.
// A file the caller protects is refused whatever kind of output leads to it.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// What a staged write may replace when the entry changed since the output was opened.
enum class Replaces {
  // Whatever regular file stands there by the publish, unless the caller protects it: the write decides
  // again, carrying over that file's attributes.
  WhatIsThere,
  // Only what stood there when the output was opened (nothing, or that file): anything else fails the
  // write as "File exists". Of such writes that saw one entry, exactly one publishes: a free name is
  // taken by a call that never replaces, a file is replaced under the lock on that file.
  OnlyWhatWasSeen,
};

// Why a write failed. A failure once the new file is in place (its folder's sync, the removal of what a
// staging name still holds) leaves the write done all the same, and its message says which step failed.
class WriteError : public Error {
 public:
  // A failure before anything was put at the name.
  WriteError(Error e) : Error(std::move(e)) {}  // NOLINT(google-explicit-constructor): the usual case
  static WriteError once_in_place(Error e) {
    WriteError w(std::move(e));
    w.in_place_ = true;
    return w;
  }
  // Whether the new file stands at the name all the same.
  bool file_in_place() const noexcept { return in_place_; }

 private:
  bool in_place_ = false;
};

namespace output {

// A file held open while the writer compares it with what an entry holds: its device and inode cannot
// pass to another file meanwhile, as they can once the file is removed.
struct Pinned {
  Descriptor fd;
  FileId id;
};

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
  std::optional<Pinned> seen;     // the regular file the entry held when it was resolved
};

struct InPlace {
  Entry entry;
  bool through_proc;  // the entry is a link in /proc, followed as the kernel follows it
  Pinned file;        // what the entry led to when it was resolved
};

struct GivenDescriptor {
  int fd;  // not owned
  FileId id;
};

using Target = std::variant<Staged, InPlace, GivenDescriptor>;

}  // namespace output

class OutputFile {
 public:
  enum class Kind { Staged, InPlace, GivenDescriptor };

  // Resolves `path`; creates nothing and opens nothing for writing. `fallback_name` stands in a staging
  // name for a file name that is not UTF-8. Errors: "writing {path}" with the system's error as cause;
  // "renaming into {path}" for a directory (a path ending in a slash included).
  static std::expected<OutputFile, Error> open(std::string_view path, std::string_view fallback_name);

  OutputFile(OutputFile&&) noexcept = default;
  OutputFile& operator=(OutputFile&&) = delete;

  Kind kind() const noexcept;

  // The file a write now would replace or write into, as the file system stands now; none for a name
  // not taken.
  std::optional<FileId> file_now() const;
  // Whether a write now would replace or write into the file `id`, as the file system stands now.
  bool writes_over(const FileId& id) const;
  // Whether a write now would replace or write into what `other` writes: the same entry of the same
  // folder, or the same file.
  bool writes_over(const OutputFile& other) const;

  // Writes `bytes`. A staged file ends up with the mode `mode` gives; the others keep theirs. A write
  // never replaces or writes into a file in `never_over`, whatever kind of output leads to it, not even
  // when one is put at the entry in its last step: it fails as "File exists". Where the entry changed
  // since it was looked at, the write decides again (at most 8 times), unless `replaces` asks for what was
  // seen only.
  // Errors, each with the system's error as cause: "writing {path}" (the entry refused: not writable,
  // protected, not a regular file; "renaming into {path}" for a directory; a staging file that could not
  // be created), "writing {staging file}" (owner and group, extended attributes, mode, write, sync of a
  // staging file that stands at that name; "writing {path}" for an unnamed one), "renaming into {path}"
  // (the lock on the file replaced, the publish); once the new file is in place, "removing {staging
  // file}" (what its name still holds), "syncing {folder}", and "{path} is written; the file put there
  // meanwhile is left at {staging file}" (a file put at the name since the check, exchanged out by the
  // publish, could not be put back); "writing {path}" for the other kinds.
  std::expected<void, WriteError> write(std::string_view bytes, FileMode mode, std::span<const FileId> never_over = {},
                                        Replaces replaces = Replaces::WhatIsThere);

 private:
  OutputFile(std::string path, std::string fallback_name, output::Target target)
      : path_(std::move(path)), fallback_name_(std::move(fallback_name)), target_(std::move(target)) {}

  std::string path_;  // as the user gave it, for messages and to resolve again
  std::string fallback_name_;
  output::Target target_;
};

namespace testing {

// The writer's steps, in the order a write takes them.
enum class Step {
  FollowLink,  // each link the writer follows itself, once the kernel has followed the chain
  Look,        // looking at the file the entry holds, once held: may it be written, what does it carry
  Unnamed,     // asked once for each staging file: non-zero, no unnamed staging file is tried
  Create,      // each staging file creation
  Owner,       // giving the staging file the replaced file's owner and group
  Attributes,  // each extended attribute carried over or removed
  SetMode,
  Write,          // each write call (also of the other kinds)
  Sync,           // the staging file's sync
  Link,           // each name given to the staging file: a staging name, or the new name itself
  Lock,           // each attempt at the lock on the file a write that may replace only what it saw replaces
  OpenForLock,    // opening that file for writing, where the file system locks only a file open so (EBADF)
  Exchange,       // exchanging the staging file with the file replaced, and exchanging them back
  Rename,         // renaming it over the file replaced, where the file system cannot exchange
  Remove,         // each removal of what a staging name holds: the file replaced, once exchanged out; the staging
                  // name after the link that published its file; what a failed write leaves
  OpenDirectory,  // opening the folder to sync it
  SyncDirectory,
  OpenInPlace,  // opening a device, FIFO or another process's file for the write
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

// The kernel's protection of other users' files in shared sticky folders, at the levels of
// fs.protected_regular and fs.protected_fifos, which the writer applies as the kernel would. Tests only:
// the levels given stand in for the machine's settings; none (the default) reads the machine's.
struct StickyProtection {
  int regular;
  int fifos;
};
void set_sticky_protection(std::optional<StickyProtection> levels) noexcept;

// The staging file name of a file named `base` in a folder whose names hold at most `name_max` bytes,
// with `random` as its random part.
std::string staging_name(std::string_view base, std::string_view random, std::size_t name_max);

}  // namespace testing
}  // namespace varnel::files
