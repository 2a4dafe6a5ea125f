// Inputs read whole within a limit, and files replaced in one step through a staging file beside them (links
// followed, devices and FIFOs written in place); whether two paths name one file; the test hooks.

#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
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

// The components of a path as a path comparison sees them: repeated and trailing slashes fold, "."
// is dropped except in first place.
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

// A path made absolute, links and "." / ".." resolved as far as it exists, the rest normalised. Made
// absolute first: a relative path none of whose components exist would otherwise stay relative.
std::filesystem::path resolved(std::string_view p) {
  std::error_code e;
  const std::filesystem::path absolute = std::filesystem::absolute(p, e);
  if (e) return std::filesystem::path(p).lexically_normal();
  std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, e);
  return e ? absolute.lexically_normal() : canonical;
}

std::string join(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (!out.ends_with('/')) out.push_back('/');
  return out.append(name);
}

// Writes all of `bytes`, repeating partial and interrupted writes; the errno of a failure, or -1 for a
// write that wrote nothing.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    if (const int e = injected(testing::Step::Write)) return e;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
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

// Names tried for one staging file before a write gives up. Each name has 64 random bits: a second
// taken name means something other than chance fills the directory.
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

// Steps from the creation of the staging file to its closing; the errno of the first failure (-1 for
// a write that wrote nothing), or 0. `staging` is the name last tried; `created` tells whether this
// call made a file there, the only file it may remove.
int write_staging(const std::string& prefix, std::string_view bytes, mode_t mode, std::string& staging, bool& created) {
  int fd = -1;
  int error = EEXIST;
  // A name that is taken (another run's staging file, a leftover of a killed one, anything planted
  // there) is left as it is: another name is drawn.
  for (int attempt = 0; fd < 0 && error == EEXIST && attempt < kStagingAttempts; ++attempt) {
    const std::string random = staging_random_part();
    if (random.empty()) return errno;
    staging = prefix + random + ".tmp";
    error = injected(testing::Step::Create);
    if (error != 0) continue;
    do {
      fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    error = fd < 0 ? errno : 0;
  }
  if (fd < 0) return error;
  created = true;
  Descriptor file(fd);
  if (const int e = injected(testing::Step::SetMode)) return e;
  if (::fchmod(file.get(), mode) != 0) return errno;
  if (const int e = write_all(file.get(), bytes)) return e;
  if (const int e = injected(testing::Step::Sync)) return e;
  if (const int e = sync(file.get())) return e;
  return file.close();
}

// The most links followed from one path, as the kernel allows in one path lookup.
constexpr int kMaxLinks = 40;

// The target of the symbolic link `link`; the errno of a failure.
std::expected<std::string, int> link_target(const std::string& link) {
  std::string target(256, '\0');
  while (true) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(errno);
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The file that `path` names once symbolic links in its final component are followed, link by link: a
// relative target goes from the directory of its link, whose own links the kernel resolves when the
// file is opened or renamed. The path itself when it names no link (or nothing at all); ELOOP after more
// links than a path lookup follows.
std::expected<std::string, int> linked_file(std::string path) {
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (links == kMaxLinks) return std::unexpected(ELOOP);
    auto target = link_target(path);
    if (!target) return std::unexpected(target.error());
    if (target->empty()) return std::unexpected(ENOENT);
    path = target->starts_with('/') ? std::move(*target) : join(atomic_target(path, "").directory, *target);
  }
}

// What happened to a write in place.
enum class InPlace { Written, Failed, Regular };

// Writes `bytes` into the existing file at `path`, a device, FIFO or socket, as a plain open for
// writing and write would: no staging file, no sync, the mode untouched. Regular when the file turned
// out to be a regular file by the time it was opened, which is then replaced as one; `error` holds the
// errno of a failure (-1 for a write that wrote nothing).
InPlace write_in_place(const std::string& path, std::string_view bytes, int& error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return InPlace::Failed;
  }
  Descriptor file(fd);
  struct stat st;
  if (::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode)) return InPlace::Regular;
  error = write_all(file.get(), bytes);
  if (error == 0) error = file.close();
  return error == 0 ? InPlace::Written : InPlace::Failed;
}

