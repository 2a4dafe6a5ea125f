// A replaced file's attributes, read from a descriptor of it and given to the staging file that replaces
// it, and the checks an open for writing would make.

#include "platform/file_attributes.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace varnel::files::output {
namespace {

using detail::failure;
using detail::injected;
using detail::last_failure;
using detail::Result;
using detail::retrying;
using testing::Step;

constexpr const char* kAccessAcl = "system.posix_acl_access";

// Attributes a new content does not inherit: file capabilities, which the kernel drops at any write, and
// the integrity measurements of the old content.
bool carried(std::string_view name) {
  return name != "security.capability" && name != "security.ima" && name != "security.evm";
}

// Every extended attribute name of `fd`.
Result<std::vector<std::string>> attribute_names(int fd) {
  auto list = read_sized([&](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); });
  if (!list) {
    if (list.error().errnum == ENOTSUP) return {};
    return std::unexpected(list.error());
  }
  std::vector<std::string> names;
  for (std::size_t at = 0; at < list->size();) {
    const std::size_t end = std::min(list->find('\0', at), list->size());
    if (end > at) names.emplace_back(*list, at, end - at);
    at = end + 1;
  }
  return names;
}

// The value of the extended attribute `name` of `fd`: none when it has none.
Result<std::optional<std::string>> attribute_value(int fd, const std::string& name) {
  auto value = read_sized([&](char* buffer, std::size_t size) { return ::fgetxattr(fd, name.c_str(), buffer, size); });
  if (value) return std::move(*value);
  if (value.error().errnum == ENODATA || value.error().errnum == ENOTSUP) return std::nullopt;
  return std::unexpected(value.error());
}

// The file at `entry` opened to read what it carries, without following a link and without waiting should
// a FIFO stand there by now: for reading, or for writing where only that is allowed. Never for writing
// where reading will do: that open would fail over a program running from the file, break a lease on it,
// and tell whoever watches it that it was written.
Result<Descriptor> open_replaced(const Entry& entry) {
  const int folder = entry.folder.get();
  const char* name = entry.name.c_str();
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = retrying([&] { return ::openat(folder, name, O_RDONLY | kFlags); });
  if (fd < 0 && errno == EACCES) fd = retrying([&] { return ::openat(folder, name, O_WRONLY | kFlags); });
  return detail::opened(fd);
}

Result<> owner_and_group(int fd, const Attributes& replaced) {
  struct stat now;
  if (::fstat(fd, &now) != 0) return last_failure();
  if (now.st_uid == replaced.uid && now.st_gid == replaced.gid) return {};
  if (const int e = injected(Step::Owner)) return failure(e);
  if (::fchown(fd, replaced.uid, replaced.gid) != 0) return last_failure();
  return {};
}

// Sets `name` to `value` on `fd` where it differs.
Result<> set_attribute(int fd, const std::string& name, const std::string& value) {
  const auto now = attribute_value(fd, name);
  if (now && *now == value) return {};
  if (const int e = injected(Step::Attributes)) return failure(e);
  if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return last_failure();
  return {};
}

// An ACL the staging file inherited from its folder, where the replaced file had none: the mode alone
// decides again, as it did for that file.
Result<> drop_inherited_acl(int fd, const Attributes& replaced) {
  const auto has = [](const auto& entry) { return entry.first == kAccessAcl; };
  if (std::ranges::any_of(replaced.extended, has)) return {};
  const auto now = attribute_value(fd, kAccessAcl);
  if (!now) return std::unexpected(now.error());
  if (!now->has_value()) return {};
  if (const int e = injected(Step::Attributes)) return failure(e);
  if (::fremovexattr(fd, kAccessAcl) != 0) return last_failure();
  return {};
}

