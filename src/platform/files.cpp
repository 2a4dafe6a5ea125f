#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "platform/unicode.h"

namespace varnel::files {
namespace {

testing::FailureHook g_failure_hook = nullptr;

// The errno a step fails with under the test hook, or 0.
int injected(testing::Step step) { return g_failure_hook != nullptr ? g_failure_hook(step) : 0; }

std::string display(std::string_view path) { return unicode::lossy(path); }

Error os_failure(std::string context, int errnum) { return Error::wrap_text(std::move(context), os_error_text(errnum)); }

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

int sync_directory(const std::string& directory) {
  if (const int e = injected(testing::Step::SyncDirectory)) return e;
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  Descriptor dir(fd);
  return sync(dir.get());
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

std::expected<void, int> read_to_end(int fd, std::string& out, std::size_t limit) {
  char buf[65536];
  std::size_t used = 0;
  int error = 0;
  while (out.size() <= limit) {
    const std::size_t want = std::min(sizeof buf, limit - out.size() + 1);
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    used = std::max(used, static_cast<std::size_t>(n));
    out.append(buf, static_cast<std::size_t>(n));
  }
  OPENSSL_cleanse(buf, used);
  if (error != 0) return std::unexpected(error);
  return {};
}

std::expected<std::string, int> read_file(std::string_view path) {
  auto file = open_for_reading(path);
  if (!file) return std::unexpected(file.error());
  std::string out;
  struct stat st;
  if (::fstat(file->get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 30))
    out.reserve(static_cast<std::size_t>(st.st_size) + 1);
  else
    out.reserve(4096);  // a seed coming through a pipe still fits without regrowth
  if (auto r = read_to_end(file->get(), out, std::numeric_limits<std::size_t>::max() - 1); !r) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::unexpected(r.error());
  }
  return out;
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
    if (e < 0) return std::unexpected(Error::wrap_text("writing " + display(target.temporary), "failed to write whole buffer"));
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
