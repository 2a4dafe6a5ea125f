// The writer's interface: a path resolved into its kind of output, compared with other files, and
// written as its kind is written.

#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/file_attributes.h"
#include "platform/output_path.h"
#include "platform/output_steps.h"
#include "platform/staging.h"

namespace varnel::files {
namespace {

using detail::display;
using detail::os_failure;
using testing::Step;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// How many times a path is resolved, or a staged file published, while other writers change the entry.
constexpr int kAttempts = 8;

// A failure that concerns the path as the user named it; a directory fails as a rename onto it would.
Error path_failure(std::string_view path, int e) {
  return os_failure((e == EISDIR ? "renaming into " : "writing ") + display(path), e);
}

Error write_failure(const std::string& what, int e) {
  if (e < 0) return Error::wrap_text("writing " + what, "failed to write whole buffer");
  return os_failure("writing " + what, e);
}

std::string staging_shown(const output::Entry& entry, const std::string& staging) {
  return detail::joined(entry.folder_display, display(staging));
}

// The file the entry holds now, which a publish would replace, with what it takes over from it; none
// for a free name. A file in `never_over` is refused as "File exists", as is anything not a regular file.
// EAGAIN when the entry changed while it was read.
std::expected<std::optional<output::Attributes>, int> entry_now(const output::Entry& entry,
                                                                std::span<const FileId> never_over) {
  struct stat st;
  if (::fstatat(entry.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(errno);
  }
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  if (!S_ISREG(st.st_mode) || std::ranges::count(never_over, FileId::of(st)) > 0) return std::unexpected(EEXIST);
  if (const int e = output::may_replace(entry, st)) return std::unexpected(e);
  return output::attributes_of(entry, st);
}

std::expected<std::optional<output::Attributes>, int> replaced_now(const output::Entry& entry,
                                                                   std::span<const FileId> never_over) {
  for (int attempt = 1;; ++attempt) {
    auto now = entry_now(entry, never_over);
    if (now || now.error() != EAGAIN || attempt == kAttempts) return now;
  }
}

// The regular file the entry holds now, if any.
std::optional<FileId> regular_file_at(const output::Entry& entry) {
  struct stat st;
  if (::fstatat(entry.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  return FileId::of(st);
}

// Syncs the folder of a published file, so that the new name survives a crash. A folder that cannot be
// opened (no read permission) or a file system that cannot sync one is no failure: the file is in place.
int sync_folder(int folder) {
  int fd = -1;
  if (detail::injected(Step::OpenDirectory) == 0)
    fd = detail::retrying([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return 0;
  const Descriptor dir(fd);
  int e = detail::injected(Step::SyncDirectory);
  if (e == 0) e = detail::sync(dir.get());
  return e == EINVAL ? 0 : e;
}

// Gives the staging file what the replaced file had, or the mode of a new file.
std::expected<void, Error> carry_over(const output::StagingFile& staging, const std::string& shown,
                                      const std::optional<output::Attributes>& replaced, FileMode mode) {
  const mode_t final_mode = mode.keep_existing && replaced ? replaced->mode & 0777 : mode.mode;
  auto carried = output::carry_over(staging.fd(), replaced ? &*replaced : nullptr, final_mode);
  if (carried) return {};
  const std::string cause = os_error_text(carried.error().errnum);
  return std::unexpected(
      Error::wrap_text("writing " + shown, carried.error().what.empty() ? cause : carried.error().what + ": " + cause));
}

std::expected<output::Published, int> publish(output::StagingFile& staging, const output::Staged& target,
                                              const std::optional<output::Attributes>& replaced) {
  if (replaced) return staging.publish_over(replaced->id);
  if (!std::ranges::all_of(target.links, output::unchanged)) return std::unexpected(EAGAIN);
  return staging.publish_new();
}

std::expected<void, Error> write_staged(const std::string& path, const output::Staged& target, std::string_view bytes,
                                        FileMode mode, std::span<const FileId> never_over) {
  auto staging = output::StagingFile::create(target.entry, target.staging_base);
  if (!staging) {
    const output::StagingFile::Failure& f = staging.error();
    return std::unexpected(
        write_failure(f.name.empty() ? display(path) : staging_shown(target.entry, f.name), f.errnum));
  }
  const std::string shown = staging_shown(target.entry, staging->name());
  auto replaced = replaced_now(target.entry, never_over);
  if (!replaced) return std::unexpected(path_failure(path, replaced.error()));
  if (auto carried = carry_over(*staging, shown, *replaced, mode); !carried) return carried;
  if (const int e = detail::write_all(staging->fd(), bytes)) return std::unexpected(write_failure(shown, e));
  for (int attempt = 1;; ++attempt) {
    if (const int e = detail::step_errno(Step::Sync, [&] { return ::fsync(staging->fd()); }))
      return std::unexpected(write_failure(shown, e));
    auto published = publish(*staging, target, *replaced);
    if (!published) return std::unexpected(os_failure("renaming into " + display(path), published.error()));
    if (*published == output::Published::Done) break;
    if (attempt == kAttempts) return std::unexpected(os_failure("renaming into " + display(path), EAGAIN));
    // Another writer took the entry meanwhile: decide again what the publish replaces.
    replaced = replaced_now(target.entry, never_over);
    if (!replaced) return std::unexpected(path_failure(path, replaced.error()));
    if (auto carried = carry_over(*staging, shown, *replaced, mode); !carried) return carried;
  }
  if (const int d = sync_folder(target.entry.folder.get()))
    return std::unexpected(os_failure("syncing " + target.entry.folder_display, d));
  return {};
}

std::expected<void, Error> write_in_place(const std::string& path, output::InPlace& target, std::string_view bytes) {
  if (!target.file.is_open()) {
    // The FIFO, again: this open waits for its reader.
    const int follow = target.through_proc ? 0 : O_NOFOLLOW;
    const int fd = detail::retrying([&] {
      return ::openat(target.entry.folder.get(), target.entry.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | follow);
    });
    if (fd < 0) return std::unexpected(write_failure(display(path), errno));
    target.file = Descriptor(fd);
    if (file_id(fd) != target.id) return std::unexpected(write_failure(display(path), ESTALE));
  }
  int e = detail::write_all(target.file.get(), bytes);
  if (const int closed = target.file.close(); e == 0) e = closed;
  if (e != 0) return std::unexpected(write_failure(display(path), e));
  return {};
}

}  // namespace

std::expected<OutputFile, Error> OutputFile::open(std::string_view path, std::string_view fallback_name) {
  const std::string given(path);
  for (int attempt = 1;; ++attempt) {
    auto target = output::resolve(given, fallback_name);
    if (target) return OutputFile(given, std::move(*target));
    if (target.error() != EAGAIN || attempt == kAttempts) return std::unexpected(path_failure(path, target.error()));
  }
}

OutputFile::Kind OutputFile::kind() const noexcept {
  return std::visit(Overloaded{[](const output::Staged&) { return Kind::Staged; },
                               [](const output::InPlace&) { return Kind::InPlace; },
                               [](const output::OwnDescriptor&) { return Kind::Descriptor; }},
                    target_);
}

std::optional<FileId> OutputFile::file_now() const {
  return std::visit(Overloaded{[](const output::Staged& s) { return regular_file_at(s.entry); },
                               [](const output::InPlace& p) -> std::optional<FileId> { return p.id; },
                               [](const output::OwnDescriptor& d) -> std::optional<FileId> { return d.id; }},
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

std::expected<void, Error> OutputFile::write(std::string_view bytes, FileMode mode,
                                             std::span<const FileId> never_over) {
  return std::visit(Overloaded{
                        [&](output::Staged& s) { return write_staged(path_, s, bytes, mode, never_over); },
                        [&](output::InPlace& p) { return write_in_place(path_, p, bytes); },
                        [&](output::OwnDescriptor& d) -> std::expected<void, Error> {
                          if (const int e = detail::write_all(d.fd, bytes))
                            return std::unexpected(write_failure(display(path_), e));
                          return {};
                        },
                    },
                    target_);
}

}  // namespace varnel::files