int protection_level(const char* setting) {
  const int fd = retrying([&] { return ::open(setting, O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return 0;
  const Descriptor held(fd);
  char digit = '0';
  return ::read(fd, &digit, 1) == 1 && digit >= '0' && digit <= '9' ? digit - '0' : 0;
}

std::optional<testing::StickyProtection> g_sticky_protection;

testing::StickyProtection sticky_protection() {
  static const testing::StickyProtection machine{protection_level("/proc/sys/fs/protected_regular"),
                                                 protection_level("/proc/sys/fs/protected_fifos")};
  return g_sticky_protection.value_or(machine);
}

bool refused_in_sticky(const Entry& entry, const struct stat& st) {
  const testing::StickyProtection levels = sticky_protection();
  const int level = S_ISREG(st.st_mode) ? levels.regular : S_ISFIFO(st.st_mode) ? levels.fifos : 0;
  struct stat folder;
  return level > 0 && ::fstat(entry.folder.get(), &folder) == 0 &&
         refused_in_sticky_folder(folder, st, level, ::geteuid());
}

}  // namespace

bool still_holds(const Entry& entry, const FileId& id) { return detail::held_at(entry.folder.get(), entry.name) == id; }

detail::Settled<Attributes> attributes_of(const Entry& entry, Pinned seen) {
  auto file = open_replaced(entry);
  if (!file) return std::unexpected(file.error());
  struct stat st;
  if (::fstat(file->get(), &st) != 0) return last_failure();
  if (!S_ISREG(st.st_mode) || FileId::of(st) != seen.id) return std::nullopt;
  auto names = attribute_names(file->get());
  if (!names) return std::unexpected(names.error());
  std::vector<std::pair<std::string, std::string>> extended;
  for (std::string& name : *names) {
    if (!carried(name)) continue;
    auto value = attribute_value(file->get(), name);
    if (!value) return std::unexpected(value.error());
    if (value->has_value()) extended.emplace_back(std::move(name), std::move(**value));
  }
  return Attributes{Pinned{std::move(*file), seen.id}, st.st_uid, st.st_gid, st.st_mode, std::move(extended)};
}

Result<> carry_over(int fd, const Attributes* replaced, mode_t mode) {
  if (replaced != nullptr) {
    if (auto kept = owner_and_group(fd, *replaced); !kept)
      return failure(kept.error().errnum, "the replaced file's owner and group cannot be kept");
    for (const auto& [name, value] : replaced->extended) {
      const std::string narrowed = name == kAccessAcl ? acl_with_mode(value, mode) : value;
      if (auto kept = set_attribute(fd, name, narrowed); !kept)
        return failure(kept.error().errnum, "the replaced file's extended attribute " + name + " cannot be kept");
    }
    if (auto dropped = drop_inherited_acl(fd, *replaced); !dropped)
      return failure(dropped.error().errnum, "the inherited ACL the replaced file lacks cannot be removed");
  }
  if (auto set = detail::step(Step::SetMode, [&] { return ::fchmod(fd, mode); }); !set)
    return std::unexpected(set.error());
  return {};
}

Result<> may_replace(const Entry& entry, const struct stat& st) {
  if (::faccessat(entry.folder.get(), entry.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
    return last_failure();
  if (refused_in_sticky(entry, st)) return failure(EACCES);
  return {};
}

Result<> may_write_in_place(const Entry& entry, const struct stat& st) {
  if (refused_in_sticky(entry, st)) return failure(EACCES);
  return {};
}

bool refused_in_sticky_folder(const struct stat& folder, const struct stat& file, int level, uid_t opener) {
  if ((folder.st_mode & S_ISVTX) == 0 || level <= 0) return false;
  if (file.st_uid == folder.st_uid || file.st_uid == opener) return false;
  return (folder.st_mode & S_IWOTH) != 0 || (level >= 2 && (folder.st_mode & S_IWGRP) != 0);
}

std::string acl_with_mode(std::string_view acl, mode_t mode) {
  // Version 2, then entries of a 16-bit tag, 16-bit permissions and a 32-bit id, little-endian.
  constexpr std::size_t kHeader = 4, kEntry = 8;
  constexpr std::uint16_t kUserObj = 0x01, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
  std::string out(acl);
  if (out.size() < kHeader || (out.size() - kHeader) % kEntry != 0) return out;
  const auto tag_at = [&](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(out[at]) | static_cast<unsigned char>(out[at + 1])
                                                                                << 8);
  };
  bool has_mask = false;
  for (std::size_t at = kHeader; at < out.size(); at += kEntry) has_mask = has_mask || tag_at(at) == kMask;
  for (std::size_t at = kHeader; at < out.size(); at += kEntry) {
    const std::uint16_t tag = tag_at(at);
    int shift = -1;
    if (tag == kUserObj) shift = 6;
    if (tag == (has_mask ? kMask : kGroupObj)) shift = 3;
    if (tag == kOther) shift = 0;
    if (shift < 0) continue;
    out[at + 2] = static_cast<char>((mode >> shift) & 7);
    out[at + 3] = 0;
  }
  return out;
}

}  // namespace varnel::files::output

namespace varnel::files::testing {
void set_sticky_protection(std::optional<StickyProtection> levels) noexcept { output::g_sticky_protection = levels; }
}  // namespace varnel::files::testing
