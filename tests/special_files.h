#pragma once
// FIFOs and character devices for the tests of writing to a path that is not a regular file: a FIFO
// read to its end on a thread, and device nodes that discard what is written (/dev/null) or refuse it
// for want of space (/dev/full).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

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

// The inode of the file `path` leads to: whether a write replaced a file or wrote into it.
inline std::optional<ino_t> inode_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_ino;
}

}  // namespace varnel::test_support
