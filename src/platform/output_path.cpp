// Resolving an output path: each folder opened by the kernel, the final entry held without following it
// and told by its type, links in the final place followed hop by hop from their own folders, and links in
// /proc told apart by the folder they stand in, never by their text.

#include "platform/output_path.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <utility>

#include "platform/file_attributes.h"
#include "platform/unicode.h"

namespace varnel::files::output {
namespace {

using detail::failure;
using detail::last_failure;
using detail::Result;
using detail::retrying;
using detail::Settled;

// The kernel's own bound on the links one lookup follows.
constexpr std::size_t kMostLinks = 40;

Result<struct stat> stat_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return last_failure();
  return st;
}

// Why a path without a final name (empty, ending in a slash, ".", "..") cannot be written, as an open
// that creates it fails: once the folders on the way are there, a name ending in a slash as a directory,
// whatever it names (the kernel refuses to create one so named), and ".", ".." and "/" as the directory
// they are.
Result<> no_final_name(int base, std::string_view path) {
  if (path.empty()) return failure(ENOENT);
  std::string_view named = path;
  while (named.size() > 1 && named.ends_with('/')) named.remove_suffix(1);
  const std::string_view name = named.substr(named.rfind('/') + 1);
  const bool a_name = !name.empty() && name != "." && name != "..";
  const std::string folder = a_name ? parent_directory(path) : std::string(path);
  auto fd = detail::opened(retrying([&] { return ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd) return std::unexpected(fd.error());
  return failure(EISDIR);
}

// The entry `path` names from the folder `base` (AT_FDCWD: the working folder), shown in messages
// under `base_display` (empty for the working folder).
Result<Entry> entry_of(int base, std::string_view base_display, std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return std::unexpected(no_final_name(base, path).error());
  const std::string folder = parent_directory(path);
  auto fd = detail::opened(retrying([&] { return ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
  if (!fd) return std::unexpected(fd.error());
  std::string shown = folder;
  if (!path.starts_with('/') && !base_display.empty())
    shown = folder == "." ? std::string(base_display) : detail::joined(base_display, folder);
  return Entry{std::move(*fd), detail::display(shown), std::string(name)};
}

bool on_procfs(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

// Whether `folder` is this process's own descriptor folder (/proc/self/fd, or the calling thread's).
bool own_descriptor_folder(int folder) {
  const std::optional<FileId> id = file_id(folder);
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    const int fd = retrying([&] { return ::open(own, O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) continue;
    const Descriptor held(fd);
    if (id && file_id(fd) == id) return true;
  }
  return false;
}

std::optional<int> descriptor_number(std::string_view name) {
  int n = -1;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), n);
  if (error != std::errc() || end != name.data() + name.size() || n < 0) return std::nullopt;
  return n;
}

// The text of the link `name` in `folder` (or of the link `folder` itself, opened O_PATH, for "").
Result<std::string> link_text(int folder, const char* name) {
  std::string text(256, '\0');
  while (true) {
    const ssize_t n = ::readlinkat(folder, name, text.data(), text.size());
    if (n < 0) return last_failure();
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

Target staged(Entry entry, std::vector<LinkPassed> links, std::string_view fallback_name, std::optional<Pinned> seen) {
  std::string base = unicode::is_valid_utf8(entry.name) ? entry.name : std::string(fallback_name);
  return Staged{std::move(entry), std::move(base), std::move(links), std::move(seen)};
}

// A link in /proc: one of the descriptors this process was given, named by its number in this process's
// own descriptor folder; anything else (another process's descriptor) is written in place, through it.
Result<Target> through_proc(Entry entry) {
  const std::optional<int> n = descriptor_number(entry.name);
  if (n && own_descriptor_folder(entry.folder.get())) {
    // One the program opened itself is no descriptor of the caller's: as for any closed one, nothing is there.
    if (!is_given_descriptor(*n)) return failure(ENOENT);
    auto st = stat_of(*n);
    if (!st) return std::unexpected(st.error());
    if (S_ISDIR(st->st_mode)) return failure(EISDIR);
    return GivenDescriptor{*n, FileId::of(*st)};
  }
  auto fd =
      detail::opened(retrying([&] { return ::openat(entry.folder.get(), entry.name.c_str(), O_PATH | O_CLOEXEC); }));
  if (!fd) return std::unexpected(fd.error());
  auto st = stat_of(fd->get());
  if (!st) return std::unexpected(st.error());
  if (S_ISDIR(st->st_mode)) return failure(EISDIR);
  return InPlace{std::move(entry), true, Pinned{std::move(*fd), FileId::of(*st)}};
}

// The file the kernel reaches through the link at `entry`, following it as any lookup would (its link
// protections apply); none for a dangling link.
Result<std::optional<Pinned>> kernel_reach(const Entry& entry) {
  const int fd = retrying([&] { return ::openat(entry.folder.get(), entry.name.c_str(), O_PATH | O_CLOEXEC); });
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return last_failure();
  }
  Descriptor held(fd);
  auto st = stat_of(fd);
  if (!st) return std::unexpected(st.error());
  return Pinned{std::move(held), FileId::of(*st)};
}

// What a target's final entry leads to: the file, none for a new name.
std::optional<FileId> leads_to(const Target& target) {
  if (const auto* s = std::get_if<Staged>(&target)) return s->seen ? std::optional(s->seen->id) : std::nullopt;
  if (const auto* p = std::get_if<InPlace>(&target)) return p->file.id;
  return std::get<GivenDescriptor>(target).id;
}

// The target the final entry `entry` decides, held as `held` (O_PATH, not followed) and of type `st`; or,
// for a link, the link passed, whose text names the next entry from the link's own folder. None when the
// entry changed while it was looked at.
struct NextHop {
  LinkPassed link;
};
Settled<std::variant<Target, NextHop>> decide(Entry entry, Descriptor held, const struct stat& st,
                                              std::string_view fallback_name) {
  const FileId id = FileId::of(st);
  switch (st.st_mode & S_IFMT) {
    case S_IFREG:
      if (const int e = detail::injected(testing::Step::Look)) return failure(e);
      if (auto allowed = may_replace(entry, st); !allowed) {
        if (!still_holds(entry, id)) return std::nullopt;
        return std::unexpected(allowed.error());
      }
      return staged(std::move(entry), {}, fallback_name, Pinned{std::move(held), id});
    case S_IFDIR: return failure(EISDIR);
    case S_IFLNK: {
      if (on_procfs(entry.folder.get())) return through_proc(std::move(entry));
      auto text = link_text(held.get(), "");
      if (!text) return std::unexpected(text.error());
      return NextHop{LinkPassed{std::move(entry), id, std::move(*text)}};
    }
    default:
      if (auto allowed = may_write_in_place(entry, st); !allowed) return std::unexpected(allowed.error());
      return InPlace{std::move(entry), false, Pinned{std::move(held), id}};
  }
}

}  // namespace

Settled<Target> resolve(const std::string& path, std::string_view fallback_name) {
  auto entry = entry_of(AT_FDCWD, "", path);
  std::vector<LinkPassed> links;
  std::optional<Pinned> reached;  // the file the kernel reaches through the links, if any
  while (entry) {
    const int fd =
        retrying([&] { return ::openat(entry->folder.get(), entry->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) {
      if (errno != ENOENT) return last_failure();
      if (on_procfs(entry->folder.get())) return failure(ENOENT);
      // The links lead to a free name where the kernel found a file: one changed meanwhile.
      if (reached) return std::nullopt;
      return staged(std::move(*entry), std::move(links), fallback_name, std::nullopt);
    }
    Descriptor held(fd);
    auto st = stat_of(fd);
    if (!st) return std::unexpected(st.error());
    // The first link in the final place is followed by the kernel first, so that its link protections
    // apply to the whole chain.
    if (links.empty() && S_ISLNK(st->st_mode) && !on_procfs(entry->folder.get())) {
      auto r = kernel_reach(*entry);
      if (!r) return std::unexpected(r.error());
      reached = std::move(*r);
    }
    auto decided = decide(std::move(*entry), std::move(held), *st, fallback_name);
    if (!decided) return std::unexpected(decided.error());
    if (!*decided) return std::nullopt;
    if (auto* target = std::get_if<Target>(&**decided)) {
      // The hops lead where the kernel went, unless a link changed meanwhile.
      if (!links.empty() && leads_to(*target) != (reached ? std::optional(reached->id) : std::nullopt))
        return std::nullopt;
      return std::move(*target);
    }
    if (links.size() == kMostLinks) return failure(ELOOP);
    if (const int e = detail::injected(testing::Step::FollowLink)) return failure(e);
    links.push_back(std::move(std::get<NextHop>(**decided).link));
    const LinkPassed& last = links.back();
    entry = entry_of(last.entry.folder.get(), last.entry.folder_display, last.text);
  }
  return std::unexpected(entry.error());
}

bool unchanged(const LinkPassed& link) {
  struct stat st;
  const int folder = link.entry.folder.get();
  if (::fstatat(folder, link.entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || FileId::of(st) != link.id)
    return false;
  const auto text = link_text(folder, link.entry.name.c_str());
  return text && *text == link.text;
}

}  // namespace varnel::files::output
