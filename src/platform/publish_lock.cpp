// The lock on the file a write that may replace only what it saw replaces: flock(2) on a descriptor of
// that file, opened for writing only where the file system asks for it.

#include "platform/publish_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace varnel::files::output {
namespace {

using detail::failure;
using detail::Result;
using testing::Step;

// How long a writer waits for another one to publish over the same file: that takes a few calls on the
// folder, so a lock held this long is held by a writer that is stopped or stuck, or by a reader of the
// file.
constexpr auto kPatience = std::chrono::seconds(5);
constexpr auto kLongestPause = std::chrono::milliseconds(100);

// The file `replaced` opened anew for writing, through /proc: that very file, whatever its name holds by
// now, and only where this process may write it.
Result<Descriptor> reopen_for_writing(const Pinned& replaced) {
  const std::string self = "/proc/self/fd/" + std::to_string(replaced.fd.get());
  auto fd = detail::step(Step::OpenForLock,
                         [&] { return ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (!fd) return std::unexpected(fd.error());
  return Descriptor(*fd);
}

}  // namespace

Result<PublishLock> PublishLock::take(const Pinned& replaced) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  auto pause = std::chrono::milliseconds(1);
  Descriptor for_writing(-1);
  int fd = replaced.fd.get();
  while (true) {
    auto locked = detail::step(Step::Lock, [&] { return ::flock(fd, LOCK_EX | LOCK_NB); });
    if (locked) return PublishLock(fd, std::move(for_writing));
    const int e = locked.error().errnum;
    if (e == EBADF && !for_writing.is_open()) {
      auto opened = reopen_for_writing(replaced);
      if (!opened) return std::unexpected(opened.error());
      for_writing = std::move(*opened);
      fd = for_writing.get();
      continue;
    }
    // Held by another: EWOULDBLOCK, or EACCES, which some file systems answer instead.
    if (e != EWOULDBLOCK && e != EACCES) return std::unexpected(locked.error());
    if (std::chrono::steady_clock::now() >= deadline) return failure(EAGAIN);
    std::this_thread::sleep_for(pause);
    pause = std::min(2 * pause, std::chrono::duration_cast<std::chrono::milliseconds>(kLongestPause));
  }
}

PublishLock::~PublishLock() {
  if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

}  // namespace varnel::files::output
