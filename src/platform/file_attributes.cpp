// A replaced file's attributes, read from a descriptor of it and given to the staging file that replaces
// it, and the checks an open for writing would make.

#include "platform/file_attributes.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "platform/output_steps.h"

namespace varnel::files::output {
namespace {

using detail::injected;
using detail::retrying;
using testing::Step;

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Attributes the kernel computes from the content (integrity measurements): a new content has its own.
bool measured_from_content(std::string_view name) { return name == "security.ima" || name == "security.evm"; }

// Every name in a NUL-separated list of extended attribute names, or the errno.
std::expected<std::vector<std::string>, int> attribute_names(int fd) {
  std::string list;
  while (true) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP ? std::expected<std::vector<std::string>, int>{} : std::unexpected(errno);
    list.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(fd, list.data(), list.size());
    if (got >= 0) {
      list.resize(static_cast<std::size_t>(got));
      break;
    }
    if (errno != ERANGE) return std::unexpected(errno);  // the list grew meanwhile: ask again
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find('\0', at), list.size());
    if (end > at) names.emplace_back(list, at, end - at);
    at = end + 1;
  }
  return names;
}

// The value of the extended attribute `name` of `fd`: none when it has none, or the errno.
std::expected<std::optional<std::string>, int> attribute_value(int fd, const std::string& name) {
  std::string value;
  while (true) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == ENOTSUP) return std::nullopt;
      return std::unexpected(errno);
    }
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::unexpected(errno);
  }
}

// The file at `entry` opened without following a link: for reading, or for writing where only that is
// allowed.
int open_replaced(const Entry& entry) {
  const int folder = entry.folder.get();
  const char* name = entry.name.c_str();
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = retrying([&] { return ::openat(folder, name, O_RDONLY | kFlags); });
  if (fd < 0 && errno == EACCES) fd = retrying([&] { return ::openat(folder, name, O_WRONLY | kFlags); });
  return fd;
}

int owner_and_group(int fd, const Attributes& replaced) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return errno;
  if (now.st_uid == replaced.uid && now.st_gid == replaced.gid) return 0;
  if (const int e = injected(Step::Owner)) return e;
  return ::fchown(fd, replaced.uid, replaced.gid) == 0 ? 0 : errno;
}

// Sets `name` to `value` on `fd` where it differs.
int set_attribute(int fd, const std::string& name, const std::string& value) {
  const auto now = attribute_value(fd, name);
  if (now && *now == value) return 0;
  if (const int e = injected(Step::Attributes)) return e;
  return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

// An ACL the staging file inherited from its folder, where the replaced file had none: the mode alone
// decides again, as it did for that file.
int drop_inherited_acl(int fd, const Attributes& replaced) {
  const auto has = [](const auto& entry) { return entry.first == kAccessAcl; };
  if (std::ranges::any_of(replaced.extended, has)) return 0;
  const auto now = attribute_value(fd, kAccessAcl);
  if (!now) return now.error();
  if (!now->has_value()) return 0;
  if (const int e = injected(Step::Attributes)) return e;
  return ::fremovexattr(fd, kAccessAcl) == 0 ? 0 : errno;
}

int protection_level(const char* setting) {
  const int fd = retrying([&] { return ::open(setting, O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return 0;
  const Descriptor held(fd);
  char digit = '0';
  return ::read(fd, &digit, 1) == 1 && digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

bool refused_in_sticky(const Entry& entry, const struct stat& st) {
  static const int regular = protection_level("/proc/sys/fs/protected_regular");
  static const int fifos = protection_level("/proc/sys/fs/protected_fifos");
  const int level = S_ISREG(st.st_mode) ? regular : S_ISFIFO(st.st_mode) ? fifos : 0;
  struct stat folder;
  return level > 0 && ::fstat(entry.folder.get(), &folder) == 0 &&
         refused_in_sticky_folder(folder, st, level, ::geteuid());
}

}  // namespace

std::expected<Attributes, int> attributes_of(const Entry& entry, const struct stat& seen) {
  const int fd = open_replaced(entry);
  if (fd < 0) return std::unexpected(errno == ELOOP ? EAGAIN : errno);
  const Descriptor file(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  if (!S_ISREG(st.st_mode) || FileId::of(st) != FileId::of(seen)) return std::unexpected(EAGAIN);
  Attributes a{FileId::of(st), st.st_uid, st.st_gid, st.st_mode, {}};
  auto names = attribute_names(fd);
  if (!names) return std::unexpected(names.error());
  for (std::string& name : *names) {
    if (measured_from_content(name)) continue;
    auto value = attribute_value(fd, name);
    if (!value) return std::unexpected(value.error());
    if (value->has_value()) a.extended.emplace_back(std::move(name), std::move(**value));
  }
  return a;
}

std::expected<void, AttributeFailure> carry_over(int fd, const Attributes* replaced, mode_t mode) {
  if (replaced != nullptr) {
    if (const int e = owner_and_group(fd, *replaced))
      return std::unexpected(AttributeFailure{"the replaced file's owner and group cannot be kept", e});
    for (const auto& [name, value] : replaced->extended) {
      if (const int e = set_attribute(fd, name, value))
        return std::unexpected(
            AttributeFailure{"the replaced file's extended attribute " + name + " cannot be kept", e});
    }
    if (const int e = drop_inherited_acl(fd, *replaced))
      return std::unexpected(AttributeFailure{"the inherited ACL the replaced file lacks cannot be removed", e});
  }
  if (const int e = detail::step_errno(Step::SetMode, [&] { return ::fchmod(fd, mode); }))
    return std::unexpected(AttributeFailure{"", e});
  return {};
}

int may_replace(const Entry& entry, const struct stat& st) {
  if (::faccessat(entry.folder.get(), entry.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return refused_in_sticky(entry, st) ? EACCES : 0;
}

int may_write_in_place(const Entry& entry, const struct stat& st) { return refused_in_sticky(entry, st) ? EACCES : 0; }

bool refused_in_sticky_folder(const struct stat& folder, const struct stat& file, int level, uid_t opener) {
  if ((folder.st_mode & S_ISVTX) == 0 || level <= 0) return false;
  if (file.st_uid == folder.st_uid || file.st_uid == opener) return false;
  return (folder.st_mode & S_IWOTH) != 0 || (level >= 2 && (folder.st_mode & S_IWGRP) != 0);
}

}  // namespace varnel::files::output
