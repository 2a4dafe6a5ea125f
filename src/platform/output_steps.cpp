// The writer's test hooks, and the system calls its parts share.

#include "platform/output_steps.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <climits>

#include <openssl/rand.h>

#include "platform/unicode.h"

namespace varnel::files {
namespace {

testing::StepHook g_step_hook = nullptr;
testing::StagingNameHook g_staging_name_hook = nullptr;

}  // namespace

namespace detail {

std::string Failure::cause() const {
  // An errnum of 0 means no system call failed, so `what` stands alone rather than gaining the
  // system's text for error 0.
  if (errnum == 0) return what;
  return what.empty() ? os_error_text(errnum) : what + ": " + os_error_text(errnum);
}

int injected(testing::Step step) { return g_step_hook != nullptr ? g_step_hook(step) : 0; }

std::optional<FileId> held_at(int folder, const std::string& name) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileId::of(st);
}

Result<Descriptor> opened(int fd) {
  // The cause is read from errno, so no other call may run between the one that gave `fd` and
  // this.
  if (fd < 0) return last_failure();
  return Descriptor(fd);
}

Result<std::string> staging_random_part() {
  if (g_staging_name_hook != nullptr) return g_staging_name_hook();
  unsigned char random[8];
  const ssize_t got = retrying([&] { return ::getrandom(random, sizeof random, 0); });
  if (got != static_cast<ssize_t>(sizeof random)) {
    // Taken before RAND_bytes, which may change errno. A short read sets no errno, so EIO stands
    // for it.
    const int error = got < 0 ? errno : EIO;
    if (RAND_bytes(random, sizeof random) != 1) return failure(error);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const unsigned char b : random) {
    // High half first: the byte 0x3f becomes "3f", so 8 bytes give 16 digits.
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0f]);
  }
  return out;
}

Result<> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // Asked before each write, retries included, so a hook can also fail a write partway through
    // the bytes.
    if (const int e = injected(testing::Step::Write)) return failure(e);
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Waits without a time limit. An error or hangup on the descriptor ends the wait too, and
        // the next write then reports it.
        pollfd ready{fd, POLLOUT, 0};
        if (retrying([&] { return ::poll(&ready, 1, -1); }) >= 0) continue;
      }
      return last_failure();
    }
    // Without this, a write that takes nothing would repeat forever.
    if (n == 0) return failure(0, "failed to write whole buffer");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::size_t longest_name(int folder) {
  struct statfs fs;
  return ::fstatfs(folder, &fs) == 0 && fs.f_namelen > 0 ? static_cast<std::size_t>(fs.f_namelen) : NAME_MAX;
}

std::string_view fitted(std::string_view name, std::size_t room) {
  if (name.size() <= room) return name;
  // `name[keep]` is the first byte cut off; while it is a UTF-8 continuation byte, the cut splits
  // a character and moves back. With room 2, the bytes 61 c3 a9 are cut before c3, leaving one
  // byte.
  std::size_t keep = room;
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;
  return name.substr(0, keep);
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gets the slash too, so "a" in "" becomes "/a".
  if (!out.ends_with('/')) out.push_back('/');
  return out.append(name);
}

std::string display(std::string_view path) { return unicode::lossy(path); }

Error failed(std::string context, const Failure& f) { return Error::wrap_text(std::move(context), f.cause()); }

}  // namespace detail

namespace testing {
// Null turns the hook off again.
void set_step_hook(StepHook hook) noexcept { g_step_hook = hook; }
void set_staging_name_hook(StagingNameHook hook) noexcept { g_staging_name_hook = hook; }
}  // namespace testing

}  // namespace varnel::files
