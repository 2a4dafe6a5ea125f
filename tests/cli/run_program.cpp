/*
 * Starts the program under test as a child process, feeds its standard input and gathers its two
 * output streams and exit status. The run functions build an argument list from program_command
 * and hand it to run_argv, which does the spawning, the polling and the waiting. Whether the
 * seccomp wrapper stands in front of the program depends on g_restrictions, process-wide state
 * without a lock that a RestrictedRuns object sets and clears, so that object must exist before
 * the command is built. The rest supplies paths, shell text and temporary files for the tests.
 */
#include "cli/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "varnel/charter_release_test_seed.h"

extern char** environ;

namespace varnel::cli::testing {
namespace {

// Reads errno, so it must directly follow the system call it judges. The exception ends the
// running test with the number in its message.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::to_string(errno));
}

// Owns both ends of a pipe; -1 marks an end as closed. That makes closing repeatable and lets the
// destructor close whatever is left when run_argv throws midway. A copy would close the same
// descriptors twice, hence no copying.
struct Pipe {
  int read_end = -1, write_end = -1;
  Pipe() {
    int fds[2];
    // Close-on-exec keeps the child from inheriting these descriptors. Otherwise it would hold the
    // write end of its own standard input and never see end of input.
    check(::pipe2(fds, O_CLOEXEC) == 0, "pipe2");
    read_end = fds[0];
    write_end = fds[1];
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
};

}  // namespace

// The build's own, unless the environment names copies: the unprivileged pass of scripts/test runs the
// tests from a folder another user can reach.
const std::string& program_path() {
  // The variable is read once, at the first call; changing it later in the process has no effect.
  static const std::string path = [] {
    const char* copy = std::getenv("VARNEL_TEST_PROGRAM");
    return std::string(copy != nullptr ? copy : VARNEL_PROGRAM);
  }();
  return path;
}

const std::string& restricted_exec_path() {
  static const std::string path = [] {
    const char* copy = std::getenv("VARNEL_TEST_RESTRICTED_EXEC");
    return std::string(copy != nullptr ? copy : VARNEL_RESTRICTED_EXEC);
  }();
  return path;
}

namespace {

std::optional<Restrictions> g_restrictions;

// The words that start the program under test: the program, behind its seccomp filter when runs are
// restricted.
std::vector<std::string> program_command() {
  // Without restrictions the command is the bare program. With no_rename_flags alone it is the
  // wrapper, --no-rename-flags, "--" and the program, where "--" separates the wrapper's options
  // from the command it runs.
  if (!g_restrictions) return {program_path()};
  std::vector<std::string> command = {restricted_exec_path()};
  if (g_restrictions->no_unnamed_files) command.push_back("--no-unnamed-files");
  if (g_restrictions->no_rename_flags) command.push_back("--no-rename-flags");
  command.insert(command.end(), {"--", program_path()});
  return command;
}

}  // namespace

// There is one slot, not a stack: a second object overwrites the first one's restrictions, and
// whichever ends first clears them. Lifetimes must therefore not overlap.
RestrictedRuns::RestrictedRuns(Restrictions restrictions) { g_restrictions = restrictions; }
RestrictedRuns::~RestrictedRuns() { g_restrictions.reset(); }

std::string charter_release_seed_file() {
  const char* copy = std::getenv("VARNEL_TEST_CHARTER_RELEASE_SEED");
  return copy != nullptr ? copy : VARNEL_CHARTER_RELEASE_SEED_FILE;
}

namespace {

// Runs `argv` (argv[0] the executable's path) as run_program describes. SIGPIPE stays ignored, as
// this process ignores it, unless `default_sigpipe`.
RunResult run_argv(std::vector<std::string> argv_storage, std::string_view stdin_bytes,
                   const std::filesystem::path& cwd, bool default_sigpipe = false, char* const* envp = environ) {
  // A program that stops reading early must not kill the test with SIGPIPE.
  static const bool sigpipe_ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)sigpipe_ignored;

  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates on descriptors 0 to 2 don't carry the close-on-exec flag, so they survive the
  // exec while the originals vanish.
  posix_spawn_file_actions_adddup2(&actions, in.read_end, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write_end, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write_end, STDERR_FILENO);
  // The directory changes in the child alone, before the exec. A relative program path would thus
  // be looked up from cwd.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  // These pointers lead into argv_storage, which must stay unchanged until the spawn. The null
  // pointer ends the list.
  std::vector<char*> argv;
  for (std::string& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // An ignored signal stays ignored across exec, so the child gets the default action back only if
  // it is asked for here.
  if (default_sigpipe) {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &pipe_signal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, which is why check is not used
  // on the result.
  const int spawned = ::posix_spawn(&pid, argv_storage[0].c_str(), &actions, &attributes, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw std::runtime_error("posix_spawn: " + std::to_string(spawned));
  // The parent must drop its copies of the child's ends. While it held a write end of out or err,
  // reading would never reach end of file and the loop below would not finish.
  in.close_read();
  out.close_write();
  err.close_write();
  // A blocking write to a full pipe could deadlock: the parent waiting for the child to read, the
  // child waiting for the parent to drain its output.
  check(::fcntl(in.write_end, F_SETFL, O_NONBLOCK) == 0, "fcntl");

  RunResult result;
  std::size_t written = 0;
  if (stdin_bytes.empty()) in.close_write();
  std::array<char, 65536> buf;
  // Runs until both outputs reach end of file, whether or not all input was taken. A process the
  // child leaves behind with an output still open keeps the loop going.
  while (out.read_end >= 0 || err.read_end >= 0) {
    // poll skips entries with a negative descriptor, so a closed pipe's -1 drops out by itself.
    std::array<pollfd, 3> fds{{{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}, {in.write_end, POLLOUT, 0}}};
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      check(errno == EINTR, "poll");
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a hang-up without data must reach the read, which then
      // returns 0 and closes the pipe.
      if (fds[static_cast<std::size_t>(i)].revents == 0) continue;
      Pipe& p = i == 0 ? out : err;
      const ssize_t n = ::read(p.read_end, buf.data(), buf.size());
      if (n <= 0) {
        p.close_read();
        continue;
      }
      (i == 0 ? result.out : result.err).append(buf.data(), static_cast<std::size_t>(n));
    }
    if (in.write_end >= 0 && fds[2].revents != 0) {
      // A write may take part of the bytes. With 100000 bytes and a pipe that accepts 65536,
      // written becomes 65536 and a later round sends the other 34464.
      const ssize_t n = ::write(in.write_end, stdin_bytes.data() + written, stdin_bytes.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) written = stdin_bytes.size();  // the program closed its input
      if (written == stdin_bytes.size()) in.close_write();
    }
  }
  // A program may close its outputs while still reading input. It needs to see end of input here,
  // or waitpid could wait forever.
  in.close_write();
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) check(errno == EINTR, "waitpid");
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return result;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& args, std::string_view stdin_bytes,
                      const std::filesystem::path& cwd) {
  std::vector<std::string> argv = program_command();
  argv.insert(argv.end(), args.begin(), args.end());
  return run_argv(std::move(argv), stdin_bytes, cwd);
}

RunResult run_program_with_env(const std::vector<std::string>& args, const std::vector<std::string>& env_changes,
                               std::string_view stdin_bytes, const std::filesystem::path& cwd) {
  // For an entry without '=' find gives npos and substr keeps the whole text, so "NAME" and
  // "NAME=value" yield the same name.
  auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Inherited entries named in a change are dropped first, then changes with a value are added.
    // With A=0, B=2, C=3 and the changes "A=1" and "B", the child gets C=3 and A=1.
    if (std::ranges::none_of(env_changes, [&](const std::string& c) { return name_of(c) == name_of(entry); }))
      entries.emplace_back(entry);
  }
  for (const std::string& change : env_changes)
    if (change.find('=') != std::string::npos) entries.push_back(change);
  // The pointers are taken once entries is complete, since growing it could move the strings.
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  std::vector<std::string> argv = program_command();
  argv.insert(argv.end(), args.begin(), args.end());
  return run_argv(std::move(argv), stdin_bytes, cwd, false, envp.data());
}

RunResult run_shell(const std::string& script, const std::filesystem::path& cwd) {
  // Pipelines such as `yes | ...` end by SIGPIPE, as in a terminal.
  std::string command;
  // Single quotes keep blanks in a path together; a path that itself contains a single quote would
  // break the function's text.
  for (const std::string& word : program_command()) command += "'" + word + "' ";
  return run_argv({"/bin/sh", "-c", "vv() { " + command + "\"$@\"; }\n" + script}, {}, cwd, true);
}

// Builds text and runs nothing itself. Restrictions are taken as they are at this call, not when a
// shell later runs the words.
std::string program_command_as(uid_t user, const std::filesystem::path& dir) {
  std::vector<std::string> words = program_command();
  std::string command = "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(user) +
                        " --clear-groups --";
  for (std::string& word : words) {
    // The two executables are swapped for copies in dir, while the wrapper's options stay as they
    // are. A copy already there is reused, so repeated calls can share a directory.
    if (word == program_path() || word == restricted_exec_path()) {
      const std::filesystem::path copy = dir / std::filesystem::path(word).filename();
      if (!std::filesystem::exists(copy)) std::filesystem::copy_file(word, copy);
      word = copy.string();
    }
    command += " '" + word + "'";
  }
  return command;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnel-cli-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so path_ is set from pattern after the call.
  check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path p = path_ / name;
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
  return p.string();
}

}  // namespace varnel::cli::testing
