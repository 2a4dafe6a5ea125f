// Staging files, unnamed where possible, and the one step that publishes each: a link at a new name, or
// a rename over the file that was checked.

#include "platform/staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <climits>

#include "platform/output_steps.h"

namespace varnel::files::output {
namespace {

using detail::injected;
using detail::retrying;
using testing::Step;

// Names tried for one staging file. Each has 64 random bits: a second taken name means something other
// than chance fills the folder.
constexpr int kStagingAttempts = 8;

std::size_t longest_name(int folder) {
  struct statfs fs;
  return ::fstatfs(folder, &fs) == 0 && fs.f_namelen > 0 ? static_cast<std::size_t>(fs.f_namelen) : NAME_MAX;
}

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether /proc can name the unnamed file `fd` when it is published.
bool nameable(int fd) {
  struct stat through;
  return ::stat(proc_path(fd).c_str(), &through) == 0 && file_id(fd) == FileId::of(through);
}

// An unnamed file in `folder`: its descriptor, -1 where the file system has none to give (errno 0), or
// -1 and the errno of a failure.
int create_unnamed(int folder, int& error) {
  error = injected(Step::Create);
  if (error != 0) return -1;
  const int fd = retrying([&] { return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
  if (fd >= 0) {
    if (nameable(fd)) return fd;
    ::close(fd);
    return -1;
  }
  // Kernels without O_TMPFILE take it for O_DIRECTORY (EISDIR); file systems without it say so.
  error = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? 0 : errno;
  return -1;
}

// Links the unnamed file `fd` at `name`: with the privilege that links a descriptor itself, else through
// /proc. EEXIST when the name is taken.
int link_unnamed(int fd, int folder, const std::string& name) {
  if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  return ::linkat(AT_FDCWD, proc_path(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Renames `from` to `to` in `folder` unless `to` is taken (EEXIST); on file systems without that
// rename, a link and an unlink do the same.
int rename_to_new(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return errno;
  ::unlinkat(folder, from.c_str(), 0);
  return 0;
}

}  // namespace

std::expected<StagingFile, StagingFile::Failure> StagingFile::create(const Entry& entry, std::string_view base) {
  StagingFile s(entry, base);
  const int folder = entry.folder.get();
  if (const int e = s.draw_name()) return std::unexpected(Failure{"", e});
  int error = 0;
  if (injected(Step::Unnamed) == 0) {
    s.fd_ = Descriptor(create_unnamed(folder, error));
    if (s.fd_.is_open()) return s;
    if (error != 0) return std::unexpected(Failure{s.name_, error});
  }
  for (int attempt = 0; attempt < kStagingAttempts; ++attempt) {
    if (attempt > 0) {
      if (const int e = s.draw_name()) return std::unexpected(Failure{"", e});
    }
    error = detail::step_errno(Step::Create, [&] {
      s.fd_ = Descriptor(::openat(folder, s.name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      return s.fd_.get();
    });
    if (error == 0) {
      s.named_ = true;
      return s;
    }
    // A taken name (another run's staging file, a killed run's, anything planted) is left as it is.
    if (error != EEXIST) break;
  }
  return std::unexpected(Failure{s.name_, error});
}

StagingFile::~StagingFile() {
  if (!named_ || !fd_.is_open()) return;
  struct stat there;
  const int folder = entry_->folder.get();
  if (::fstatat(folder, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && file_id(fd_.get()) == FileId::of(there))
    ::unlinkat(folder, name_.c_str(), 0);
}

int StagingFile::draw_name() {
  const std::string random = detail::staging_random_part();
  if (random.empty()) return errno;
  name_ = testing::staging_name(base_, random, longest_name(entry_->folder.get()));
  return 0;
}

// An unnamed file is given a staging name before it replaces a file: rename(2) takes names only.
int StagingFile::give_staging_name() {
  for (int attempt = 0; !named_ && attempt < kStagingAttempts; ++attempt) {
    if (attempt > 0) {
      if (const int e = draw_name()) return e;
    }
    const int e = injected(Step::Link);
    const int linked = e != 0 ? e : link_unnamed(fd_.get(), entry_->folder.get(), name_);
    if (linked == 0) named_ = true;
    if (linked != 0 && linked != EEXIST) return linked;
  }
  return named_ ? 0 : EEXIST;
}

std::expected<Published, int> StagingFile::publish_new() {
  if (const int e = injected(Step::Link)) return std::unexpected(e);
  const int folder = entry_->folder.get();
  const int e = named_ ? rename_to_new(folder, name_, entry_->name) : link_unnamed(fd_.get(), folder, entry_->name);
  if (e == EEXIST) return Published::EntryChanged;
  if (e != 0) return std::unexpected(e);
  named_ = false;
  return Published::Done;
}

std::expected<Published, int> StagingFile::publish_over(const FileId& replaced) {
  if (const int e = give_staging_name()) return std::unexpected(e);
  const int folder = entry_->folder.get();
  struct stat st;
  if (::fstatat(folder, entry_->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Published::EntryChanged;
    return std::unexpected(errno);
  }
  if (!S_ISREG(st.st_mode) || FileId::of(st) != replaced) return Published::EntryChanged;
  if (const int e = detail::step_errno(Step::Rename,
                                       [&] { return ::renameat(folder, name_.c_str(), folder, entry_->name.c_str()); }))
    return std::unexpected(e);
  named_ = false;
  return Published::Done;
}

}  // namespace varnel::files::output

namespace varnel::files::testing {

std::string staging_name(std::string_view base, std::string_view random, std::size_t name_max) {
  const std::string pid = std::to_string(::getpid());
  const std::size_t fixed = pid.size() + random.size() + std::string_view("...tmp.").size();
  if (fixed + base.size() > name_max) {
    // Shortened where a character starts, so that the name stays UTF-8.
    std::size_t keep = name_max > fixed ? name_max - fixed : 0;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80) --keep;
    base = base.substr(0, keep);
  }
  std::string name = ".";
  name.append(base).append(".").append(pid).append(".").append(random).append(".tmp");
  return name;
}

}  // namespace varnel::files::testing
