#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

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

// Steps from the creation of the temporary file to its closing; the errno of the first failure (-1 for
// a write that wrote nothing), or 0.
int write_temporary(const std::string& temporary, std::string_view bytes, mode_t mode, bool& created) {
  if (const int e = injected(testing::Step::Create)) return e;
  auto create = [&] {
    int fd;
    do {
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
  };
  int fd = create();
  // A leftover of a crashed run that had our process id: remove the name (never following a link) and
  // create afresh, still exclusively, so a file someone slips in meanwhile is refused, not written.
  if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0) fd = create();
  if (fd < 0) return errno;
  created = true;
  Descriptor file(fd);
  if (const int e = injected(testing::Step::SetMode)) return e;
  if (::fchmod(file.get(), mode) != 0) return errno;
  if (const int e = write_all(file.get(), bytes)) return e;
  if (const int e = injected(testing::Step::Sync)) return e;
  if (const int e = sync(file.get())) return e;
  return file.close();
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

namespace {

std::expected<Descriptor, int> open_read_only(std::string_view path, int extra_flags) {
  const std::string p(path);
  int fd;
  do {
    fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(errno);
  return Descriptor(fd);
}

}  // namespace

std::expected<Descriptor, int> open_for_reading(std::string_view path) { return open_read_only(path, 0); }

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

std::expected<std::string, ReadFailure> read_regular_file(std::string_view path, std::size_t limit) {
  auto file = open_read_only(path, O_NONBLOCK);
  if (!file) return std::unexpected(ReadFailure::system(file.error()));
  struct stat st;
  if (::fstat(file->get(), &st) != 0) return std::unexpected(ReadFailure::system(errno));
  if (!S_ISREG(st.st_mode)) return std::unexpected(ReadFailure::system(EINVAL));
  // O_NONBLOCK does not change reads of a regular file.
  return read_to_end(file->get(), limit);
}

bool same_file(std::string_view a, std::string_view b) {
  struct stat sa, sb;
  if (::stat(std::string(a).c_str(), &sa) == 0 && ::stat(std::string(b).c_str(), &sb) == 0)
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return resolved(a) == resolved(b);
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
  std::string temporary_name = ".";
  temporary_name.append(name).append(".").append(std::to_string(::getpid())).append(".tmp");
  return {directory, join(directory, temporary_name)};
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

std::expected<void, Error> write_file_atomically(std::string_view path, std::string_view bytes, mode_t mode,
                                                 std::string_view fallback_name) {
  const AtomicTarget target = atomic_target(path, fallback_name);
  const std::string out(path);
  bool created = false;
  if (const int e = write_temporary(target.temporary, bytes, mode, created)) {
    // A file we did not create (one that was there already) is not ours to remove.
    if (created) ::unlink(target.temporary.c_str());
    if (e < 0)
      return std::unexpected(Error::wrap_text("writing " + display(target.temporary), "failed to write whole buffer"));
    return std::unexpected(os_failure("writing " + display(target.temporary), e));
  }
  int e = injected(testing::Step::Rename);
  if (e == 0 && ::rename(target.temporary.c_str(), out.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(target.temporary.c_str());
    return std::unexpected(os_failure("renaming into " + display(path), e));
  }
  if (const int d = sync_directory(target.directory))
    return std::unexpected(os_failure("syncing " + display(target.directory), d));
  return {};
}

namespace testing {
void set_failure_hook(FailureHook hook) noexcept { g_failure_hook = hook; }
}  // namespace testing

}  // namespace varnel::files
