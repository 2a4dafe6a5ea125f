#pragma once
// Files that are not regular files, for tests of what writes into them: a FIFO drained by a reader of
// its own, and character devices that behave as /dev/null and /dev/full.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

namespace varnel::test_support {

// Makes a FIFO at `path` and reads it on a thread of its own until finish(), so that a writer (this
// process or a program it runs) finds a reader. The reader holds a writing end of its own until
// finish(): it sees the end of the input only after that, whether or not a writer came, so a test
// never waits on a writer that does not come.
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

// A character device that behaves as `system_device` (/dev/null, /dev/full). The superuser gets a node
// of the same device made in `dir`: a writer that wrongly renamed over it would otherwise take the
// system's own device. Anyone else gets the system's device, which they cannot rename over. Empty when
// the superuser cannot make a node (the test should skip).
inline std::string device_like(const std::filesystem::path& dir, const std::string& system_device) {
  struct stat st;
  if (::stat(system_device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return {};
  if (::geteuid() != 0) return system_device;
  const std::string own = (dir / std::filesystem::path(system_device).filename()).string();
  return ::mknod(own.c_str(), S_IFCHR | 0666, st.st_rdev) == 0 ? own : std::string();
}

// Whether `path` is still the character device `system_device` is.
inline bool is_device_like(const std::string& path, const std::string& system_device) {
  struct stat a, b;
  return ::lstat(path.c_str(), &a) == 0 && ::stat(system_device.c_str(), &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

}  // namespace varnel::test_support
