// Inputs read whole within a limit; outputs opened once as the kernel opens a path for writing, then
// replaced through a staging file in their folder or written in place, from the descriptors alone.

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/unicode.h"

namespace varnel::files {
namespace {

testing::FailureHook g_failure_hook = nullptr;
testing::StagingNameHook g_staging_name_hook = nullptr;

// The errno a step fails with under the test hook, or 0.
int injected(testing::Step step) { return g_failure_hook != nullptr ? g_failure_hook(step) : 0; }

std::string display(std::string_view path) { return unicode::lossy(path); }

Error os_failure(std::string context, int errnum) {
  return Error::wrap_text(std::move(context), os_error_text(errnum));
}

// The components of a path as a path lookup sees them: repeated and trailing slashes fold, "." is
// dropped except in first place.
struct Components {
  bool absolute = false;
  std::vector<std::string_view> parts;  // "." only first, ".." kept
};

Components components(std::string_view path) {
  Components c;
  c.absolute = path.starts_with('/');
  std::size_t i = 0;
  while (i <= path.size()) {
    const std::size_t slash = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, slash - i);
    if (!part.empty() && (part != "." || (i == 0 && !c.absolute))) c.parts.push_back(part);
    i = slash + 1;
  }
  return c;
}

std::string join(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (!out.ends_with('/')) out.push_back('/');
  return out.append(name);
}

int retrying(auto call) {
  int r;
  do {
    r = call();
  } while (r < 0 && errno == EINTR);
  return r;
}

// Writes all of `bytes`, repeating partial and interrupted writes and waiting out a descriptor that is
// not blocking; the errno of a failure, or -1 for a write that wrote nothing.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (const int e = injected(testing::Step::Write)) return e;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd ready{fd, POLLOUT, 0};
        if (retrying([&] { return ::poll(&ready, 1, -1); }) >= 0) continue;
      }
      return errno;
    }
    if (n == 0) return -1;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

