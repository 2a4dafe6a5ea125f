// Resolving an output path: each folder opened by the kernel, the final entry looked at without
// following it, links in the final place followed hop by hop from their own folders, and links in /proc
// told apart by the folder they stand in, never by their text.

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
#include "platform/output_steps.h"
#include "platform/unicode.h"

namespace varnel::files::output {
namespace {

using detail::retrying;

// The kernel's own bound on the links one lookup follows.
constexpr std::size_t kMostLinks = 40;

// Why a path without a final name (empty, ending in a slash, ".", "..") cannot be written: EISDIR for
// a directory.
int no_final_name(int base, std::string_view path) {
  if (path.empty()) return ENOENT;
  const std::string p(path);
  const int fd = retrying([&] { return ::openat(base, p.c_str(), O_PATH | O_CLOEXEC); });
  if (fd < 0) return errno;
  const Descriptor held(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR;
}

// The entry `path` names from the folder `base` (AT_FDCWD: the working folder), shown in messages
// under `base_display` (empty for the working folder).
std::expected<Entry, int> entry_of(int base, std::string_view base_display, std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == "..") return std::unexpected(no_final_name(base, path));
  const std::string folder = parent_directory(path);
  const int fd = retrying([&] { return ::openat(base, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return std::unexpected(errno);
  std::string shown = folder;
  if (!path.starts_with('/') && !base_display.empty())
    shown = folder == "." ? std::string(base_display) : detail::joined(base_display, folder);
  return Entry{Descriptor(fd), detail::display(shown), std::string(name)};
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
std::expected<std::string, int> link_text(int folder, const char* name) {
  std::string text(256, '\0');
  while (true) {
    const ssize_t n = ::readlinkat(folder, name, text.data(), text.size());
    if (n < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      return text;
    }
    text.resize(text.size() * 2);
  }
}

Target staged(Entry entry, std::vector<LinkPassed> links, std::string_view fallback_name) {
  std::string base = unicode::is_valid_utf8(entry.name) ? entry.name : std::string(fallback_name);
  return Staged{std::move(entry), std::move(base), std::move(links)};
}

// A device, FIFO or socket, or what a link in /proc leads to, opened for writing in place as a plain
// open would open it, without waiting for a FIFO's reader: that open comes with the write.
std::expected<Target, int> in_place(Entry entry, bool through_proc) {
  const int follow = through_proc ? 0 : O_NOFOLLOW;
  const char* name = entry.name.c_str();
  const int folder = entry.folder.get();
  const int fd =
      retrying([&] { return ::openat(folder, name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | follow); });
  struct stat st;
  if (fd < 0) {
    if (errno != ENXIO) return std::unexpected(errno);
    // A FIFO without a reader yet; anything else (a socket) cannot be opened.
    const int probe = retrying([&] { return ::openat(folder, name, O_PATH | O_CLOEXEC | follow); });
    if (probe < 0) return std::unexpected(ENXIO);
    const Descriptor held(probe);
    if (::fstat(probe, &st) != 0 || !S_ISFIFO(st.st_mode)) return std::unexpected(ENXIO);
    return InPlace{Descriptor(-1), std::move(entry), through_proc, FileId::of(st)};
  }
  Descriptor file(fd);
  if (::fstat(fd, &st) != 0) return std::unexpected(errno);
  // A regular file here was something else a moment ago, unless another process holds it open.
  if (S_ISREG(st.st_mode) && !through_proc) return std::unexpected(EAGAIN);
  const int flags = ::fcntl(fd, F_GETFL);
  const int append = S_ISREG(st.st_mode) ? O_APPEND : 0;  // after what the other process wrote
  if (flags < 0 || ::fcntl(fd, F_SETFL, (flags & ~O_NONBLOCK) | append) != 0) return std::unexpected(errno);
  return InPlace{std::move(file), std::move(entry), through_proc, FileId::of(st)};
}

// A link in /proc: one of this process's descriptors, named by its number in this process's own
// descriptor folder; anything else (another process's descriptor) is written in place through it.
std::expected<Target, int> through_proc(Entry entry) {
  const std::optional<int> n = descriptor_number(entry.name);
  if (!n || !own_descriptor_folder(entry.folder.get())) return in_place(std::move(entry), true);
  struct stat st;
  if (::fstat(*n, &st) != 0) return std::unexpected(errno);
  if (S_ISDIR(st.st_mode)) return std::unexpected(EISDIR);
  return OwnDescriptor{*n, FileId::of(st)};
}

// The file the kernel reaches through the link at `entry`, following it as any lookup would (its link
// protections apply); none for a dangling link.
std::expected<std::optional<FileId>, int> kernel_reach(const Entry& entry) {
  const int fd = retrying([&] { return ::openat(entry.folder.get(), entry.name.c_str(), O_PATH | O_CLOEXEC); });
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(errno);
  }
  const Descriptor held(fd);
  return file_id(fd);
}

// The link at `entry`, read from a descriptor of the link itself.
std::expected<LinkPassed, int> pass_link(Entry entry, const FileId& seen) {
  const int fd =
      retrying([&] { return ::openat(entry.folder.get(), entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
  if (fd < 0) return std::unexpected(errno);
  const Descriptor link(fd);
  if (file_id(fd) != seen) return std::unexpected(EAGAIN);
  auto text = link_text(fd, "");
  if (!text) return std::unexpected(text.error());
  return LinkPassed{std::move(entry), seen, std::move(*text)};
}

}  // namespace

std::expected<Target, int> resolve(const std::string& path, std::string_view fallback_name) {
  auto entry = entry_of(AT_FDCWD, "", path);
  std::vector<LinkPassed> links;
  std::optional<FileId> reached;  // the file the kernel reaches through the links, if any
  while (entry) {
    struct stat st;
    if (::fstatat(entry->folder.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::unexpected(errno);
      if (reached) return std::unexpected(EAGAIN);
      if (on_procfs(entry->folder.get())) return std::unexpected(ENOENT);
      return staged(std::move(*entry), std::move(links), fallback_name);
    }
    switch (st.st_mode & S_IFMT) {
      case S_IFREG:
        if (!links.empty() && reached != FileId::of(st)) return std::unexpected(EAGAIN);
        if (const int e = may_replace(*entry, st)) return std::unexpected(e);
        return staged(std::move(*entry), {}, fallback_name);
      case S_IFDIR: return std::unexpected(EISDIR);
      case S_IFLNK: break;
      default:
        if (const int e = may_write_in_place(*entry, st)) return std::unexpected(e);
        return in_place(std::move(*entry), false);
    }
    if (on_procfs(entry->folder.get())) return through_proc(std::move(*entry));
    if (links.size() == kMostLinks) return std::unexpected(ELOOP);
    if (links.empty()) {
      auto r = kernel_reach(*entry);
      if (!r) return std::unexpected(r.error());
      reached = *r;
    }
    auto link = pass_link(std::move(*entry), FileId::of(st));
    if (!link) return std::unexpected(link.error());
    links.push_back(std::move(*link));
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
