#pragma once
// Runs the built varnel-verify as a caller does: arguments, an optional working directory and bytes on
// standard input; collects standard output, standard error and the exit status.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::cli::testing {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // the exit status, or -1 when the program did not exit normally
};

// The program under test (the build's varnel-verify).
const std::string& program_path();
// The seccomp wrapper of tests/tools/restricted_exec.cpp.
const std::string& restricted_exec_path();

// What the programs run next may not do, as a file system may lack it (NFS, CIFS, vfat, many FUSE file
// systems lack both): unnamed files (O_TMPFILE) refused where `no_unnamed_files`, and a rename with flags
// (RENAME_EXCHANGE, RENAME_NOREPLACE) where `no_rename_flags`. A seccomp filter enforces it
// (tests/tools/restricted_exec.cpp).
struct Restrictions {
  bool no_unnamed_files = false;
  bool no_rename_flags = false;
};

// The runs made while it lives are restricted as it says.
class RestrictedRuns {
 public:
  explicit RestrictedRuns(Restrictions restrictions);
  RestrictedRuns(const RestrictedRuns&) = delete;
  RestrictedRuns& operator=(const RestrictedRuns&) = delete;
  ~RestrictedRuns();
};

// The seed file of the charter-release key pair the build folder made for itself; empty when the build
// was given the release key.
std::string charter_release_seed_file();

RunResult run_program(const std::vector<std::string>& args, std::string_view stdin_bytes = {},
                      const std::filesystem::path& cwd = {});

// As run_program, with this process's environment changed: an entry "NAME=value" sets NAME, a bare
// "NAME" takes it out.
RunResult run_program_with_env(const std::vector<std::string>& args, const std::vector<std::string>& env_changes,
                               std::string_view stdin_bytes = {}, const std::filesystem::path& cwd = {});

// Runs `script` with /bin/sh, in which the shell function `vv` runs the program under test: for what
// only a shell sets up (redirections to /dev/full or a closed stream, pipes from other programs,
// resource limits). Standard input is empty.
RunResult run_shell(const std::string& script, const std::filesystem::path& cwd = {});

// The shell words that run the program under test as `user` (and that user's group), from copies of its
// executables in `dir`, which that user must be able to reach: the build's own folder may lie where only
// the superuser enters. Only the superuser can run them.
std::string program_command_as(uid_t user, const std::filesystem::path& dir);

// The whole content of a file; empty when it cannot be read.
std::string slurp(const std::string& path);

// A fresh directory for one test's files, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const noexcept { return path_; }
  // Writes `bytes` to `name` inside the directory and returns the full path as text.
  std::string write(std::string_view name, std::string_view bytes) const;
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace varnel::cli::testing