void Descriptor::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Descriptor::close() noexcept {
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

std::optional<FileId> file_id(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

std::expected<Descriptor, int> open_for_reading(std::string_view path) {
  const std::string p(path);
  int fd;
  do {
    fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  return Descriptor(fd);
}

int ReadFailure::errnum() const noexcept { return errnum_ == 0 ? EFBIG : errnum_; }
std::string ReadFailure::text() const { return os_error_text(errnum()); }

std::expected<std::string, ReadFailure> read_to_end(int fd, std::size_t limit, Wipe wipe) {
  // Room for the rest of a regular file and one byte more: the read that lands in that byte, or finds
  // the end, tells a grown or over-long file from a complete one.
  constexpr std::size_t kChunk = 64 * 1024;
  std::size_t room = kChunk;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const off_t rest = st.st_size - std::max<off_t>(at, 0);
    if (rest > 0)
      room = static_cast<std::size_t>(std::min<std::uintmax_t>(static_cast<std::uintmax_t>(rest), limit)) + 1;
  }
  room = std::min(room, limit + 1);

  std::string out;
  std::size_t used = 0;
  // Bytes left behind in a released buffer must not outlive the read when they are secret.
  auto release = [&](std::string& buffer) {
    if (wipe == Wipe::Yes && !buffer.empty()) OPENSSL_cleanse(buffer.data(), buffer.size());
    std::string().swap(buffer);
  };
  // Grows the buffer to `size` bytes without initialising the new ones; only read(2) writes them.
  auto grow = [&](std::size_t size) {
    std::string bigger;
    bigger.resize_and_overwrite(size, [&](char* p, std::size_t) {
      std::memcpy(p, out.data(), used);
      return size;
    });
    release(out);
    out.swap(bigger);
  };
  try {
    grow(room);
    while (true) {
      if (used == out.size()) {
        if (used > limit) break;
        grow(std::min(std::max(out.size() * 2, out.size() + kChunk), limit + 1));
      }
      const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
      if (n < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        release(out);
        return std::unexpected(ReadFailure::system(error));
      }
      if (n == 0) break;
      used += static_cast<std::size_t>(n);
    }
  } catch (const std::bad_alloc&) {
    release(out);
    return std::unexpected(ReadFailure::system(ENOMEM));
  }
  if (used > limit) {
    release(out);
    return std::unexpected(ReadFailure::over_limit());
  }
  out.resize(used);  // shrinking keeps the buffer: nothing is copied or released
  return out;
}

void Unmap::operator()(char* p) const noexcept { ::munmap(p, length); }

std::expected<InputBytes, ReadFailure> read_input(int fd, std::size_t limit) {
  constexpr std::size_t kLargeInput = std::size_t{1} << 20;
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  struct stat st;
  std::size_t rest = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (st.st_size > at && at >= 0) rest = static_cast<std::size_t>(st.st_size - at);
  }
  if (rest < kLargeInput || rest >= limit) {
    auto text = read_to_end(fd, limit);
    if (!text) return std::unexpected(text.error());
    return InputBytes(std::move(*text));
  }

  // Room for the file and one byte more, as read_to_end reads, in whole huge pages on a huge-page
  // boundary: map a huge page more than that and give back the slack on either side.
  const std::size_t length = (rest + 1 + kHugePage - 1) / kHugePage * kHugePage;
  void* area = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return std::unexpected(ReadFailure::system(errno));
  const auto start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(area, aligned - start);
  if (const std::size_t after = start + length + kHugePage - (aligned + length); after > 0)
    ::munmap(reinterpret_cast<void*>(aligned + length), after);
  InputBytes bytes;
  bytes.mapped_ = std::unique_ptr<char, Unmap>(reinterpret_cast<char*>(aligned), Unmap{length});
  ::madvise(bytes.mapped_.get(), length, MADV_HUGEPAGE);  // advice only: without it the pages are small

  std::size_t used = 0;
  while (used < rest + 1) {
    const ssize_t n = ::read(fd, bytes.mapped_.get() + used, rest + 1 - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadFailure::system(errno));
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  if (used <= rest) {
    bytes.size_ = used;
    return bytes;
  }
  // The file grew while it was read: the rest comes the general way, within what the limit leaves.
  auto more = read_to_end(fd, limit - used);
  if (!more) return std::unexpected(more.error());
  std::string text;
  try {
    text.reserve(used + more->size());
    text.append(bytes.mapped_.get(), used).append(*more);
  } catch (const std::bad_alloc&) {
    return std::unexpected(ReadFailure::system(ENOMEM));
  }
  return InputBytes(std::move(text));
}

std::expected<std::string, ReadFailure> read_file(std::string_view path, std::size_t limit, Wipe wipe,
                                                  std::optional<FileId>* from) {
  auto file = open_for_reading(path);
  if (!file) return std::unexpected(ReadFailure::system(file.error()));
  if (from != nullptr) *from = file_id(file->get());
  return read_to_end(file->get(), limit, wipe);
}

std::string parent_directory(std::string_view path) {
  const Components c = components(path);
  std::string directory = c.absolute ? "/" : "";
  for (std::size_t i = 0; i + 1 < c.parts.size(); ++i) {
    if (i > 0) directory.push_back('/');
    directory.append(c.parts[i]);
  }
  return directory.empty() ? "." : directory;
}

std::expected<void, Error> create_directories(std::string_view directory) {
  const Components c = components(directory);
  std::string prefix = c.absolute ? "/" : "";
  for (std::string_view part : c.parts) {
    if (!prefix.empty() && !prefix.ends_with('/')) prefix.push_back('/');
    prefix.append(part);
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    const int err = errno;
    // An existing directory is no error, whatever mkdir said about it (EEXIST, EACCES on "/", ...).
    struct stat st;
    if (::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return std::unexpected(os_failure("creating " + display(directory), err));
  }
  return {};
}

namespace {

// --- Opening an output -------------------------------------------------------------------------------

// Whether this kernel can open a path while refusing magic links (openat2, Linux 5.6): how a path
// that reaches a descriptor through /proc is told from one that does not. Asked once.
bool magic_links_refusable() {
  if (injected(testing::Step::ResolveWithoutMagicLinks) != 0) return false;
  static const bool refusable = [] {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
    if (fd < 0) return false;
    ::close(static_cast<int>(fd));
    return true;
  }();
  return refusable;
}

enum class Resolve { WithoutMagicLinks, Plain };

// open(2) of `path`; with Resolve::WithoutMagicLinks a path that passes through a magic link fails with
// ELOOP. A descriptor, or -1 with errno set.
int open_path(const std::string& path, int flags, mode_t mode, Resolve resolve) {
  if (resolve == Resolve::WithoutMagicLinks) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags);
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_NO_MAGICLINKS;
    return retrying([&] { return static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how)); });
  }
  return retrying([&] { return ::open(path.c_str(), flags, mode); });
}

