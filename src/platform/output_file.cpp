// The writer's interface: a path resolved into its kind of output, compared with other files, and
// written as its kind is written, deciding again where the file system changed meanwhile.

#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_attributes.h"
#include "platform/output_path.h"
#include "platform/output_steps.h"
#include "platform/publish_lock.h"
#include "platform/staging.h"

namespace varnel::files {
namespace {

using detail::display;
using detail::Done;
using detail::failed;
using detail::Failure;
using detail::Result;
using detail::Settled;
using testing::Step;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// How many times a path is resolved, or written, while other writers change what it names.
constexpr int kAttempts = 8;

// What one write of a target gave: done; or the path leads elsewhere by now, and is resolved again; or
// the entry changed where the caller allows no second decision.
enum class Written { Done, PathChanged, EntryChanged };
using WriteResult = std::expected<Written, WriteError>;

// A failure that concerns the path as the user named it; a directory fails as a rename onto it would.
Error path_failure(std::string_view path, const Failure& f) {
  return failed((f.errnum == EISDIR ? "renaming into " : "writing ") + display(path), f);
}

// What a publish now would replace: nothing (a free name), or a regular file with what it carries.
struct Replaced {
  std::optional<output::Attributes> file;
};

// What the entry holds now, pinned. A file in `never_over` is refused as "File exists", as is anything but
// a regular file (a directory as EISDIR), and a file that may not be written as an open would refuse it.
// None when the entry changed while it was looked at: a failure on an entry that no longer holds the file
// pinned is that change.
Settled<Replaced> look(const output::Entry& entry, std::span<const FileId> never_over) {
  const int fd = detail::retrying(
      [&] { return ::openat(entry.folder.get(), entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) {
    if (errno == ENOENT) return Replaced{};
    return detail::last_failure();
  }
  output::Pinned pinned{Descriptor(fd), {}};
  struct stat st;
  if (::fstat(fd, &st) != 0) return detail::last_failure();
  pinned.id = FileId::of(st);
  if (S_ISDIR(st.st_mode)) return detail::failure(EISDIR);
  if (!S_ISREG(st.st_mode) || std::ranges::count(never_over, pinned.id) > 0) return detail::failure(EEXIST);
  const FileId id = pinned.id;
  // What follows looks at the entry by its name.
  auto attributes = [&]() -> Settled<output::Attributes> {
    if (const int e = detail::injected(Step::Look)) return detail::failure(e);
    if (auto allowed = output::may_replace(entry, st); !allowed) return std::unexpected(allowed.error());
    return output::attributes_of(entry, std::move(pinned));
  }();
  if (!attributes) {
    if (!output::still_holds(entry, id)) return std::nullopt;
    return std::unexpected(attributes.error());
  }
  if (!*attributes) return std::nullopt;
  return Replaced{std::move(**attributes)};
}

// The regular file the entry holds now, if any.
std::optional<FileId> regular_file_at(const output::Entry& entry) {
  struct stat st;
  if (::fstatat(entry.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return FileId::of(st);
}

// Syncs the folder of a published file, so that the new name survives a crash. A folder this process
// may not read cannot be opened for it, and some file systems cannot sync a folder: the file is in place
// all the same.
Result<> sync_folder(int folder) {
  auto opened =
      detail::step(Step::OpenDirectory, [&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (!opened) {
    if (opened.error().errnum == EACCES || opened.error().errnum == EPERM) return {};
    return std::unexpected(opened.error());
  }
  const Descriptor dir(*opened);
  auto synced = detail::step(Step::SyncDirectory, [&] { return ::fsync(dir.get()); });
  if (!synced && synced.error().errnum != EINVAL) return std::unexpected(synced.error());
  return {};
}

// A staging file made no wider than the file it becomes, given the file it replaces (if any) and its
// final mode, written and synced. Failures name the staging file where it stands at its name, else the
// output.
std::expected<output::StagingFile, Error> staged_copy(const std::string& path, const output::Entry& entry,
                                                      const std::string& base, const output::Attributes* replaced,
                                                      mode_t final_mode, std::string_view bytes) {
  auto staging = output::StagingFile::in_folder(entry.folder.get(), base);
  if (!staging) return std::unexpected(failed("writing " + display(path), staging.error()));
  const auto staging_failed = [&](const Failure& f) {
    const std::string shown =
        staging->named() ? detail::joined(entry.folder_display, display(staging->name())) : display(path);
    return std::unexpected(failed("writing " + shown, f));
  };
  if (auto created = staging->create(final_mode & 0600); !created) return staging_failed(created.error());
  if (auto kept = output::carry_over(staging->fd(), replaced, final_mode); !kept) return staging_failed(kept.error());
  if (auto written = detail::write_all(staging->fd(), bytes); !written) return staging_failed(written.error());
  if (auto synced = detail::step(Step::Sync, [&] { return ::fsync(staging->fd()); }); !synced)
    return staging_failed(synced.error());
  return std::move(*staging);
}

// Publishes `staging` in place of the file `replaced` at `entry`, only while the entry still holds it. A
// write that may replace only what it saw holds the lock on that file meanwhile, so that of such writes
// that saw it one publishes; the lock goes right after the publish. None when the entry holds another
// file by then.
output::Published publish_over(output::StagingFile& staging, const output::Entry& entry,
                               const output::Pinned& replaced, Replaces replaces) {
  if (auto named = staging.take_name(); !named) return std::unexpected(output::PublishFailure{named.error()});
  std::optional<output::PublishLock> lock;
  if (replaces == Replaces::OnlyWhatWasSeen) {
    auto taken = output::PublishLock::take(replaced);
    if (!taken) return std::unexpected(output::PublishFailure{taken.error()});
    lock.emplace(std::move(*taken));
  }
  return staging.publish_over(entry.name, replaced.id);
}

// What a staging file carries: the replaced file's owner, group and extended attributes, if it replaces
// one, and its final mode.
struct Carried {
  bool replaces = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<std::pair<std::string, std::string>> extended;
  mode_t mode = 0;

  // What a staging file written with `mode` carries when it replaces `file` (or makes a new name).
  static Carried for_file(const output::Attributes* file, FileMode mode) {
    if (file == nullptr) return {false, 0, 0, {}, mode.mode};
    return {true, file->uid, file->gid, file->extended, mode.keep_existing ? file->mode & 0777 : mode.mode};
  }
  friend bool operator==(const Carried&, const Carried&) = default;
};

// A staged write: the entry looked at, a staging file made for what it holds, published. Where the
// entry changed before the publish, the write decides again (`decisions` counts them). The staging file
// is made again where the file now there asks it to carry anything else, so that it carries what that
// file carries and nothing else; one that carries just that is published as it is, and a writer that
// lost the publish to another writer of the same file catches up without writing its bytes again.
WriteResult write_staged(const std::string& path, const output::Staged& target, std::string_view bytes, FileMode mode,
                         std::span<const FileId> never_over, Replaces replaces, int& decisions) {
  const output::Entry& entry = target.entry;
  std::optional<output::StagingFile> staging;
  Carried made_for;
  for (;; ++decisions) {
    if (decisions == kAttempts) return std::unexpected(failed("renaming into " + display(path), Failure{EAGAIN}));
    auto now = look(entry, never_over);
    if (!now) return std::unexpected(path_failure(path, now.error()));
    if (!*now) continue;
    const output::Attributes* replaced = (*now)->file ? &*(*now)->file : nullptr;
    const bool as_seen = replaced ? target.seen && target.seen->id == replaced->file.id : !target.seen;
    if (replaces == Replaces::OnlyWhatWasSeen && !as_seen) return Written::EntryChanged;
    Carried carried = Carried::for_file(replaced, mode);
    if (!staging || !staging->publishable() || carried != made_for) {
      staging.reset();
      auto copy = staged_copy(path, entry, target.staging_base, replaced, carried.mode, bytes);
      if (!copy) return std::unexpected(copy.error());
      staging.emplace(std::move(*copy));
      made_for = std::move(carried);
    }

    if (!replaced && !std::ranges::all_of(target.links, output::unchanged)) return Written::PathChanged;
    auto published =
        replaced ? publish_over(*staging, entry, replaced->file, replaces) : staging->publish_new(entry.name);
    const std::string staging_path = detail::joined(entry.folder_display, display(staging->name()));
    if (!published && published.error().in_place) {
      return std::unexpected(WriteError::once_in_place(
          failed(display(path) + " is written; the file put there meanwhile is left at " + staging_path,
                 published.error().failure)));
    }
    if (!published) return std::unexpected(failed("renaming into " + display(path), published.error().failure));
    if (!*published) continue;
    if (auto removed = staging->remove_name(); !removed)
      return std::unexpected(WriteError::once_in_place(failed("removing " + staging_path, removed.error())));
    if (auto synced = sync_folder(entry.folder.get()); !synced)
      return std::unexpected(WriteError::once_in_place(failed("syncing " + entry.folder_display, synced.error())));
    return Written::Done;
  }
}

// A device, FIFO or another process's file, opened for writing only now (a FIFO's open waits for its
// reader) and written as it is: unless the entry leads elsewhere by now.
WriteResult write_in_place(const std::string& path, const output::InPlace& target, std::string_view bytes) {
  const int follow = target.through_proc ? 0 : O_NOFOLLOW;
  const int folder = target.entry.folder.get();
  const char* name = target.entry.name.c_str();
  auto fd =
      detail::step(Step::OpenInPlace, [&] { return ::openat(folder, name, O_WRONLY | O_NOCTTY | O_CLOEXEC | follow); });
  if (!fd) {
    struct stat st;
    const bool same =
        ::fstatat(folder, name, &st, follow == 0 ? 0 : AT_SYMLINK_NOFOLLOW) == 0 && FileId::of(st) == target.file.id;
    if (!same) return Written::PathChanged;
    return std::unexpected(path_failure(path, fd.error()));
  }
  Descriptor file(*fd);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return std::unexpected(path_failure(path, Failure{errno}));
  if (FileId::of(st) != target.file.id) return Written::PathChanged;
  if (S_ISREG(st.st_mode)) {
    // Another process's file: after what that process wrote.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags | O_APPEND) != 0)
      return std::unexpected(path_failure(path, Failure{errno}));
  }
  if (auto written = detail::write_all(file.get(), bytes); !written)
    return std::unexpected(path_failure(path, written.error()));
  if (const int closed = file.close(); closed != 0) return std::unexpected(path_failure(path, Failure{closed}));
  return Written::Done;
}

WriteResult write_given(const std::string& path, const output::GivenDescriptor& target, std::string_view bytes) {
  if (auto written = detail::write_all(target.fd, bytes); !written)
    return std::unexpected(path_failure(path, written.error()));
  return Written::Done;
}

}  // namespace

std::expected<OutputFile, Error> OutputFile::open(std::string_view path, std::string_view fallback_name) {
  const std::string given(path);
  for (int attempt = 1;; ++attempt) {
    auto target = output::resolve(given, fallback_name);
    if (!target) return std::unexpected(path_failure(path, target.error()));
    if (*target) return OutputFile(given, std::string(fallback_name), std::move(**target));
    if (attempt == kAttempts) return std::unexpected(path_failure(path, Failure{EAGAIN}));
  }
}

OutputFile::Kind OutputFile::kind() const noexcept {
  return std::visit(Overloaded{[](const output::Staged&) { return Kind::Staged; },
                               [](const output::InPlace&) { return Kind::InPlace; },
                               [](const output::GivenDescriptor&) { return Kind::GivenDescriptor; }},
                    target_);
}

std::optional<FileId> OutputFile::file_now() const {
  return std::visit(Overloaded{[](const output::Staged& s) { return regular_file_at(s.entry); },
                               [](const output::InPlace& p) -> std::optional<FileId> { return p.file.id; },
                               [](const output::GivenDescriptor& d) -> std::optional<FileId> { return d.id; }},
                    target_);
}

bool OutputFile::writes_over(const FileId& id) const { return file_now() == id; }

bool OutputFile::writes_over(const OutputFile& other) const {
  const auto* mine = std::get_if<output::Staged>(&target_);
  const auto* theirs = std::get_if<output::Staged>(&other.target_);
  if (mine != nullptr && theirs != nullptr && mine->entry.name == theirs->entry.name &&
      file_id(mine->entry.folder.get()) == file_id(theirs->entry.folder.get()))
    return true;
  const std::optional<FileId> id = file_now();
  return id.has_value() && id == other.file_now();
}

std::expected<void, WriteError> OutputFile::write(std::string_view bytes, FileMode mode,
                                                  std::span<const FileId> never_over, Replaces replaces) {
  for (int decisions = 0;; ++decisions) {
    if (decisions == kAttempts) return std::unexpected(path_failure(path_, Failure{EAGAIN}));
    // A staged write refuses a protected file at each look at its entry; the other kinds write into the
    // file they were resolved to, which is refused here, at each resolution.
    if (const std::optional<FileId> id = kind() != Kind::Staged ? file_now() : std::nullopt;
        id && std::ranges::count(never_over, *id) > 0)
      return std::unexpected(path_failure(path_, Failure{EEXIST}));
    const WriteResult written =
        std::visit(Overloaded{
                       [&](const output::Staged& s) {
                         return write_staged(path_, s, bytes, mode, never_over, replaces, decisions);
                       },
                       [&](const output::InPlace& p) { return write_in_place(path_, p, bytes); },
                       [&](const output::GivenDescriptor& d) { return write_given(path_, d, bytes); },
                   },
                   target_);
    if (!written) return std::unexpected(written.error());
    if (*written == Written::Done) return {};
    if (replaces == Replaces::OnlyWhatWasSeen) return std::unexpected(path_failure(path_, Failure{EEXIST}));
    // The path leads elsewhere by now: what it names now decides.
    auto again = output::resolve(path_, fallback_name_);
    if (!again) return std::unexpected(path_failure(path_, again.error()));
    if (*again) target_ = std::move(**again);
  }
}

}  // namespace varnel::files
