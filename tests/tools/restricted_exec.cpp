// Runs a program under a seccomp filter that refuses what a test asks: openat2 with the errno given (as a
// kernel without it answers, ENOSYS, or a container's profile, EPERM), and unnamed files (an openat with
// O_TMPFILE, as a file system without them answers: EOPNOTSUPP).
//
//   restricted_exec [--openat2 ENOSYS|EPERM] [--no-unnamed-files] -- PROGRAM [ARGUMENT...]

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "restricted_exec knows the seccomp architecture of x86_64 and aarch64 only"
#endif

constexpr unsigned kSyscallNumber = offsetof(seccomp_data, nr);
constexpr unsigned kArchitecture = offsetof(seccomp_data, arch);
// The low half of openat's flags (its third argument) on a little-endian machine.
constexpr unsigned kOpenatFlags = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
constexpr unsigned kUnnamedFlag = O_TMPFILE & ~O_DIRECTORY;

sock_filter statement(unsigned short code, unsigned k) { return BPF_STMT(code, k); }
sock_filter jump(unsigned k, unsigned char if_true, unsigned char if_false) {
  return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k, if_true, if_false);
}

std::vector<sock_filter> filter(int openat2_errno, bool no_unnamed_files) {
  std::vector<sock_filter> f = {
      statement(BPF_LD | BPF_W | BPF_ABS, kArchitecture),
      jump(kArch, 1, 0),
      statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      statement(BPF_LD | BPF_W | BPF_ABS, kSyscallNumber),
  };
  if (openat2_errno != 0) {
    f.push_back(jump(SYS_openat2, 0, 1));
    f.push_back(
        statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(openat2_errno) & SECCOMP_RET_DATA)));
  }
  if (no_unnamed_files) {
    f.push_back(jump(SYS_openat, 0, 3));
    f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, kOpenatFlags));
    f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kUnnamedFlag, 0, 1));
    f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP));
  }
  f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return f;
}

int usage() {
  std::fputs("usage: restricted_exec [--openat2 ENOSYS|EPERM] [--no-unnamed-files] -- PROGRAM [ARGUMENT...]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int openat2_errno = 0;
  bool no_unnamed_files = false;
  int i = 1;
  for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view option = argv[i];
    if (option == "--no-unnamed-files") {
      no_unnamed_files = true;
    } else if (option == "--openat2" && i + 1 < argc) {
      const std::string_view answer = argv[++i];
      openat2_errno = answer == "ENOSYS" ? ENOSYS : answer == "EPERM" ? EPERM : 0;
      if (openat2_errno == 0) return usage();
    } else {
      return usage();
    }
  }
  if (i + 1 >= argc) return usage();
  std::vector<sock_filter> program = filter(openat2_errno, no_unnamed_files);
  const sock_fprog installed{static_cast<unsigned short>(program.size()), program.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &installed) != 0) {
    std::fprintf(stderr, "restricted_exec: seccomp: %s\n", std::strerror(errno));
    return 125;
  }
  ::execv(argv[i + 1], argv + i + 1);
  std::fprintf(stderr, "restricted_exec: %s: %s\n", argv[i + 1], std::strerror(errno));
  return 127;
}