// How an output is opened: for writing, as a shell's redirection opens it (O_CREAT, so that the kernel's
// protection of files in shared folders applies), not waiting for a FIFO's reader, not taking a terminal.
constexpr int kOutputFlags = O_WRONLY | O_CREAT | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
// A file created by the open, before the write replaces it: private, and empty.
constexpr mode_t kPlaceholderMode = 0600;

struct Opened {
  Descriptor fd{-1};
  int error = 0;
  bool created = false;
};

// Opens `path` for writing, creating it when it is missing (also where a dangling link points), and
// tells whether this open created it: an exclusive create first, which creates no file through a
// link; then, where something is there, a plain open, which creates the file a dangling link names.
Opened open_output(const std::string& path, Resolve resolve) {
  Opened o;
  int fd = open_path(path, kOutputFlags | O_EXCL, kPlaceholderMode, resolve);
  if (fd >= 0) {
    o.fd = Descriptor(fd);
    o.created = true;
    return o;
  }
  if (errno != EEXIST) {
    o.error = errno;
    return o;
  }
  const int probe = open_path(path, O_PATH | O_CLOEXEC, 0, resolve);
  const bool dangling = probe < 0 && errno == ENOENT;
  if (probe >= 0) ::close(probe);
  fd = open_path(path, kOutputFlags, kPlaceholderMode, resolve);
  if (fd < 0) {
    o.error = errno;
    return o;
  }
  o.fd = Descriptor(fd);
  o.created = dangling;
  return o;
}

bool open_for_writing(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_PATH) == 0 && (flags & O_ACCMODE) != O_RDONLY;
}

// The lowest of this process's descriptors open on the file `id` (other than `except`), preferring one
// open for writing; -1 when none is.
int own_descriptor(const FileId& id, int except) {
  std::vector<int> descriptors;
  if (DIR* listing = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(listing)) {
      char* end = nullptr;
      const long n = std::strtol(entry->d_name, &end, 10);
      if (end != entry->d_name && *end == '\0' && n != ::dirfd(listing)) descriptors.push_back(static_cast<int>(n));
    }
    ::closedir(listing);
  } else {
    for (int n = 0; n < 1024; ++n) descriptors.push_back(n);
  }
  std::ranges::sort(descriptors);
  int found = -1;
  for (const int n : descriptors) {
    if (n == except || file_id(n) != id) continue;
    if (open_for_writing(n)) return n;
    if (found < 0) found = n;
  }
  return found;
}

// The folder that holds a regular file opened through `path`, found from `path` when its final
// component is the file's own entry, else from the name the kernel keeps for the open descriptor. Either
// way the folder is kept open only once its entry is seen to be the very file opened.
struct Folder {
  Descriptor fd{-1};
  std::string display;
  std::string name;
};

std::optional<Folder> folder_holding(std::string directory, std::string name, const FileId& id) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const int fd = open_path(directory, O_PATH | O_DIRECTORY | O_CLOEXEC, 0, Resolve::Plain);
  if (fd < 0) return std::nullopt;
  Folder folder{Descriptor(fd), display(directory), std::move(name)};
  struct stat st;
  if (::fstatat(folder.fd.get(), folder.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
      FileId{st.st_dev, st.st_ino} != id)
    return std::nullopt;
  return folder;
}

std::optional<Folder> folder_of_path(std::string_view path, const FileId& id) {
  const Components c = components(path);
  if (c.parts.empty() || path.ends_with('/')) return std::nullopt;
  return folder_holding(parent_directory(path), std::string(c.parts.back()), id);
}

