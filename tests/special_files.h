#pragma once
// Files for the tests of writing outputs: a FIFO read to its end on a thread, device nodes that discard
// what is written (/dev/null) or refuse it for want of space (/dev/full), access ACLs, and another
// process that holds locks on files it may read.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace varnel::test_support {

// Makes a FIFO at `path` and reads it on a thread until finish(), so that an open for writing (by this
// process or a program it runs) finds a reader. The thread holds a writing end open until finish(), so
// its read ends only then, whether or not anything was written: finish() never waits for a write.
class FifoReader {
 public:
  explicit FifoReader(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0644) != 0) return;
    read_fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (read_fd_ < 0) return;
    write_fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ::fcntl(read_fd_, F_SETFL, ::fcntl(read_fd_, F_GETFL) & ~O_NONBLOCK);
    if (write_fd_ >= 0) thread_ = std::thread([this] { drain(); });
  }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  ~FifoReader() {
    finish();
    if (read_fd_ >= 0) ::close(read_fd_);
  }

  bool made() const noexcept { return thread_.joinable() || finished_; }
  const std::string& path() const noexcept { return path_; }

  // Every byte that arrived, once the writers are done: call it after the write.
  const std::string& finish() {
    if (thread_.joinable()) {
      ::close(write_fd_);
      thread_.join();
      finished_ = true;
    }
    return received_;
  }

 private:
  void drain() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(read_fd_, buffer, sizeof buffer)) != 0;) {
      if (n > 0) received_.append(buffer, static_cast<std::size_t>(n));
      if (n < 0 && errno != EINTR) break;
    }
  }

  std::string path_;
  int read_fd_ = -1;
  int write_fd_ = -1;
  bool finished_ = false;
  std::string received_;
  std::thread thread_;
};

// Another process that holds, until it goes, the locks a reader of `files` and `folders` may take: on each
// file a process's read lock on its first byte, an open file description's read lock on the rest (the two
// would conflict if they overlapped, even in one process) and a shared flock; on each folder an exclusive
// flock. As the superuser it runs as user 65534, who may only read them.
class LockingReader {
 public:
  LockingReader(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
    int ready[2], release[2];
    if (::pipe(ready) != 0) return;
    if (::pipe(release) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
      char taken = 0;
      for (const std::string& file : files) {
        struct flock lock {};
        lock.l_whence = SEEK_SET;
        lock.l_type = F_RDLCK;
        lock.l_len = 1;
        taken += ::fcntl(::open(file.c_str(), O_RDONLY), F_SETLK, &lock) == 0;
        lock.l_start = 1;
        lock.l_len = 0;
        taken += ::fcntl(::open(file.c_str(), O_RDONLY), F_OFD_SETLK, &lock) == 0;
        taken += ::flock(::open(file.c_str(), O_RDONLY), LOCK_SH) == 0;
      }
      for (const std::string& folder : folders)
        taken += ::flock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY), LOCK_EX) == 0;
      (void)!::write(ready[1], &taken, 1);
      char b;
      (void)!::read(release[0], &b, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char taken = 0;
    if (pid_ > 0 && ::read(ready[0], &taken, 1) == 1) taken_ = taken;
    ::close(ready[0]);
  }
  LockingReader(const LockingReader&) = delete;
  LockingReader& operator=(const LockingReader&) = delete;
  ~LockingReader() { (void)release(); }

  // How many locks it holds: every one it took, 3 for each file and 1 for each folder.
  int taken() const noexcept { return taken_; }

  // Lets the locks go; whether the process ended well.
  bool release() {
    if (pid_ <= 0) return false;
    ::close(release_);
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    pid_ = -1;
    return ended;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  int taken_ = 0;
};

// A path in `dir` to a character device with the same device number as `device` (/dev/null, /dev/full),
// so that a write that renames a file over it replaces that path, never the machine's device. Run as
// root, a new node made there; run as another user, who cannot make one, a link to `device`. Empty when
// neither can be made (the caller skips its test).
inline std::string device_like(const std::filesystem::path& dir, const std::string& device) {
  struct stat st;
  if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return {};
  const std::string own = (dir / std::filesystem::path(device).filename()).string();
  if (::geteuid() != 0) return ::symlink(device.c_str(), own.c_str()) == 0 ? own : std::string();
  return ::mknod(own.c_str(), S_IFCHR | 0666, st.st_rdev) == 0 ? own : std::string();
}

// Whether `path` still leads to a character device with the device number of `device`.
inline bool is_device_like(const std::string& path, const std::string& device) {
  struct stat a, b;
  return ::stat(path.c_str(), &a) == 0 && ::stat(device.c_str(), &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

// An access ACL as its extended attribute (system.posix_acl_access) holds it: version 2, then a tag,
// permission bits and id for each entry.
struct AclEntry {
  std::uint16_t tag;  // kUserObj, kUser, ...
  std::uint16_t permissions;
  std::uint32_t id;
};
inline constexpr std::uint16_t kAclUserObj = 0x01, kAclUser = 0x02, kAclGroupObj = 0x04, kAclMask = 0x10,
                               kAclOther = 0x20;
inline constexpr std::uint32_t kAclNoId = 0xffffffff;
inline std::string access_acl(std::initializer_list<AclEntry> entries) {
  std::string acl;
  auto little_endian = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  little_endian(2, 4);
  for (const AclEntry& e : entries) {
    little_endian(e.tag, 2);
    little_endian(e.permissions, 2);
    little_endian(e.id, 4);
  }
  return acl;
}
// The ACL a replaced file keeps: the owner and user 65534 may read and write, the owning group nothing.
inline std::string acl_for_user_65534() {
  return access_acl({{kAclUserObj, 6, kAclNoId},
                     {kAclUser, 6, 65534},
                     {kAclGroupObj, 0, kAclNoId},
                     {kAclMask, 6, kAclNoId},
                     {kAclOther, 0, kAclNoId}});
}

// The value of the extended attribute `name` of `path`, or "<none>".
inline std::string attribute_of(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? "<none>" : value.substr(0, static_cast<std::size_t>(n));
}

// The inode of the file `path` leads to: whether a write replaced a file or wrote into it.
inline std::optional<ino_t> inode_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_ino;
}

}  // namespace varnel::test_support
