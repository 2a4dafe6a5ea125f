// Runs a program under a seccomp filter that refuses what a file system or kernel may lack: unnamed files
// (an openat with O_TMPFILE, answered EOPNOTSUPP) and renames with flags (renameat2 with RENAME_EXCHANGE or
// RENAME_NOREPLACE, answered EINVAL), as NFS answers both; and a link made from a descriptor (linkat with
// AT_EMPTY_PATH, answered ENOENT), as kernels before 6.10 answer a caller without CAP_DAC_READ_SEARCH.
//
//   restricted_exec [--no-unnamed-files] [--no-rename-flags] [--no-empty-path-links] -- PROGRAM [ARGUMENT...]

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
// The low half of an argument on a little-endian machine: openat's flags are its third, renameat2's and
// linkat's their fifth.
constexpr unsigned argument(unsigned n) { return offsetof(seccomp_data, args) + n * sizeof(std::uint64_t); }
constexpr unsigned kUnnamedFlag = O_TMPFILE & ~O_DIRECTORY;

sock_filter statement(unsigned short code, unsigned k) { return BPF_STMT(code, k); }

// Refuses the system call `number` with `errnum` when its argument `n` has any bit of `mask` set; every
// other call goes on to the next test, the system call number loaded again.
void refuse_flags(std::vector<sock_filter>& f, unsigned number, unsigned n, unsigned mask, unsigned errnum) {
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 4));
  f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argument(n)));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, 0, 1));
  f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | errnum));
  f.push_back(statement(BPF_LD | BPF_W | BPF_ABS, kSyscallNumber));
}

struct Refusals {
  bool unnamed_files = false;
  bool rename_flags = false;
  bool empty_path_links = false;
};

std::vector<sock_filter> filter(const Refusals& refuses) {
  std::vector<sock_filter> f = {
      statement(BPF_LD | BPF_W | BPF_ABS, kArchitecture),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      statement(BPF_LD | BPF_W | BPF_ABS, kSyscallNumber),
  };
  if (refuses.unnamed_files) refuse_flags(f, SYS_openat, 2, kUnnamedFlag, EOPNOTSUPP);
  if (refuses.rename_flags) refuse_flags(f, SYS_renameat2, 4, ~0u, EINVAL);
  if (refuses.empty_path_links) refuse_flags(f, SYS_linkat, 4, AT_EMPTY_PATH, ENOENT);
  f.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return f;
}

int usage() {
  std::fputs(
      "usage: restricted_exec [--no-unnamed-files] [--no-rename-flags] [--no-empty-path-links] -- PROGRAM "
      "[ARGUMENT...]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Refusals refuses;
  int i = 1;
  for (; i < argc && std::string_view(argv[i]) != "--"; ++i) {
    const std::string_view option = argv[i];
    if (option == "--no-unnamed-files") {
      refuses.unnamed_files = true;
    } else if (option == "--no-rename-flags") {
      refuses.rename_flags = true;
    } else if (option == "--no-empty-path-links") {
      refuses.empty_path_links = true;
    } else {
      return usage();
    }
  }
  if (i + 1 >= argc) return usage();
  std::vector<sock_filter> program = filter(refuses);
  const sock_fprog installed{static_cast<unsigned short>(program.size()), program.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &installed) != 0) {
    std::fprintf(stderr, "restricted_exec: seccomp: %s\n", std::strerror(errno));
    return 125;
  }
  ::execv(argv[i + 1], argv + i + 1);
  std::fprintf(stderr, "restricted_exec: %s: %s\n", argv[i + 1], std::strerror(errno));
  return 127;
}