// Syncs the directory that holds a renamed file, so that the rename survives a crash. A directory that
// cannot be opened (no read permission) or a file system that cannot sync one is no failure: the
// rename has already replaced the file. A failed sync is.
int sync_directory(const std::string& directory) {
  int fd = -1;
  if (injected(testing::Step::OpenDirectory) == 0) {
    do {
      fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) return 0;
  Descriptor dir(fd);
  int e = injected(testing::Step::SyncDirectory);
  if (e == 0) e = sync(dir.get());
  return e == EINVAL ? 0 : e;
}

}  // namespace

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int Descriptor::close() noexcept {
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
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

std::expected<std::string, ReadFailure> read_file(std::string_view path, std::size_t limit, Wipe wipe) {
  auto file = open_for_reading(path);
  if (!file) return std::unexpected(ReadFailure::system(file.error()));
  return read_to_end(file->get(), limit, wipe);
}

bool same_file(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  if (::stat(std::string(a).c_str(), &sa) == 0 && ::stat(std::string(b).c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  // A file still to be made is the one a write would make: through a dangling link, the file it names.
  auto made_by_write = [](std::string_view p) {
    auto file = linked_file(std::string(p));
    return file ? resolved(*file) : resolved(p);
  };
  return made_by_write(a) == made_by_write(b);
}

AtomicTarget atomic_target(std::string_view path, std::string_view fallback_name) {
  const Components c = components(path);
  std::string_view name = fallback_name;
  std::string directory;
  if (!c.parts.empty()) {
    const std::string_view last = c.parts.back();
    if (last != "." && last != ".." && unicode::is_valid_utf8(last)) name = last;
    if (c.absolute) directory = "/";
    for (std::size_t i = 0; i + 1 < c.parts.size(); ++i) {
      if (i > 0) directory.push_back('/');
      directory.append(c.parts[i]);
    }
  } else if (c.absolute) {
    directory = "/";
  }
  if (directory.empty()) directory = ".";
  std::string prefix = ".";
  prefix.append(name).append(".").append(std::to_string(::getpid())).append(".");
  return {directory, join(directory, prefix)};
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

std::expected<void, Error> write_file_atomically(std::string_view path, std::string_view bytes, FileMode mode,
                                                 std::string_view fallback_name) {
  const std::string given(path);
  auto write_failure = [&](int e) {
    if (e < 0) return Error::wrap_text("writing " + display(path), "failed to write whole buffer");
    return os_failure("writing " + display(path), e);
  };
  // A device, FIFO or socket cannot be replaced without losing what it is: renamed over, /dev/null
  // would become a regular file. Such a file (reached through links or not) is written in place.
  struct stat st;
  if (::stat(given.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    int e = 0;
    switch (write_in_place(given, bytes, e)) {
      case InPlace::Written: return {};
      case InPlace::Failed: return std::unexpected(write_failure(e));
      case InPlace::Regular: break;
    }
  }

  // A link is not replaced but the file it names, staged beside that file so that the rename stays
  // within one directory.
  auto file = linked_file(given);
  if (!file) return std::unexpected(write_failure(file.error()));
  mode_t final_mode = mode.mode;
  if (mode.keep_existing && ::stat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::faccessat(AT_FDCWD, file->c_str(), W_OK, AT_EACCESS) != 0) return std::unexpected(write_failure(errno));
    // Its permission bits: new content does not inherit set-id bits (a write in place by anyone but the
    // superuser clears them too).
    final_mode = st.st_mode & 0777;
  }

  const AtomicTarget target = atomic_target(*file, fallback_name);
  std::string staging;
  bool created = false;
  if (const int e = write_staging(target.staging_prefix, bytes, final_mode, staging, created)) {
    if (created) ::unlink(staging.c_str());
    if (e < 0) return std::unexpected(Error::wrap_text("writing " + display(staging), "failed to write whole buffer"));
    return std::unexpected(os_failure("writing " + display(staging), e));
  }
  int e = injected(testing::Step::Rename);
  if (e == 0 && ::rename(staging.c_str(), file->c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(staging.c_str());
    return std::unexpected(os_failure("renaming into " + display(path), e));
  }
  if (const int d = sync_directory(target.directory))
    return std::unexpected(os_failure("syncing " + display(target.directory), d));
  return {};
}

namespace testing {
void set_failure_hook(FailureHook hook) noexcept { g_failure_hook = hook; }
void set_staging_name_hook(StagingNameHook hook) noexcept { g_staging_name_hook = hook; }
}  // namespace testing

}  // namespace varnel::files
