// Inputs read whole within a limit, descriptors and file identities, and the folders of a path.

#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/unicode.h"

namespace varnel::files {
namespace {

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

}  // namespace

void Descriptor::reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int Descriptor::close() noexcept {
  const int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0 ? 0 : errno;
}

FileId FileId::of(const struct stat& st) noexcept { return {st.st_dev, st.st_ino}; }

namespace {
std::optional<std::vector<int>> g_given;  // sorted
}  // namespace

void note_given_descriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return;
  std::vector<int> given;
  const int own = ::dirfd(folder);
  while (const dirent* e = ::readdir(folder)) {
    int fd = -1;
    const std::string_view name = e->d_name;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), fd);
    if (error == std::errc() && end == name.data() + name.size() && fd != own) given.push_back(fd);
  }
  ::closedir(folder);
  std::ranges::sort(given);
  g_given = std::move(given);
}

bool is_given_descriptor(int fd) { return !g_given || std::ranges::binary_search(*g_given, fd); }

void testing::forget_given_descriptors() { g_given.reset(); }

std::optional<FileId> file_id(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileId::of(st);
}

std::optional<FileId> file_named(std::string_view path) {
  struct stat st;
  if (::stat(std::string(path).c_str(), &st) != 0) return std::nullopt;
  return FileId::of(st);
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
    return std::unexpected(Error::wrap_text("creating " + unicode::lossy(directory), os_error_text(err)));
  }
  return {};
}

}  // namespace varnel::files
