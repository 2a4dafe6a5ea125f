// The writers' lock on an entry: a lock file only the writing user can open, taken, checked to stand at
// its name, and removed by the writer that created it while that writer still holds it.

#include "platform/publish_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <variant>

namespace varnel::files::output {
namespace {

using detail::failure;
using detail::held_at;
using detail::last_failure;
using detail::Result;
using detail::retrying;
using testing::Step;

// How long a writer waits for another writer of this program to publish over the same file: that takes a
// few calls on the folder, so a lock held this long is held by a writer that is stopped or stuck.
constexpr auto kPatience = std::chrono::seconds(5);
constexpr auto kLongestPause = std::chrono::milliseconds(100);

// What stands at the lock file's name, opened for the lock: the file and whether this writer created
// it; or another file that is no lock of this user's; or nothing any more, or another file by now.
struct Opened {
  Descriptor file;
  bool created;
};
struct NoLock {};
struct Changed {};
using LockFile = std::variant<Opened, NoLock, Changed>;

// A lock file this user may share: a regular file of the user's own, which nobody else may open.
bool only_ours(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

Result<LockFile> open_lock_file(int folder, const std::string& name) {
  auto created = detail::step(Step::LockFile, [&] {
    return ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  });
  if (created) return Opened{Descriptor(*created), true};
  if (created.error().errnum != EEXIST) return std::unexpected(created.error());

  // Something is there. Looked at before it is opened: a FIFO, a device, or another user's file is not
  // opened at all.
  const int path_fd = retrying([&] { return ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
  if (path_fd < 0) {
    if (errno == ENOENT) return Changed{};
    return last_failure();
  }
  const Descriptor held(path_fd);
  struct stat st;
  if (::fstat(path_fd, &st) != 0) return last_failure();
  if (!only_ours(st)) return NoLock{};
  auto fd = detail::step(Step::LockFile, [&] {
    return ::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  if (!fd) {
    // Gone, or a link by now: looked at again.
    if (fd.error().errnum == ENOENT || fd.error().errnum == ELOOP) return Changed{};
    return std::unexpected(fd.error());
  }
  Descriptor file(*fd);
  if (file_id(*fd) != FileId::of(st)) return Changed{};
  return Opened{std::move(file), false};
}

}  // namespace

Result<PublishLock> PublishLock::take(int folder, std::string_view entry_name) {
  const std::string name = testing::lock_name(entry_name, ::geteuid(), detail::longest_name(folder));
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  auto pause = std::chrono::milliseconds(1);
  const auto wait = [&] {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(2 * pause, std::chrono::duration_cast<std::chrono::milliseconds>(kLongestPause));
    return true;
  };
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  while (true) {
    auto opened = open_lock_file(folder, name);
    if (!opened) return std::unexpected(opened.error());
    if (std::holds_alternative<NoLock>(*opened)) return PublishLock(folder, name, Descriptor(-1), std::nullopt);
    if (std::holds_alternative<Changed>(*opened)) {
      if (!wait()) return failure(EAGAIN);
      continue;
    }
    auto& [file, created] = std::get<Opened>(*opened);
    const std::optional<FileId> id = file_id(file.get());
    if (!id) return last_failure();
    // Held by another writer: EAGAIN, or EACCES, which some file systems answer instead.
    while (true) {
      auto locked = detail::step(Step::Lock, [&] { return ::fcntl(file.get(), F_OFD_SETLK, &whole); });
      if (locked) break;
      const int e = locked.error().errnum;
      if (e != EAGAIN && e != EACCES) {
        // Nobody holds a lock the file system refuses: the lock file this writer created goes with it.
        if (created && held_at(folder, name) == id) (void)::unlinkat(folder, name.c_str(), 0);
        return std::unexpected(locked.error());
      }
      if (!wait()) return failure(EAGAIN);
    }
    // The writer that held it may have removed it before it let go: then it is no longer the lock the
    // others take, and it is taken anew.
    if (held_at(folder, name) == id) return PublishLock(folder, name, std::move(file), created ? id : std::nullopt);
  }
}

PublishLock::~PublishLock() {
  // Removed while held, so that no writer takes it once it is gone from its name; a removal that fails
  // leaves it for the next writer, which takes it as its own.
  if (created_ && held_at(folder_, name_) == created_) (void)::unlinkat(folder_, name_.c_str(), 0);
}

}  // namespace varnel::files::output

namespace varnel::files::testing {

std::string lock_name(std::string_view base, uid_t uid, std::size_t name_max) {
  const std::string user = std::to_string(uid);
  const std::size_t fixed = user.size() + std::string_view("...lock").size();
  std::string name = ".";
  name.append(detail::fitted(base, name_max > fixed ? name_max - fixed : 0)).append(".").append(user).append(".lock");
  return name;
}

}  // namespace varnel::files::testing
