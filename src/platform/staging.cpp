// Staging files, unnamed where possible, and the stateless steps that make, name, publish and remove them:
// a link at a new name, or an exchange with the file checked, looked at again once it is done.

#include "platform/staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::files::output {
namespace {

using detail::Done;
using detail::failure;
using detail::held_at;
using detail::injected;
using detail::last_failure;
using detail::Result;
using detail::retrying;
using detail::step;
using testing::Step;

// Names tried for one staging file. Each has 64 random bits: a second taken name means something other
// than chance fills the folder.
constexpr int kStagingAttempts = 8;

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether /proc can name the unnamed file `fd` when it is published.
bool nameable(int fd) {
  struct stat through;
  return ::stat(proc_path(fd).c_str(), &through) == 0 && file_id(fd) == FileId::of(through);
}

// An unnamed file in `folder`: none where the file system has none to give.
Result<std::optional<Descriptor>> create_unnamed(int folder, mode_t mode) {
  if (const int e = injected(Step::Create)) return failure(e);
  const int fd = retrying([&] { return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); });
  if (fd < 0) {
    // Kernels without O_TMPFILE take it for O_DIRECTORY (EISDIR); file systems without it say so.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    return last_failure();
  }
  Descriptor file(fd);
  if (!nameable(fd)) return std::nullopt;
  return file;
}

// A new file at the staging name `name`: EEXIST when the name is taken.
Result<Descriptor> create_named(int folder, const std::string& name, mode_t mode) {
  auto fd = step(Step::Create, [&] {
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  });
  if (!fd) return std::unexpected(fd.error());
  return Descriptor(*fd);
}

// Links the unnamed file `fd` at `name`: with the privilege that links a descriptor itself, else through
// /proc. EEXIST when the name is taken.
Result<> link_unnamed(int fd, int folder, const std::string& name) {
  if (const int e = injected(Step::Link)) return failure(e);
  if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return {};
  if (errno != ENOENT && errno != EPERM) return last_failure();
  if (::linkat(AT_FDCWD, proc_path(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return last_failure();
  return {};
}

// Removes `name` from `folder` while it holds the file `id`; anything else there stays.
Result<> remove_if_holds(int folder, const std::string& name, const FileId& id) {
  int e = injected(Step::Remove);
  if (held_at(folder, name) != id) return {};
  if (e == 0 && ::unlinkat(folder, name.c_str(), 0) != 0) e = errno;
  if (e != 0 && e != ENOENT) return failure(e);
  return {};
}

// Renames `from` to `to` in `folder` unless `to` is taken (EEXIST): true. On file systems without that
// rename a link does the same, and `from` stays a second name of the file: false.
Result<bool> rename_no_replace(int folder, const std::string& from, const std::string& to) {
  int e = injected(Step::Link);
  if (e == 0) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    e = errno;
  }
  if (e != EINVAL && e != ENOSYS) return failure(e);
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return last_failure();
  return false;
}

// Exchanges the entries `a` and `b` of `folder`; EINVAL where the file system cannot.
Result<> exchange(int folder, const std::string& a, const std::string& b) {
  auto exchanged =
      step(Step::Exchange, [&] { return ::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE); });
  if (!exchanged) return std::unexpected(exchanged.error());
  return {};
}

}  // namespace

Result<StagingFile> StagingFile::in_folder(int folder, std::string_view base) {
  const int fd = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return last_failure();
  StagingFile s{Descriptor(fd), std::string(base)};
  if (auto drawn = s.draw_name(); !drawn) return std::unexpected(drawn.error());
  return s;
}

StagingFile::~StagingFile() {
  if (at_name_) (void)remove_if_holds(folder_.get(), name_, *at_name_);
}

Result<> StagingFile::draw_name() {
  auto random = detail::staging_random_part();
  if (!random) return std::unexpected(random.error());
  name_ = testing::staging_name(base_, *random, detail::longest_name(folder_.get()));
  return {};
}