std::optional<Folder> folder_of_descriptor(int fd, const FileId& id) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size() || target[0] != '/') return std::nullopt;
  target.resize(static_cast<std::size_t>(n));
  const std::size_t slash = target.rfind('/');
  return folder_holding(slash == 0 ? "/" : target.substr(0, slash), target.substr(slash + 1), id);
}

// --- Replacing a regular file ------------------------------------------------------------------------

// Names tried for one staging file before a write gives up. Each name has 64 random bits: a second
// taken name means something other than chance fills the folder.
constexpr int kStagingAttempts = 8;

// The random part of a staging name: 16 hexadecimal digits from the system's random bytes; empty, with
// errno set, when there are none.
std::string staging_random_part() {
  if (g_staging_name_hook != nullptr) return g_staging_name_hook();
  unsigned char random[8];
  ssize_t got;
  do {
    got = ::getrandom(random, sizeof random, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof random)) {
    const int error = got < 0 ? errno : EIO;
    if (RAND_bytes(random, sizeof random) != 1) {
      errno = error;
      return {};
    }
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : random) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

// The longest name a file in the folder `fd` may have.
std::size_t name_max(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 && fs.f_namelen > 0 ? static_cast<std::size_t>(fs.f_namelen) : NAME_MAX;
}

// Gives the staging file the replaced file's owner and group, where this process may set them (the
// superuser; a member of the file's group for the group alone). A failure other than a refusal is the
// errno, else 0.
int keep_owner(int fd, uid_t uid, gid_t gid) {
  auto refused = [](int e) { return e == EPERM || e == EINVAL; };
  if (::fchown(fd, uid, gid) == 0) return 0;
  if (!refused(errno)) return errno;
  if (::fchown(fd, static_cast<uid_t>(-1), gid) == 0 || refused(errno)) return 0;
  return errno;
}

// Syncs the folder that holds a renamed file, so that the rename survives a crash. A folder that
// cannot be opened (no read permission) or a file system that cannot sync one is no failure: the
// rename has already replaced the file. A failed sync is.
int sync_folder(int folder) {
  int fd = -1;
  if (injected(testing::Step::OpenDirectory) == 0)
    fd = retrying([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return 0;
  Descriptor dir(fd);
  int e = injected(testing::Step::SyncDirectory);
  if (e == 0) e = sync(dir.get());
  return e == EINVAL ? 0 : e;
}

}  // namespace

std::expected<OutputFile, Error> OutputFile::open(std::string_view path, std::string_view fallback_name) {
  // Another writer may replace the file between the open and the look for its folder; the open is then
  // made again, as if it had come a moment later.
  constexpr int kOpens = 8;
  for (int opens = 1;; ++opens) {
    bool replaced_meanwhile = false;
    auto opened = open_once(path, fallback_name, replaced_meanwhile);
    if (!replaced_meanwhile || opens == kOpens) return opened;
  }
}

std::expected<OutputFile, Error> OutputFile::open_once(std::string_view path, std::string_view fallback_name,
                                                       bool& replaced_meanwhile) {
  const std::string given(path);
  auto failure = [&](int e) {
    // Where a directory stands, the write fails as the rename onto it would.
    return std::unexpected(os_failure((e == EISDIR ? "renaming into " : "writing ") + display(path), e));
  };
  OutputFile out;
  out.path_ = given;
  auto to_descriptor = [&](int fd, const FileId& id) {
    out.kind_ = Kind::Descriptor;
    out.descriptor_ = fd;
    out.id_ = id;
    return std::move(out);
  };

  const bool refusable = magic_links_refusable();
  Opened opened = open_output(given, refusable ? Resolve::WithoutMagicLinks : Resolve::Plain);
  // Through a magic link: a descriptor of this process (/dev/stdout), or one of another (/proc/N/fd),
  // or a folder reached through one (/proc/self/cwd/...); or a loop of links, which fails again below.
  const bool magic = refusable && !opened.fd.is_open() && opened.error == ELOOP;
  if (magic) {
    const int probe = open_path(given, O_PATH | O_CLOEXEC, 0, Resolve::Plain);
    if (probe < 0) return failure(errno);
    const Descriptor held(probe);
    const std::optional<FileId> id = file_id(probe);
    if (!id) return failure(errno);
    if (const int own = own_descriptor(*id, probe); own >= 0) return to_descriptor(own, *id);
    opened = open_output(given, Resolve::Plain);
  }
  if (!opened.fd.is_open()) {
    if (opened.error != ENXIO) return failure(opened.error);
    // A FIFO nobody reads yet (opened for the write, when it waits for its reader), a socket, or a
    // device without its driver. A socket can only be this process's own descriptor (/dev/stdout of a
    // service whose output is a socket, where magic links cannot be told apart).
    const int probe = open_path(given, O_PATH | O_CLOEXEC, 0, Resolve::Plain);
    if (probe < 0) return failure(ENXIO);
    Descriptor held(probe);
    struct stat st;
    if (::fstat(probe, &st) != 0) return failure(errno);
    out.id_ = {st.st_dev, st.st_ino};
    if (S_ISFIFO(st.st_mode)) {
      out.kind_ = Kind::InPlace;
      out.file_ = std::move(held);
      out.reopen_ = true;
      return out;
    }
    if (const int own = own_descriptor(out.id_, probe); own >= 0 && !refusable) return to_descriptor(own, out.id_);
    return failure(ENXIO);
  }

  struct stat st;
  if (::fstat(opened.fd.get(), &st) != 0) return failure(errno);
  out.id_ = {st.st_dev, st.st_ino};
  out.created_ = opened.created;
  auto in_place = [&](bool append) -> std::expected<OutputFile, Error> {
    // The write waits as a plain write would; after what is there already, where asked.
    const int flags = ::fcntl(opened.fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(opened.fd.get(), F_SETFL, (flags & ~O_NONBLOCK) | (append ? O_APPEND : 0)) != 0)
      return failure(errno);
    out.kind_ = Kind::InPlace;
    out.file_ = std::move(opened.fd);
    out.created_ = false;
    return std::move(out);
  };
  if (!S_ISREG(st.st_mode)) return in_place(false);

  std::optional<Folder> folder = folder_of_path(given, out.id_);
  if (!folder) {
    // The final component is a link, or leads through one. Without openat2 a descriptor link is known
    // only by the file it reaches: one this process has open.
    if (!refusable) {
      if (const int own = own_descriptor(out.id_, opened.fd.get()); own >= 0) {
        out.created_ = false;
        return to_descriptor(own, out.id_);
      }
    }
    // Another process's descriptor: written after what is there, never renamed onto.
    if (magic) return in_place(true);
    folder = folder_of_descriptor(opened.fd.get(), out.id_);
    if (!folder) {
      replaced_meanwhile = ::fstat(opened.fd.get(), &st) == 0 && st.st_nlink == 0;
      return failure(ENOENT);
    }
  }
  out.kind_ = Kind::Replaced;
  out.folder_ = std::move(folder->fd);
  out.folder_display_ = std::move(folder->display);
  out.name_ = std::move(folder->name);
  out.staging_base_ = unicode::is_valid_utf8(out.name_) ? out.name_ : std::string(fallback_name);
  if (!out.created_) out.existing_ = Owner{st.st_uid, st.st_gid, st.st_mode};
  return out;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : kind_(other.kind_),
      path_(std::move(other.path_)),
      folder_display_(std::move(other.folder_display_)),
      name_(std::move(other.name_)),
      staging_base_(std::move(other.staging_base_)),
      folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      reopen_(other.reopen_),
      descriptor_(other.descriptor_),
      id_(other.id_),
      existing_(other.existing_),
      created_(std::exchange(other.created_, false)) {}

OutputFile::~OutputFile() { remove_unwritten(); }

void OutputFile::remove_unwritten() noexcept {
  if (kind_ != Kind::Replaced || !created_ || !folder_.is_open()) return;
  created_ = false;
  struct stat st;
  // Only the file this open made: if anything else took its name meanwhile, it stays.
  if (::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && FileId{st.st_dev, st.st_ino} == id_)
    ::unlinkat(folder_.get(), name_.c_str(), 0);
}

std::optional<FileId> OutputFile::target_id() const {
  if (kind_ != Kind::Replaced) return id_;
  struct stat st;
  if (::fstatat(folder_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool OutputFile::writes_over(const FileId& id) const { return target_id() == id; }

bool OutputFile::writes_over(const OutputFile& other) const {
  if (kind_ == Kind::Replaced && other.kind_ == Kind::Replaced && name_ == other.name_ &&
      file_id(folder_.get()) == file_id(other.folder_.get()))
    return true;
  const std::optional<FileId> mine = target_id();
  return mine.has_value() && mine == other.target_id();
}

std::expected<void, Error> OutputFile::write(std::string_view bytes, FileMode mode) {
  auto write_failure = [&](const std::string& what, int e) {
    if (e < 0) return std::unexpected(Error::wrap_text("writing " + what, "failed to write whole buffer"));
    return std::unexpected(os_failure("writing " + what, e));
  };
  switch (kind_) {
    case Kind::Descriptor:
      if (const int e = write_all(descriptor_, bytes)) return write_failure(display(path_), e);
      return {};
    case Kind::InPlace: {
      if (reopen_) {
        // The FIFO itself, through this process's own descriptor of it: waits for a reader.
        const std::string own = "/proc/self/fd/" + std::to_string(file_.get());
        const int fd = retrying([&] { return ::open(own.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
        if (fd < 0) return write_failure(display(path_), errno);
        file_ = Descriptor(fd);
        reopen_ = false;
      }
      int e = write_all(file_.get(), bytes);
      if (e == 0) e = file_.close();
      if (e != 0) return write_failure(display(path_), e);
      return {};
    }
    case Kind::Replaced: break;
  }

  const std::size_t longest = name_max(folder_.get());
  std::string staging;
  int fd = -1;
  int error = EEXIST;
  // A name that is taken (another run's staging file, a leftover of a killed one, anything planted
  // there) is left as it is: another name is drawn.
  for (int attempt = 0; fd < 0 && error == EEXIST && attempt < kStagingAttempts; ++attempt) {
    const std::string random = staging_random_part();
    if (random.empty()) return write_failure(display(path_), errno);
    staging = testing::staging_name(staging_base_, random, longest);
    error = injected(testing::Step::Create);
    if (error != 0) continue;
    fd = retrying([&] {
      return ::openat(folder_.get(), staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    error = fd < 0 ? errno : 0;
  }
  const std::string shown = join(folder_display_, display(staging));
  if (fd < 0) return write_failure(shown, error);

  Descriptor file(fd);
  const mode_t final_mode = mode.keep_existing && existing_ ? existing_->mode & 0777 : mode.mode;
  auto fill = [&]() -> int {
    // Owner first: a change of owner may clear mode bits, the mode then set is the final one.
    if (existing_) {
      if (const int e = keep_owner(file.get(), existing_->uid, existing_->gid)) return e;
    }
    if (const int e = injected(testing::Step::SetMode)) return e;
    if (::fchmod(file.get(), final_mode) != 0) return errno;
    if (const int e = write_all(file.get(), bytes)) return e;
    if (const int e = injected(testing::Step::Sync)) return e;
    return sync(file.get());
  };
  const std::optional<FileId> written = file_id(file.get());
  int e = fill();
  if (const int closed = file.close(); e == 0) e = closed;
  if (e != 0) {
    ::unlinkat(folder_.get(), staging.c_str(), 0);
    return write_failure(shown, e);
  }
  e = injected(testing::Step::Rename);
  if (e == 0 && ::renameat(folder_.get(), staging.c_str(), folder_.get(), name_.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlinkat(folder_.get(), staging.c_str(), 0);
    return std::unexpected(os_failure("renaming into " + display(path_), e));
  }
  // Replaced: the file this open may have created is gone, and the entry now names the new file.
  created_ = false;
  if (written) id_ = *written;
  if (const int d = sync_folder(folder_.get())) return std::unexpected(os_failure("syncing " + folder_display_, d));
  return {};
}

namespace testing {
void set_failure_hook(FailureHook hook) noexcept { g_failure_hook = hook; }
void set_staging_name_hook(StagingNameHook hook) noexcept { g_staging_name_hook = hook; }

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
}  // namespace testing

}  // namespace varnel::files
