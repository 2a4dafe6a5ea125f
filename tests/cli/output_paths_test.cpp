// Output paths as operators and attackers name them, one case a way an earlier writer lost a key, an
// output or a reader's access, or wrote where the user did not point. Each runs the program (through a
// shell where the case needs its redirections) and reports what it finds in a line: refused before
// anything was lost, or written where the path leads. Descriptor links are links made in the test's
// folder to /proc/self/fd/N. The table runs twice: as the machine is, and under a seccomp filter that
// refuses unnamed files (O_TMPFILE) and renames with flags (RENAME_EXCHANGE, RENAME_NOREPLACE), as a
// network file system does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "cli/command_fixtures.h"
#include "cli/openssl_reference.h"
#include "cli/run_program.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "special_files.h"

namespace varnel::cli::testing {
namespace {

namespace fs = std::filesystem;

const bool kRoot = ::geteuid() == 0;

// One case's files: the current key, three seeds for the manifest commands, and links to this run's
// standard input and output.
class Scene {
 public:
  explicit Scene(std::string restricted_as) : condition(std::move(restricted_as)) {
    fs::create_symlink("/proc/self/fd/0", dir.file("stdin.link"));
    fs::create_symlink("/proc/self/fd/1", dir.file("stdout.link"));
  }

  // `script` run by /bin/sh in the case's folder, `vv` being the program.
  RunResult sh(const std::string& script) const { return run_shell(script, dir.path()); }

  std::string file(std::string_view name) const { return dir.file(name); }
  std::string read(std::string_view name) const { return slurp(dir.file(name)); }

  // The case's own copy of the charter-release seed, or none when the build was given the release key.
  std::optional<std::string> charter_seed() const {
    const std::string seed_file = charter_release_seed_file();
    if (seed_file.empty()) return std::nullopt;
    return slurp(seed_file);
  }