Result<> StagingFile::create(mode_t mode) {
  const int folder = folder_.get();
  if (injected(Step::Unnamed) == 0) {
    auto unnamed = create_unnamed(folder, mode);
    if (!unnamed) return std::unexpected(unnamed.error());
    if (unnamed->has_value()) {
      fd_ = std::move(**unnamed);
      own_ = file_id(fd_.get()).value_or(FileId{});
      return {};
    }
  }
  for (int attempt = 1;; ++attempt) {
    auto named = create_named(folder, name_, mode);
    if (named) {
      fd_ = std::move(*named);
      own_ = file_id(fd_.get()).value_or(FileId{});
      name_holds(own_);
      return {};
    }
    // A taken name (another run's staging file, a killed run's, anything planted) is left as it is.
    if (named.error().errnum != EEXIST || attempt == kStagingAttempts) return std::unexpected(named.error());
    if (auto drawn = draw_name(); !drawn) return drawn;
  }
}

Result<> StagingFile::take_name() {
  if (at_name_) return {};
  for (int attempt = 1;; ++attempt) {
    auto linked = link_unnamed(fd_.get(), folder_.get(), name_);
    if (linked) {
      name_holds(own_);
      return {};
    }
    if (linked.error().errnum != EEXIST || attempt == kStagingAttempts) return linked;
    if (auto drawn = draw_name(); !drawn) return drawn;
  }
}

Published StagingFile::publish_new(const std::string& entry_name) {
  const int folder = folder_.get();
  const auto taken = [](const detail::Failure& f) -> Published {
    if (f.errnum == EEXIST) return std::nullopt;
    return std::unexpected(PublishFailure{f});
  };
  if (!at_name_) {
    if (auto linked = link_unnamed(fd_.get(), folder, entry_name); !linked) return taken(linked.error());
  } else {
    auto moved = rename_no_replace(folder, name_, entry_name);
    if (!moved) return taken(moved.error());
    if (*moved) name_holds(std::nullopt);
  }
  spent_ = true;
  return Done{};
}

Published StagingFile::publish_over(const std::string& entry_name, const FileId& replaced) {
  const int folder = folder_.get();
  // Checked now, and what the exchange brings out checked again: a file put at the entry in between
  // goes back. Writers that may replace only what they saw hold the lock on that file meanwhile, so none
  // of them puts a file there.
  if (held_at(folder, entry_name) != replaced) return std::nullopt;
  if (auto exchanged = exchange(folder, name_, entry_name); !exchanged) {
    const int e = exchanged.error().errnum;
    if (e == ENOENT) return std::nullopt;  // the entry is gone
    if (e != EINVAL) return std::unexpected(PublishFailure{exchanged.error()});
    // The file system cannot exchange: a rename replaces whatever the entry holds by then, so the entry is
    // checked again at the last instant.
    if (held_at(folder, entry_name) != replaced) return std::nullopt;
    auto renamed = step(Step::Rename, [&] { return ::renameat(folder, name_.c_str(), folder, entry_name.c_str()); });
    if (!renamed) return std::unexpected(PublishFailure{renamed.error()});
    name_holds(std::nullopt);
    spent_ = true;
    return Done{};
  }
  // The staging name holds what the entry held a moment ago: the file checked, or one put there since.
  const std::optional<FileId> came_out = held_at(folder, name_);
  if (came_out == replaced) {
    name_holds(came_out);
    spent_ = true;
    return Done{};
  }
  if (auto back = exchange(folder, name_, entry_name); !back) {
    // The new file stays published; what came out stays whole under the staging name.
    name_holds(std::nullopt);
    spent_ = true;
    return std::unexpected(PublishFailure{back.error(), true});
  }
  // Should yet another file have reached the entry meanwhile, that one came back here: not ours to
  // remove, and this file, which it replaced, is spent.
  if (held_at(folder, name_) != own_) {
    name_holds(std::nullopt);
    spent_ = true;
  }
  return std::nullopt;
}

Result<> StagingFile::remove_name() {
  if (!at_name_) return {};
  auto removed = remove_if_holds(folder_.get(), name_, *at_name_);
  if (removed) name_holds(std::nullopt);
  return removed;
}

}  // namespace varnel::files::output

namespace varnel::files::testing {

std::string staging_name(std::string_view base, std::string_view random, std::size_t name_max) {
  const std::string pid = std::to_string(::getpid());
  const std::size_t fixed = pid.size() + random.size() + std::string_view("...tmp.").size();
  std::string name = ".";
  name.append(detail::fitted(base, name_max > fixed ? name_max - fixed : 0))
      .append(".")
      .append(pid)
      .append(".")
      .append(random)
      .append(".tmp");
  return name;
}

}  // namespace varnel::files::testing
