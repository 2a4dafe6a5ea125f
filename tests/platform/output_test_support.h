#pragma once
// What the writer's tests share: a folder of the test's own, the step hook behind the choice of staging
// file and of the file system's renames, and a record of the files the process synced.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/output_file.h"
#include "special_files.h"

namespace varnel::files::output_tests {

namespace fs = std::filesystem;
using testing::Step;
inline constexpr FileMode kExactly0644 = FileMode::exactly(0644);

inline std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Opens `path` as an output and writes `bytes` to it: what a command does with one output.
inline std::expected<void, WriteError> write_to(const std::string& path, std::string_view bytes, FileMode mode,
                                                std::span<const FileId> never_over = {},
                                                Replaces replaces = Replaces::WhatIsThere) {
  auto file = OutputFile::open(path, "x");
  if (!file) return std::unexpected(file.error());
  return file->write(bytes, mode, never_over, replaces);
}

inline std::optional<FileId> id_of(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId::of(st);
}

inline mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

inline std::size_t entries_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// What the file system a staged write runs on offers: unnamed files, and the renames that exchange two
// names or refuse to replace one. A network file system (NFS, CIFS) offers neither.
enum class Staging {
  Unnamed,         // O_TMPFILE, exchanges
  Named,           // no O_TMPFILE; exchanges
  NamedNoExchange  // no O_TMPFILE, no exchange, no rename that refuses to replace
};
inline std::string staging_case_name(const ::testing::TestParamInfo<Staging>& s) {
  return s.param == Staging::Unnamed ? "Unnamed" : s.param == Staging::Named ? "Named" : "NamedNoExchange";
}

// The hook the writer calls: the test's own, then the file system's refusals.
inline std::function<int(Step)> g_on_step;
inline Staging g_staging = Staging::Unnamed;
inline int dispatch_step(Step s) {
  if (s == Step::Unnamed && g_staging != Staging::Unnamed) return EOPNOTSUPP;
  if (const int e = g_on_step ? g_on_step(s) : 0) return e;
  const bool renames_refused = g_staging == Staging::NamedNoExchange;
  return renames_refused && (s == Step::Exchange || s == Step::Link) ? EINVAL : 0;
}

class AtomicWrite : public ::testing::Test {
 protected:
  AtomicWrite() {
    // One folder of the test's own: a parameterised test's name ("Name/Unnamed") holds a slash.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::ranges::replace(name, '/', '-');
    dir = fs::temp_directory_path() / ("varnel-output-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    testing::set_step_hook(dispatch_step);
  }
  ~AtomicWrite() override {
    g_on_step = nullptr;
    g_staging = Staging::Unnamed;
    testing::set_step_hook(nullptr);
    testing::set_staging_name_hook(nullptr);
    testing::set_sticky_protection(std::nullopt);
    fs::remove_all(dir);
  }
  std::string file(std::string_view name) const { return (dir / name).string(); }
  std::string put(std::string_view name, std::string_view bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
  }
  // The staging name of `name` in the test's folder with the random part `random`, as messages show it.
  std::string staging_of(std::string_view name, std::string_view random) const {
    return (dir / testing::staging_name(name, random, 255)).string();
  }
  // A new folder `name` whose default ACL gives user 65534 rwx, as its new files inherit it; false where
  // the file system has no ACLs.
  bool folder_with_default_acl(std::string_view name) const {
    using namespace varnel::test_support;
    fs::create_directory(file(name));
    const std::string inherited = access_acl({{kAclUserObj, 7, kAclNoId},
                                              {kAclUser, 7, 65534},
                                              {kAclGroupObj, 5, kAclNoId},
                                              {kAclMask, 7, kAclNoId},
                                              {kAclOther, 5, kAclNoId}});
    return ::setxattr(file(name).c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) == 0;
  }
  // Staging names drawn from now on are all `random`'s.
  static void fix_staging_names() {
    testing::set_staging_name_hook([] { return std::string("0123456789abcdef"); });
  }
  static void on_step(std::function<int(Step)> hook) { g_on_step = std::move(hook); }

  fs::path dir;
};

// The cases that hold for every kind of staging file.
class StagedWrite : public AtomicWrite, public ::testing::WithParamInterface<Staging> {
 protected:
  StagedWrite() { g_staging = GetParam(); }
  bool unnamed() const { return GetParam() == Staging::Unnamed; }
  bool exchanges() const { return GetParam() != Staging::NamedNoExchange; }
};

// Another process that holds a copy of this process's descriptor `fd` until it goes: /proc/PID/fd/N
// names the file there too.
class ProcessHolding {
 public:
  explicit ProcessHolding(int fd) : fd_(fd) {
    int hold[2];
    if (::pipe(hold) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      char b;
      ::close(hold[1]);
      (void)::read(hold[0], &b, 1);
      ::_exit(0);
    }
    ::close(hold[0]);
    release_ = hold[1];
  }
  ProcessHolding(const ProcessHolding&) = delete;
  ProcessHolding& operator=(const ProcessHolding&) = delete;
  ~ProcessHolding() {
    ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::string name() const { return "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd_); }

 private:
  int fd_;
  pid_t pid_ = -1;
  int release_ = -1;
};

// The files fsync(2) was called on since the last call of this function, in order: the process's fsync
// is this test program's own (output_publish_test.cpp), which records each file before it syncs it.
std::vector<FileId> files_synced();

}  // namespace varnel::files::output_tests