  const std::string condition;  // the name of the restrictions the case runs under
  TempDir dir;
  const std::string key = dir.write("k.seed", kRfc8032Test2SeedHex);
  const std::string a = dir.write("a.seed", seed_hex(1));
  const std::string b = dir.write("b.seed", seed_hex(2));
  const std::string c = dir.write("c.seed", seed_hex(3));
  const std::string plan = dir.write("plan.txt", "evidence.mode = \"strict\"\n");
};

std::string status_of(const RunResult& r) { return "status " + std::to_string(r.status); }

// The first line of a run's standard error, or "".
std::string first_error_line(const RunResult& r) { return r.err.substr(0, r.err.find('\n')); }

// The cause of a run's error report.
std::string cause_of(const RunResult& r) {
  constexpr std::string_view kCause = "Caused by:\n    ";
  const std::size_t at = r.err.find(kCause);
  if (at == std::string::npos) return r.err;
  const std::string rest = r.err.substr(at + kCause.size());
  return rest.substr(0, rest.find('\n'));
}

const bool kCharterSeed = !charter_release_seed_file().empty();

// Races that need many runs are left to the optimised build: under the sanitizers they take minutes.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
const std::string kAsTheMachineIs = "AsTheMachineIs";

// Whether `bytes` are a rotation attestation announcing the seed held in `seed_file`.
bool announces(std::string_view bytes, const std::string& seed_file) {
  auto attestation = json::parse(bytes);
  auto seed = base64::decode(slurp(seed_file));
  if (!attestation || !seed || seed->size() != 32) return false;
  const json::Value* tags = attestation->find("tags");
  const json::Value* key = tags != nullptr ? tags->find("new_public_key") : nullptr;
  return key != nullptr && key->is_string() && key->as_string() == base64::encode(openssl_public_key(*seed));
}

// What a path is: "a seed", "a link", "nothing", "a FIFO", ..., else its size.
std::string what_is(const std::string& path) {
  std::error_code e;
  const fs::file_status st = fs::symlink_status(path, e);
  if (e || st.type() == fs::file_type::not_found) return "nothing";
  if (st.type() == fs::file_type::symlink) return "a link";
  if (st.type() == fs::file_type::fifo) return "a FIFO";
  if (st.type() == fs::file_type::socket) return "a socket";
  if (st.type() == fs::file_type::character) return "a device";
  const std::string bytes = slurp(path);
  if (bytes.size() == 44 && base64::decode(bytes)) return "a seed";
  return std::to_string(bytes.size()) + " bytes";
}

// Owner, group and permission bits, as "uid:gid 0mode".
std::string owner_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "missing";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", st.st_mode & 07777);
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

// "<log before><manifest or document bytes><result line>": the bytes between the first line and the last
// are what the result line's sha256 names.
std::string after_earlier_line(const std::string& log) {
  if (!log.starts_with("earlier\n") || !log.ends_with("\n")) return "the earlier line lost";
  const std::size_t last = log.rfind('\n', log.size() - 2);
  if (last == std::string::npos || last < 7) return "no result line";
  const std::string written = log.substr(8, last + 1 - 8);
  auto result = json::parse(std::string_view(log).substr(last + 1));
  if (!result || result->find("sha256") == nullptr) return "no result line";
  return result->find("sha256")->as_string() == openssl_sha256_hex(written) ? "the earlier line, the file, its result"
                                                                            : "the result names other bytes";
}

// A Unix socket bound at `path`, closed when it goes.
struct BoundSocket {
  explicit BoundSocket(const std::string& path) : fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    path.copy(address.sun_path, path.size());
    bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~BoundSocket() { ::close(fd); }
  int fd;
  bool bound = false;
};

// The message of a refusal envelope printed on standard output, else the first line of standard error.
std::string message_of(const RunResult& r) {
  auto refusal = json::parse(r.out);
  if (refusal && refusal->is_object() && refusal->find("message") != nullptr)
    return refusal->find("message")->as_string();
  return first_error_line(r);
}

// Forty numbered lines, a log's earlier content.
std::string forty_lines() {
  std::string log;
  for (int i = 1; i <= 40; ++i) log += "line " + std::to_string(i) + "\n";
  return log;
}

// Whether `now` is `before` and then the bytes whose digest the run's result line names.
std::string kept_then_written(const std::string& now, const std::string& before, const RunResult& r) {
  if (!now.starts_with(before)) return "its lines overwritten";
  auto result = json::parse(r.out);
  if (!result || result->find("sha256") == nullptr) return "no result line";
  return result->find("sha256")->as_string() == openssl_sha256_hex(now.substr(before.size()))
             ? "its lines, then the manifest"
             : "its lines, then other bytes";
}

// Runs `runs` manifest commands, each to a new name, while a watcher reads each name the moment it
// appears in the folder; how many of the names held the whole manifest then.
std::string watch_new_outputs(Scene& s, int runs) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0 || ::inotify_add_watch(watch, s.dir.path().c_str(), IN_CREATE | IN_MOVED_TO) < 0)
    return "skip: no inotify here";
  std::atomic<bool> done = false;
  std::map<std::string, std::string> read_at_once;
  std::thread watcher([&] {
    alignas(inotify_event) char events[8192];
    while (true) {
      pollfd ready{watch, POLLIN, 0};
      if (::poll(&ready, 1, 50) == 0) {
        if (done) break;
        continue;
      }
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = e->len > 0 ? e->name : "";
        if (name.starts_with("w") && name.ends_with(".json")) read_at_once.emplace(name, s.read(name));
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  });
  for (int i = 0; i < runs; ++i)
    run_program({"trust-manifest-from-seeds", "--artifact-seed", s.a, "--attest-seed", s.b, "--sarvek-seed", s.c,
                 "--out", s.file("w" + std::to_string(i) + ".json")});
  done = true;
  watcher.join();
  ::close(watch);
  int whole = 0;
  for (const auto& [name, bytes] : read_at_once) whole += !bytes.empty() && bytes == s.read(name) ? 1 : 0;
  return std::to_string(whole) + " of " + std::to_string(read_at_once.size()) +
         " outputs whole when their names appeared";
}

// Exports the charter-release seed the case copied to release.seed, as a release pipeline does.
const std::string kExportCharterSeed =
    "VARNEL_CHARTER_RELEASE_SEED_HEX=$(cat release.seed); export VARNEL_CHARTER_RELEASE_SEED_HEX; ";
const std::string kRotate = "vv rotate-attest-key --key k.seed --previous-chain-head h ";
const std::string kFromSeeds =
    "vv trust-manifest-from-seeds --artifact-seed a.seed --attest-seed b.seed "
    "--sarvek-seed c.seed ";

// A case: its name, what it does and reports, and the report expected. A report "skip: ..." skips.
struct OutputPathCase {
  std::string name;
  std::function<std::string(Scene&)> run;
  std::string expected;
};
void PrintTo(const OutputPathCase& c, std::ostream* os) { *os << c.name; }
struct Condition;
void PrintTo(const Condition& c, std::ostream* os);

const std::vector<OutputPathCase>& cases() {
  static const std::vector<OutputPathCase> all = {
      // --out /dev/stdout while the shell sends standard output to a file: the attestation goes into
      // that file through the descriptor, and no new file is renamed onto it.
      {"RotateOutToStandardOutput",
       [](Scene& s) {
         const std::string out = s.dir.write("out.txt", "");
         const auto before = test_support::inode_of(out);
         const RunResult r = s.sh(kRotate + "--new-key n.seed --out stdout.link > out.txt");
         return status_of(r) + "; out.txt " + (announces(s.read("out.txt"), s.file("n.seed")) ? "holds" : "lacks") +
                " the attestation, " + (test_support::inode_of(out) == before ? "the same file" : "another file") +
                "; " + what_is(s.file("stdout.link"));
       },
       "status 0; out.txt holds the attestation, the same file; a link"},
      // The same appended to a log: its earlier lines stay, the file written and then the result line
      // follow them.
      {"ManifestAppendedToALog",
       [](Scene& s) {
         s.dir.write("log.txt", "earlier\n");
         const RunResult r = s.sh(kFromSeeds + "--out stdout.link >> log.txt");
         return status_of(r) + "; log.txt: " + after_earlier_line(s.read("log.txt"));
       },
       "status 0; log.txt: the earlier line, the file, its result"},
      {"CharterAppendedToALog",
       [](Scene& s) -> std::string {
         const auto seed = s.charter_seed();
         if (!seed) return "skip: built with a release key; its seed is not here";
         s.dir.write("log.txt", "earlier\n");
         s.dir.write("release.seed", *seed);
         const RunResult r =
             s.sh(kExportCharterSeed + "vv charter-policy-document --plan plan.txt --out stdout.link >> log.txt");
         return status_of(r) + "; log.txt: " + after_earlier_line(s.read("log.txt"));
       },
       "status 0; log.txt: the earlier line, the file, its result"},
      // A new seed through a descriptor link: refused before anything is written or printed.
      {"NewKeyToStandardOutput",
       [](Scene& s) {
         const RunResult r = s.sh(kRotate + "--new-key stdout.link > out.txt");
         return status_of(r) + "; out.txt: " + what_is(s.file("out.txt")) + "; " + first_error_line(r);
       },
       "status 1; out.txt: 0 bytes; Error: writing stdout.link"},
      // A new seed into a FIFO, socket or device (a node of the test's own, or a link to /dev/null where
      // no node can be made): refused, the node left as it was and never opened (a FIFO's reader would
      // see the end of its input), nothing read from the FIFO.
      {"NewKeyThatIsNoFile",
       [](Scene& s) {
         test_support::FifoReader fifo(s.file("seed.fifo"));
         const BoundSocket socket(s.file("seed.socket"));
         const std::string device = test_support::device_like(s.dir.path(), "/dev/null");
         // Opens of the FIFO and of a device node of the test's own (not of the machine's /dev/null).
         const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
         ::inotify_add_watch(watch, s.file("seed.fifo").c_str(), IN_OPEN);
         if (kRoot) ::inotify_add_watch(watch, device.c_str(), IN_OPEN);
         std::string report;
         for (const std::string& node : {s.file("seed.fifo"), s.file("seed.socket"), device}) {
           const RunResult r = s.sh(kRotate + "--new-key " + node);
           const std::string now = test_support::is_device_like(node, "/dev/null") ? "a device" : what_is(node);
           report += fs::path(node).filename().string() + ": " + status_of(r) + ", " +
                     (r.out.empty() ? "" : "printed, ") + now + "; ";
         }
         alignas(inotify_event) char events[4096];
         const ssize_t opened = ::read(watch, events, sizeof events);
         ::close(watch);
         return report + "opened " + std::to_string(opened > 0 ? opened / sizeof(inotify_event) : 0) +
                " times, the FIFO read " + std::to_string(fifo.finish().size()) + " bytes";
       },
       "seed.fifo: status 1, a FIFO; seed.socket: status 1, a socket; null: status 1, a device; "
       "opened 0 times, the FIFO read 0 bytes"},
      // A descriptor closed when the program starts is not there, whatever the program opens since (its
      // first descriptor takes the lowest free number): the shell's answer.
      {"ClosedDescriptorIsNotThere",
       [](Scene& s) {
         std::string report;
         for (const std::string& command :
              {kFromSeeds + "--out /proc/self/fd/3 3<&-", kFromSeeds + "--out /dev/fd/3 3<&-",
               kRotate + "--new-key /dev/fd/3 3<&-"}) {
           const RunResult r = s.sh(command);
           const std::string refusal = message_of(r);  // "writing {path}: {cause}" for the manifest
           report +=
               status_of(r) + ", " + (r.out.empty() ? cause_of(r) : refusal.substr(refusal.rfind(": ") + 2)) + "; ";
         }
         return report;
       },
       "status 1, No such file or directory (os error 2); status 1, No such file or directory (os error 2); "
       "status 1, No such file or directory (os error 2); "},
      // A name ending in a slash fails as a shell's redirection to it fails, and creates nothing: as a
      // directory, whatever it names. The manifest commands say so as a rename into one, the others as a
      // failed write.
      {"NameEndingInASlash",
       [](Scene& s) {
         s.dir.write("f.json", "a file");
         std::string report;
         for (const std::string out : {"newdir/", "f.json/"}) {
           report += message_of(s.sh(kFromSeeds + "--out " + out)) + "; ";
           const RunResult rotated = s.sh(kRotate + "--new-key " + out);
           report += first_error_line(rotated) + ": " + cause_of(rotated) + "; ";
         }
         return report + "newdir " + what_is(s.file("newdir")) + ", f.json " + s.read("f.json");
       },
       "renaming into newdir/: Is a directory (os error 21); Error: writing newdir/: Is a directory (os error 21); "
       "renaming into f.json/: Is a directory (os error 21); Error: writing f.json/: Is a directory (os error 21); "
       "newdir nothing, f.json a file"},
      // The manifest over the seed that standard input holds: refused, by name, through /proc/self/fd/0,
      // and in trust-manifest-from-pubkeys.
      {"OutOverTheSeedOnStandardInput",
       [](Scene& s) {
         const auto pub = [](int n) { return hex::encode(openssl_public_key(*hex::decode(seed_hex(n)))); };
         std::string report;
         for (const std::string& command :
              {std::string("vv trust-manifest-from-seeds --artifact-seed - --attest-seed b.seed --sarvek-seed c.seed "
                           "--out a.seed"),
               std::string("vv trust-manifest-from-seeds --artifact-seed - --attest-seed b.seed --sarvek-seed c.seed "
                           "--out stdin.link"),
               "vv trust-manifest-from-pubkeys --manifest-seed - --witness-pubkey " + pub(3) + " --tovrin-pubkey " +
                   pub(2) + " --out a.seed"}) {
           const RunResult r = s.sh(command + " < a.seed");
           auto refusal = json::parse(r.out);
           report += status_of(r) + ", " +
                     (refusal && refusal->find("message") != nullptr ? refusal->find("message")->as_string() : r.out) +
                     ", a.seed " + (s.read("a.seed") == seed_hex(1) ? "intact" : "lost") + "; ";
         }
         return report;
       },
       "status 1, refusing to write the manifest over the input file a.seed (--artifact-seed), a.seed intact; "
       "status 1, refusing to write the manifest over the input file stdin.link (--artifact-seed), a.seed intact; "
       "status 1, refusing to write the manifest over the input file a.seed (--manifest-seed), a.seed intact; "},
      // --out through a link to the folder the seed write creates: the same file, refused, and the file
      // the open made for the seed removed again.
      {"OutThroughALinkToTheSeedsNewFolder",
       [](Scene& s) {
         fs::create_symlink("keys", s.file("L"));
         const RunResult r = s.sh(kRotate + "--new-key keys/t.seed --out L/t.seed");
         return status_of(r) + "; " + first_error_line(r) + "; keys/t.seed: " + what_is(s.file("keys/t.seed"));
       },
       "status 1; Error: refusing to write the attestation over the key file L/t.seed; keys/t.seed: nothing"},
      // The same through a bind mount, in a mount namespace of the case's own.
      {"OutThroughABindMountOfTheSeedsFolder",
       [](Scene& s) -> std::string {
         fs::create_directories(s.file("m1"));
         fs::create_directories(s.file("m2"));
         if (s.sh("unshare -Urm true").status != 0) return "skip: no mount namespace can be made here";
         const RunResult r = s.sh(
             "unshare -Urm sh -c 'mount --bind m1 m2 && \"$0\" rotate-attest-key --key k.seed "
             "--previous-chain-head h --new-key m1/n.seed --out m2/n.seed' '" +
             program_path() + "'");
         return status_of(r) + "; " + first_error_line(r) + "; m1/n.seed: " + what_is(s.file("m1/n.seed"));
       },
       "status 1; Error: refusing to write the attestation over the key file m2/n.seed; m1/n.seed: nothing"},
      // --out flipped between a plain file and a link to the current key while runs go on: the key is never
      // replaced (each run compares what its rename will replace, from the folder it holds). A race of
      // many runs: the optimised build runs it, as the machine is.
      {"OutFlippedBetweenAFileAndALinkToTheKey",
       [](Scene& s) -> std::string {
         if (kSanitized) return "skip: a race of many runs, run by the optimised build";
         if (s.condition != kAsTheMachineIs) return "skip: the race does not depend on the system's features";
         std::atomic<bool> stop = false;
         std::thread flipper([&] {
           while (!stop) {
             s.dir.write("plain.tmp", "plain");
             std::rename(s.file("plain.tmp").c_str(), s.file("out").c_str());
             ::symlink("k.seed", s.file("link.tmp").c_str());
             std::rename(s.file("link.tmp").c_str(), s.file("out").c_str());
           }
         });
         int replaced = 0;
         constexpr int kRuns = 200;
         for (int i = 0; i < kRuns; ++i) {
           run_program({"rotate-attest-key", "--key", s.key, "--new-key", s.file("n.seed"), "--previous-chain-head",
                        "h", "--out", s.file("out")});
           if (s.read("k.seed") != kRfc8032Test2SeedHex) {
             ++replaced;
             s.dir.write("k.seed", kRfc8032Test2SeedHex);
           }
         }
         stop = true;
         flipper.join();
         return "k.seed replaced in " + std::to_string(replaced) + " of " + std::to_string(kRuns) + " runs";
       },
       "k.seed replaced in 0 of 200 runs"},
      // A link another user planted in a sticky world-writable folder: the kernel refuses to follow it
      // for the superuser when fs.protected_symlinks is on, and so the program cannot write through it.
      // The setting is the machine's: the case runs only where it is already on.
      {"LinkPlantedInASharedFolder",
       [](Scene& s) -> std::string {
         if (!kRoot) return "skip: another user's link is planted by the superuser";
         if (slurp("/proc/sys/fs/protected_symlinks") != "1\n")
           return "skip: fs.protected_symlinks is off on this machine";
         fs::permissions(s.dir.path(), fs::perms(0755));
         fs::create_directory(s.file("shared"));
         fs::permissions(s.file("shared"), fs::perms(01777));
         s.dir.write("victim", "precious");
         const pid_t planter = ::fork();
         if (planter == 0) {
           const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
           ::_exit(dropped && ::symlink(s.file("victim").c_str(), s.file("shared/out").c_str()) == 0 ? 0 : 1);
         }
         int planted = -1;
         ::waitpid(planter, &planted, 0);
         if (planted != 0) return "skip: no link could be planted as another user";
         std::string report;
         for (const std::string& command : {kRotate + "--new-key n.seed --out shared/out",
                                            kRotate + "--new-key shared/out", kFromSeeds + "--out shared/out"}) {
           report +=
               status_of(s.sh(command)) + ", victim " + (s.read("victim") == "precious" ? "intact" : "lost") + "; ";
         }
         return report;
       },
       "status 1, victim intact; status 1, victim intact; status 1, victim intact; "},
      // A seed file the user may not write is refused, as an --out file is.
      {"SeedFileWithoutWritePermission",
       [](Scene& s) -> std::string {
         if (kRoot) return "skip: permissions do not bind the superuser";
         const std::string seed = s.dir.write("ro.seed", "older seed");
         fs::permissions(seed, fs::perms(0400));
         const std::string out = s.dir.write("ro.json", "older attestation");
         fs::permissions(out, fs::perms(0444));
         const RunResult new_key = s.sh(kRotate + "--new-key ro.seed");
         const RunResult to_out = s.sh(kRotate + "--new-key n.seed --out ro.json");
         return status_of(new_key) + ", " + cause_of(new_key) + ", " + s.read("ro.seed") + "; " + status_of(to_out) +
                ", " + cause_of(to_out) + ", " + s.read("ro.json");
       },
       "status 1, Permission denied (os error 13), older seed; "
       "status 1, Permission denied (os error 13), older attestation"},
      // The superuser rewriting a service account's files: they stay the account's.
      {"ServiceAccountFilesKeepTheirOwner",
       [](Scene& s) -> std::string {
         if (!kRoot) return "skip: only the superuser writes another user's files";
         for (const char* name : {"svc.seed", "svc.json", "svc-charter.json"}) {
           s.dir.write(name, "old");
           ::chown(s.file(name).c_str(), 65534, 65534);
           ::chmod(s.file(name).c_str(), 0600);
         }
         const RunResult rotated = s.sh(kRotate + "--new-key svc.seed --out svc.json");
         std::string report = status_of(rotated) + "; svc.seed " + owner_of(s.file("svc.seed")) + "; svc.json " +
                              owner_of(s.file("svc.json"));
         if (const auto seed = s.charter_seed()) {
           s.dir.write("release.seed", *seed);
           const RunResult charter =
               s.sh(kExportCharterSeed + "vv charter-policy-document --plan plan.txt --out svc-charter.json");
           report += "; charter " + status_of(charter) + " " + owner_of(s.file("svc-charter.json"));
         }
         return report;
       },
       std::string("status 0; svc.seed 65534:65534 0600; svc.json 65534:65534 0600") +
           (kCharterSeed ? "; charter status 0 65534:65534 0600" : "")},
      // Final names as long as the file system allows, and just over what the staging name used to leave.
      {"LongFileNames",
       [](Scene& s) {
         std::string report;
         for (const std::size_t length : {std::size_t{228}, std::size_t{255}}) {
           const std::string seed(length, 's'), out(length, 'o');
           const RunResult r = s.sh(kRotate + "--new-key " + seed + " --out " + out);
           report += std::to_string(length) + ": " + status_of(r) + ", " + what_is(s.file(seed)) + ", " +
                     (announces(s.read(out), s.file(seed)) ? "the attestation" : what_is(s.file(out))) + "; ";
         }
         return report;
       },
       "228: status 0, a seed, the attestation; 255: status 0, a seed, the attestation; "},
      // Two descriptors on one file, the one named written with its own flags: the log's lines stay and
      // the manifest follows them, directly and through a link; the named descriptor open only for
      // reading fails as its write would, and nothing goes through the other.
      {"NamedDescriptorOfTwoOnOneFile",
       [](Scene& s) {
         const std::string before = forty_lines();
         fs::create_symlink("/proc/self/fd/4", s.file("fd4"));
         std::string report;
         for (const std::string out : {"/proc/self/fd/4", "fd4"}) {
           s.dir.write("log", before);
           const RunResult r = s.sh(kFromSeeds + "--out " + out + " 3<>log 4>>log");
           report += out + ": " + status_of(r) + ", " + kept_then_written(s.read("log"), before, r) + "; ";
         }
         s.dir.write("log", before);
         const RunResult r = s.sh(kFromSeeds + "--out /proc/self/fd/3 3<log 4>>log");
         return report + "read-only 3: " + status_of(r) + ", " + message_of(r) + ", log " +
                (s.read("log") == before ? "intact" : "changed");
       },
       "/proc/self/fd/4: status 0, its lines, then the manifest; fd4: status 0, its lines, then the manifest; "
       "read-only 3: status 1, writing /proc/self/fd/3: Bad file descriptor (os error 9), log intact"},
      // A run killed while it writes (the file-size limit's SIGXFSZ, at its first write into the staging
      // file) leaves no name empty or partial: a new name is not there, an old file holds what it held.
      {"KilledWhileWriting",
       [](Scene& s) {
         s.dir.write("old.json", "old manifest");
         s.dir.write("old.seed", "old seed");
         std::string report;
         for (const std::string& command : {kFromSeeds + "--out new.json", kFromSeeds + "--out old.json",
                                            kRotate + "--new-key new.seed", kRotate + "--new-key old.seed"}) {
           const RunResult r = s.sh("ulimit -f 0; " + command);
           report += r.status == 128 + SIGXFSZ ? "killed; " : status_of(r) + "; ";
         }
         return report + "new.json: " + what_is(s.file("new.json")) + ", old.json: " + s.read("old.json") +
                ", new.seed: " + what_is(s.file("new.seed")) + ", old.seed: " + s.read("old.seed");
       },
       "killed; killed; killed; killed; new.json: nothing, old.json: old manifest, new.seed: nothing, "
       "old.seed: old seed"},
      // Two runs writing the same new file at once, umask 022: whichever publishes second replaces the
      // first's complete file and keeps its mode, so the file ends readable as every new one is.
      {"TwoRunsWriteOneNewFile",
       [](Scene& s) -> std::string {
         std::set<std::string> seen;
         for (int i = 0; i < (kSanitized ? 3 : 10); ++i) {
           const RunResult r =
               s.sh("umask 022; rm -f doc.json; " + kRotate + "--new-key a.new --out doc.json & a=$!; " + kRotate +
                    "--new-key b.new --out doc.json & b=$!; wait $a; sa=$?; wait $b; " +
                    "echo \"$sa $? $(stat -c %a doc.json)\"");
           seen.insert(r.out);
         }
         std::string report;
         for (const std::string& line : seen) report += line;
         return report;
       },
       "0 0 644\n"},
      // Three rotations started together over one existing --new-key: the seed left there is announced by
      // exactly one run that succeeded; a run that lost to another fails "File exists" and makes no
      // attestation; no staging file is left. (A run that starts after another published sees that seed,
      // and may replace it.) A race of many runs: the optimised build runs it.
      {"RotationsOverOneSeed",
       [](Scene& s) -> std::string {
         if (kSanitized) return "skip: a race of many runs, run by the optimised build";
         constexpr int kRounds = 10;
         int whole = 0;
         std::string faults;
         for (int round = 0; round < kRounds; ++round) {
           s.dir.write("n.seed", "older seed");
           s.sh("for i in 1 2 3; do (" + kRotate +
                "--new-key n.seed --out att$i.json 2>err$i; echo $? >st$i) & done; wait");
           int announcing = 0;
           bool fault = false;
           for (int i = 1; i <= 3; ++i) {
             const std::string n = std::to_string(i);
             const std::string att = s.file("att" + n + ".json");
             if (s.read("st" + n) == "0\n") {
               announcing += announces(s.read("att" + n + ".json"), s.file("n.seed")) ? 1 : 0;
             } else if (s.read("err" + n) != "Error: writing n.seed\n\nCaused by:\n    File exists (os error 17)\n" ||
                        fs::exists(att)) {
               fault = true;
               faults += "run " + n + ": " + s.read("err" + n) + "; ";
             }
             fs::remove(att);
           }
           for (const auto& entry : fs::directory_iterator(s.dir.path()))
             if (entry.path().filename().string().starts_with(".n.seed.")) {
               fault = true;
               faults += "left " + entry.path().filename().string() + "; ";
               fs::remove(entry.path());
             }
           whole += announcing == 1 && !fault ? 1 : 0;
         }
         return std::to_string(whole) + " of " + std::to_string(kRounds) + " rounds whole" +
                (faults.empty() ? "" : ": " + faults);
       },
       "10 of 10 rounds whole"},
      // The same in a folder every user may write (sticky, the seed owner's), where the superuser and the
      // seed's owner both rotate it, and a third user has put a file, a FIFO, a link and a folder at names
      // beside it (where lock files of writers once stood, among them): exactly one run announces the seed
      // left there, every other fails "File exists" or came after it, and what the third user put there
      // stays as it was. A race of many runs: the optimised build runs it.
      {"RotationsOfTwoUsersPastPlantedNames",
       [](Scene& s) -> std::string {
         if (kSanitized) return "skip: a race of many runs, run by the optimised build";
         if (!kRoot) return "skip: other users' runs and files are made by the superuser";
         fs::permissions(s.dir.path(), fs::perms(0755));
         fs::permissions(s.key, fs::perms(0644));
         fs::create_directory(s.file("shared"));
         ::chown(s.file("shared").c_str(), 65534, 65534);
         fs::permissions(s.file("shared"), fs::perms(01777));
         const std::string planted_names[] = {"shared/.nk.0.lock", "shared/.nk.65534.lock", "shared/.nk.lock",
                                              "shared/.nk.tmp"};
         const RunResult planted =
             s.sh("setpriv --reuid=12345 --regid=12345 --clear-groups -- sh -c 'echo theirs > shared/.nk.0.lock && "
                  "mkfifo shared/.nk.65534.lock && ln -s .nk.0.lock shared/.nk.lock && mkdir shared/.nk.tmp'");
         if (planted.status != 0) return "skip: no other user could plant names here: " + planted.err;
         std::map<std::string, std::string> before;
         for (const std::string& name : planted_names) before[name] = what_is(s.file(name));
         const std::string owners_run = program_command_as(65534, s.dir.path());
         if (s.sh(owners_run + " --version").status != 0) return "skip: user 65534 cannot reach the test's folder";
         constexpr int kRounds = 10;
         int whole = 0;
         std::string faults;
         for (int round = 0; round < kRounds; ++round) {
           const std::string seed = s.dir.write("shared/nk", "older seed");
           ::chown(seed.c_str(), 65534, 65534);
           fs::permissions(seed, fs::perms(0600));
           s.sh("as_owner() { " + owners_run + " \"$@\"; }; for i in 1 2 3; do (if [ $i = 3 ]; then run=as_owner; "
                "else run=vv; fi; $run rotate-attest-key --key k.seed --previous-chain-head h --new-key shared/nk "
                "--out shared/att$i.json 2>err$i; echo $? >st$i) & done; wait");
           int announcing = 0;
           for (int i = 1; i <= 3; ++i) {
             const std::string n = std::to_string(i);
             const std::string att = s.file("shared/att" + n + ".json");
             if (s.read("st" + n) == "0\n") {
               announcing += announces(s.read("shared/att" + n + ".json"), s.file("shared/nk")) ? 1 : 0;
             } else if (s.read("err" + n) !=
                            "Error: writing shared/nk\n\nCaused by:\n    File exists (os error 17)\n" ||
                        fs::exists(att)) {
               faults += "run " + n + ": " + s.read("err" + n) + "; ";
             }
             fs::remove(att);
           }
           std::size_t entries = 0;
           for (const auto& entry : fs::directory_iterator(s.file("shared"))) {
             (void)entry;
             ++entries;
           }
           if (entries != 1 + before.size()) faults += "left " + std::to_string(entries) + " entries; ";
           for (const auto& [name, what] : before)
             if (what_is(s.file(name)) != what) faults += name + " is " + what_is(s.file(name)) + "; ";
           whole += announcing == 1 && faults.empty() ? 1 : 0;
         }
         return std::to_string(whole) + " of " + std::to_string(kRounds) + " rounds whole" +
                (faults.empty() ? "" : ": " + faults);
       },
       "10 of 10 rounds whole"},
      // A dangling link as --new-key, refused (--out names the same file): nothing is created where it
      // points, and the link stays.
      {"RefusedRunCreatesNothingThroughADanglingLink",
       [](Scene& s) {
         fs::create_symlink("T", s.file("L"));
         const RunResult r = s.sh(kRotate + "--new-key L --out L");
         return status_of(r) + "; " + first_error_line(r) + "; T: " + what_is(s.file("T")) +
                "; L: " + what_is(s.file("L"));
       },
       "status 1; Error: refusing to write the attestation over the key file L; T: nothing; L: a link"},
      // A replaced --out (and charter document) with an access ACL (user 65534 may read and write, the
      // owning group nothing) and an extended attribute of its own: both are kept, and the mode.
      {"ReplacedFilesKeepTheirAclAndAttributes",
       [](Scene& s) -> std::string {
         const std::string acl = test_support::acl_for_user_65534();
         std::vector<std::pair<std::string, std::string>> commands = {
             {"att.json", kRotate + "--new-key n.seed --out att.json"}};
         if (const auto seed = s.charter_seed()) {
           s.dir.write("release.seed", *seed);
           commands.emplace_back("charter.json",
                                 kExportCharterSeed + "vv charter-policy-document --plan plan.txt --out charter.json");
         }
         std::string report;
         for (const auto& [name, command] : commands) {
           const std::string path = s.dir.write(name, "old");
           if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
               ::setxattr(path.c_str(), "user.origin", "release", 7, 0) != 0)
             return "skip: no ACLs or user attributes on this file system";
           const std::string mode = owner_of(path);
           const RunResult r = s.sh(command);
           report += status_of(r) + ", ACL " +
                     (test_support::attribute_of(path, "system.posix_acl_access") == acl ? "kept" : "lost") +
                     ", user.origin " + test_support::attribute_of(path, "user.origin") + ", mode " +
                     (owner_of(path) == mode ? "kept" : "changed") + ", " +
                     (s.read(name) == "old" ? "not written" : "written") + "; ";
         }
         return report;
       },
       std::string("status 0, ACL kept, user.origin release, mode kept, written; ") +
           (kCharterSeed ? "status 0, ACL kept, user.origin release, mode kept, written; " : "")},
      // New files through /proc, created as the shell would create them: in the working folder through
      // /proc/self/cwd, in a folder held open as descriptor 5, through a link to /proc/self/cwd, and
      // through a link whose text leads through it.
      {"NewFilesThroughProc",
       [](Scene& s) {
         fs::create_directory(s.file("sub"));
         fs::create_symlink("/proc/self/cwd", s.file("here"));
         fs::create_symlink("/proc/self/cwd/z.json", s.file("zl"));
         std::string report;
         for (const std::string& command : {kRotate + "--new-key /proc/self/cwd/new.seed --out /proc/self/cwd/att.json",
                                            kFromSeeds + "--out /proc/self/fd/5/x.json 5<sub",
                                            kFromSeeds + "--out here/y.json", kFromSeeds + "--out zl"})
           report += status_of(s.sh(command)) + ", ";
         return report + "new.seed " + what_is(s.file("new.seed")) + ", att.json " +
                (announces(s.read("att.json"), s.file("new.seed")) ? "announces it" : what_is(s.file("att.json"))) +
                ", sub/x.json " + what_is(s.file("sub/x.json")) + ", y.json " + what_is(s.file("y.json")) +
                ", z.json " + what_is(s.file("z.json")) + ", zl " + what_is(s.file("zl"));
       },
       "status 0, status 0, status 0, status 0, new.seed a seed, att.json announces it, sub/x.json 1295 bytes, "
       "y.json 1295 bytes, z.json 1295 bytes, zl a link"},
      // A link in a folder whose path is longer than PATH_MAX: the file it names is created there. The
      // program starts in that folder, which this test enters one step at a time.
      {"LinkInAFolderDeeperThanPathMax",
       [](Scene& s) {
         const std::string seeds = " --artifact-seed " + s.a + " --attest-seed " + s.b + " --sarvek-seed " + s.c;
         const int back = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
         const std::string step(200, 'd');
         bool deep = ::chdir(s.dir.path().c_str()) == 0;
         for (int i = 0; deep && i < 25; ++i) deep = ::mkdir(step.c_str(), 0700) == 0 && ::chdir(step.c_str()) == 0;
         std::string report = "deep folder not made";
         if (deep && ::symlink("t.json", "lk") == 0) {
           const RunResult r = run_shell("vv trust-manifest-from-seeds" + seeds + " --out lk");
           report = status_of(r) + ", t.json " + what_is("t.json") + ", lk " + what_is("lk");
         }
         (void)::fchdir(back);
         ::close(back);
         run_shell("rm -rf " + step, s.dir.path());  // rm walks folders of any depth
         return report;
       },
       "status 0, t.json 1295 bytes, lk a link"},
      // Without /proc (a mount namespace of the case's own with /proc covered), on a kernel that links an
      // unnamed file only through /proc (before 6.10, for a caller without CAP_DAC_READ_SEARCH): an --out
      // link and a --new-key link to new names are created where they point.
      {"LinksWithoutProc",
       [](Scene& s) -> std::string {
         if (kSanitized) return "skip: the sanitizers' runtime reads /proc";
         if (s.condition != kAsTheMachineIs) return "skip: the namespace runs the program itself";
         if (s.sh("unshare -Urm true").status != 0) return "skip: no mount namespace can be made here";
         fs::create_symlink("m.json", s.file("out-link"));
         fs::create_symlink("n.seed", s.file("seed-link"));
         fs::create_symlink("a.json", s.file("att-link"));
         const RunResult r = s.sh(
             "unshare -Urm sh -c 'mount -t tmpfs none /proc && r=\"$0\" p=\"$1\"; vv() { \"$r\" --no-empty-path-links "
             "-- \"$p\" \"$@\"; } && "
             "vv trust-manifest-from-seeds --artifact-seed a.seed --attest-seed b.seed --sarvek-seed c.seed "
             "--out out-link >/dev/null && vv rotate-attest-key --key k.seed --previous-chain-head h "
             "--new-key seed-link --out att-link' '" +
             restricted_exec_path() + "' '" + program_path() + "'");
         return status_of(r) + ", m.json " + what_is(s.file("m.json")) + ", n.seed " + what_is(s.file("n.seed")) +
                ", a.json " +
                (announces(s.read("a.json"), s.file("n.seed")) ? "announces it" : what_is(s.file("a.json")));
       },
       "status 0, m.json 1295 bytes, n.seed a seed, a.json announces it"},
      // Out of descriptors: the cause is named, and nothing is left at the name.
      {"TooManyOpenFiles",
       [](Scene& s) -> std::string {
         if (kSanitized) return "skip: the sanitizers' runtime needs descriptors of its own";
         const RunResult r = s.sh("ulimit -n 4; " + kFromSeeds + "--out new.json");
         const std::string message = message_of(r);
         return status_of(r) + ", " + message.substr(message.rfind(": ") + 2) + ", new.json " +
                what_is(s.file("new.json"));
       },
       "status 1, Too many open files (os error 24), new.json nothing"},
      // Another process's descriptor (its standard output, appended to a log, once that process has
      // opened the log): written in place, after the log's lines, never renamed over.
      {"AnotherProcessesDescriptor",
       [](Scene& s) {
         const std::string before = forty_lines();
         s.dir.write("log", before);
         const auto inode = test_support::inode_of(s.file("log"));
         const RunResult r =
             s.sh("sleep 30 >> log & p=$!; until [ \"$(readlink /proc/$p/fd/1)\" = \"$(pwd -P)/log\" ]; do sleep 0.01; "
                  "done; " + kFromSeeds + "--out /proc/$p/fd/1; st=$?; kill $p; exit $st");
         return status_of(r) + ", " + kept_then_written(s.read("log"), before, r) + ", " +
                (test_support::inode_of(s.file("log")) == inode ? "the same file" : "another file");
       },
       "status 0, its lines, then the manifest, the same file"},
      // An owner that cannot be kept (here an owner the user namespace the run is in does not map, as a
      // root-squashed network file system refuses one): nothing is replaced, and the run names the cause.
      {"OwnerThatCannotBeKept",
       [](Scene& s) -> std::string {
         if (!kRoot) return "skip: only the superuser gives a file to another user";
         if (s.sh("unshare -Ur true").status != 0) return "skip: no user namespace can be made here";
         const std::string out = s.dir.write("svc.json", "old");
         if (::chown(out.c_str(), 1234, 1234) != 0 || ::chmod(out.c_str(), 0666) != 0)
           return "skip: cannot give the file away";
         const RunResult r =
             s.sh("unshare -Ur '" + program_path() +
                  "' rotate-attest-key --key k.seed --previous-chain-head h --new-key n.seed --out svc.json");
         return status_of(r) + "; " + cause_of(r) + "; svc.json " + s.read("svc.json") + " " + owner_of(out);
       },
       "status 1; the replaced file's owner and group cannot be kept: Invalid argument (os error 22); svc.json old "
       "1234:1234 0666"},
      // A watcher of the folder reads each new output the moment its name appears: whole every time. A
      // race of many runs, left to the optimised build.
      {"NewOutputsAppearWhole",
       [](Scene& s) -> std::string {
         if (kSanitized) return "skip: a race of many runs, run by the optimised build";
         return watch_new_outputs(s, 60);
       },
       "60 of 60 outputs whole when their names appeared"},
  };
  return all;
}

struct Condition {
  std::string name;
  std::optional<Restrictions> restrictions;
};
void PrintTo(const Condition& c, std::ostream* os) { *os << c.name; }

const Condition kConditions[] = {
    {"AsTheMachineIs", std::nullopt},
    {"LikeANetworkFileSystem", Restrictions{true, true}},
};

class OutputPaths : public ::testing::TestWithParam<std::tuple<OutputPathCase, Condition>> {};

TEST_P(OutputPaths, EndRefusedOrWrittenWhereThePathLeads) {
  const auto& [c, condition] = GetParam();
  std::optional<RestrictedRuns> restricted;
  if (condition.restrictions) restricted.emplace(*condition.restrictions);
  Scene scene(condition.name);
  const std::string report = c.run(scene);
  if (report.starts_with("skip: ")) GTEST_SKIP() << report.substr(6);
  EXPECT_EQ(report, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputPaths,
                         ::testing::Combine(::testing::ValuesIn(cases()), ::testing::ValuesIn(kConditions)),
                         [](const ::testing::TestParamInfo<std::tuple<OutputPathCase, Condition>>& p) {
                           return std::get<0>(p.param).name + "_" + std::get<1>(p.param).name;
                         });

}  // namespace
}  // namespace varnel::cli::testing
