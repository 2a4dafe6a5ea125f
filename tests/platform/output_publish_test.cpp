// The writer's last step and the windows around it: a staging file never open to anyone the finished
// file refuses; a published file that carries the attributes of the file it replaced, at the moment it
// replaced it, or none; nothing the caller protects replaced, even when it is put at the name after the
// last look; a write that may replace only what it saw; and each check the writer makes, shown by a case
// that fails without it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_attributes.h"
#include "platform/output_file.h"
#include "platform/output_test_support.h"
#include "special_files.h"

namespace {

std::mutex g_synced_lock;
std::vector<varnel::files::FileId> g_synced;

}  // namespace

// The program's fsync: each file it syncs is recorded first, so that a test can ask which were synced.
extern "C" int fsync(int fd) {
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    const std::lock_guard lock(g_synced_lock);
    g_synced.push_back(varnel::files::FileId::of(st));
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace varnel::files::output_tests {

std::vector<FileId> files_synced() {
  const std::lock_guard lock(g_synced_lock);
  return std::exchange(g_synced, {});
}

namespace {

const bool kRoot = ::geteuid() == 0;

// A staging file is never open to anyone the finished file refuses: from its creation to its publish, its
// mode, whose group bits are an ACL's mask, is never wider than the final file's. The seed replaced here
// lets user 65534 read it through its ACL (mask r--, so mode 0640); the new seed is 0600, which masks that
// entry. A new file that ends at 0600 is never wider either.
TEST_P(StagedWrite, StagingFileIsNeverWiderThanTheFileItBecomes) {
  using namespace varnel::test_support;
  const std::string acl = access_acl({{kAclUserObj, 6, kAclNoId},
                                      {kAclUser, 4, 65534},
                                      {kAclGroupObj, 0, kAclNoId},
                                      {kAclMask, 4, kAclNoId},
                                      {kAclOther, 0, kAclNoId}});
  put("s.seed", "old seed");
  if (::setxattr(file("s.seed").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  ASSERT_EQ(mode_of(file("s.seed")), 0640u);
  fix_staging_names();
  const std::string staging = staging_of("s.seed", "0123456789abcdef");
  for (const std::string name : {"s.seed", "new.seed"}) {
    mode_t widest = 0;
    bool exchanged = false;
    on_step([&](Step s) {
      struct stat st;
      // Until the exchange the staging name holds the staging file; after it, the file replaced.
      if (!exchanged && ::lstat(staging_of(name, "0123456789abcdef").c_str(), &st) == 0) widest |= st.st_mode & 07777;
      exchanged = exchanged || s == Step::Exchange;
      return 0;
    });
    ASSERT_TRUE(write_to(file(name), "new seed", FileMode::exactly(0600)).has_value()) << name;
    EXPECT_EQ(widest & ~0600u, 0u) << name << ": 0" << std::oct << widest;
    EXPECT_EQ(mode_of(file(name)), 0600u) << name;
  }
  // The finished seed keeps the entry, masked: the ACL is the replaced file's, with the seed's mode.
  EXPECT_EQ(attribute_of(file("s.seed"), "system.posix_acl_access"), access_acl({{kAclUserObj, 6, kAclNoId},
                                                                                 {kAclUser, 4, 65534},
                                                                                 {kAclGroupObj, 0, kAclNoId},
                                                                                 {kAclMask, 0, kAclNoId},
                                                                                 {kAclOther, 0, kAclNoId}}));
  EXPECT_FALSE(fs::exists(staging));
}

// The published file carries the attributes of the file it replaces at that moment, or none for a new
// name: here the file replaced (mode 0640, user.secret, and for the superuser another owner) is removed,
// or swapped for a file of this process's own at mode 0600, while the staging file is written.
TEST_P(StagedWrite, PublishedFileCarriesOnlyWhatItReplaces) {
  for (const bool swapped : {false, true}) {
    put("o", "old");
    fs::permissions(file("o"), fs::perms(0640));
    if (::setxattr(file("o").c_str(), "user.secret", "s", 1, 0) != 0) GTEST_SKIP() << "no user attributes here";
    if (kRoot) {
      ASSERT_EQ(::chown(file("o").c_str(), 65534, 65534), 0);
    }
    auto out = OutputFile::open(file("o"), "x");
    ASSERT_TRUE(out.has_value());
    // The file the write replaces is another's copy of the one the output saw, put there since.
    fs::copy_file(file("o"), file("o.copy"));
    fs::permissions(file("o.copy"), fs::perms(0640));
    ::setxattr(file("o.copy").c_str(), "user.secret", "s", 1, 0);
    if (kRoot) ::chown(file("o.copy").c_str(), 65534, 65534);
    fs::rename(file("o.copy"), file("o"));
    bool done = false;
    on_step([&](Step s) {
      if (s != Step::Write || std::exchange(done, true)) return 0;
      fs::remove(file("o"));
      if (swapped) {
        put("o", "mine");
        fs::permissions(file("o"), fs::perms(0600));
      }
      return 0;
    });
    ASSERT_TRUE(out->write("new", FileMode::unless_existing(0644)).has_value()) << swapped;
    struct stat st;
    ASSERT_EQ(::stat(file("o").c_str(), &st), 0);
    EXPECT_EQ(contents(file("o")), "new");
    EXPECT_EQ(st.st_mode & 07777, swapped ? 0600u : 0644u) << swapped;
    EXPECT_EQ(st.st_uid, ::geteuid()) << swapped;
    EXPECT_EQ(varnel::test_support::attribute_of(file("o"), "user.secret"), "<none>") << swapped;
    EXPECT_EQ(entries_in(dir), 1u) << swapped;
    fs::remove(file("o"));
  }
}

// What the caller protects is never replaced, not even when a program that takes no lock puts it at the
// name after the write's last check, just before the publish, carrying just what the file checked
// carried: it comes out of the exchange, is put back, and the write fails "File exists"; where the file
// system cannot exchange, the check made again just before the rename finds it. Should putting it back
// fail, it stays whole under the staging name, and the write fails as one whose new file is in place,
// naming where the key was left. An unprotected file put there the same way is replaced
// after a second decision, with its own mode carried over (0644, the same as the file checked, or 0640).
TEST_P(StagedWrite, NothingProtectedIsReplacedInTheLastStep) {
  fix_staging_names();
  const std::string staging = staging_of("m.json", "0123456789abcdef");
  for (const std::string c : {"protected", "put back fails", "unprotected, the same", "unprotected, another mode"}) {
    put("m.json", "old");
    put("key", "the only key");
    fs::permissions(file("m.json"), fs::perms(0644));
    fs::permissions(file("key"), fs::perms(c == "unprotected, another mode" ? 0640 : 0644));
    const FileId key = *id_of(file("key"));
    int calls = 0;
    on_step([&](Step s) {
      if (s != Step::Exchange) return 0;
      if (++calls == 1) fs::rename(file("key"), file("m.json"));
      return c == "put back fails" && calls == 2 ? EIO : 0;
    });
    const bool protect = !c.starts_with("unprotected");
    auto r = write_to(file("m.json"), "ours", FileMode::unless_existing(0600),
                      protect ? std::span(&key, 1) : std::span<const FileId>());
    if (!protect) {
      ASSERT_TRUE(r.has_value()) << c << ": " << r.error().message();
      EXPECT_EQ(contents(file("m.json")), "ours");
      EXPECT_EQ(mode_of(file("m.json")), c == "unprotected, the same" ? 0644u : 0640u) << c;
      EXPECT_EQ(calls, exchanges() ? 3 : 2) << c << ": the exchange, the exchange back, and the second one";
    } else if (c == "protected" || !exchanges()) {
      ASSERT_FALSE(r.has_value()) << c;
      EXPECT_EQ(r.error().message(), "writing " + file("m.json"));
      EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
      EXPECT_EQ(id_of(file("m.json")), key);
      EXPECT_EQ(contents(file("m.json")), "the only key");
    } else {
      // The new file stands at the name, and the failure says so, and where the key was left.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(),
                file("m.json") + " is written; the file put there meanwhile is left at " + staging);
      EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Input/output error (os error 5)"});
      EXPECT_TRUE(r.error().file_in_place());
      EXPECT_EQ(contents(file("m.json")), "ours");
      EXPECT_EQ(id_of(staging), key);
      EXPECT_EQ(contents(staging), "the only key");
      fs::remove(staging);
    }
    EXPECT_EQ(entries_in(dir), 1u) << c;
    fs::remove(file("m.json"));
  }
}

// Programs that take no lock put one file at the name after the write's check, and another between its
// exchange and its exchange back (so that the exchange back brings that one out): what came out of the
// exchange goes back to the name, the later file stays whole under the staging name, where it landed, and
// the write decides again over the file at the name, from a fresh staging file (the first one is gone with
// the name it stood at): carrying that file's mode (0640, or 0644 as the file checked had); or, where it is
// a file the write protects, refused, and the protected file stays at its name.
TEST_P(StagedWrite, FilesOfWritersThatTakeNoLockStayWhereTheyLand) {
  if (!exchanges()) GTEST_SKIP() << "no exchange back without an exchange";
  static int drawn;
  const struct {
    unsigned mode;
    bool protect;
  } cases[] = {{0640, false}, {0644, false}, {0644, true}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.mode) + (c.protect ? ", protected" : "");
    drawn = 0;
    testing::set_staging_name_hook([] { return std::string(16, "abcdefgh"[drawn++ % 8]); });
    const std::string staging = staging_of("m.json", std::string(16, 'a'));  // the first staging file's
    put("m.json", "old");
    fs::permissions(file("m.json"), fs::perms(0644));
    put("second", "second");
    fs::permissions(file("second"), fs::perms(c.mode));
    const FileId second = *id_of(file("second"));
    int calls = 0;
    on_step([&](Step s) {
      if (s != Step::Exchange) return 0;
      if (++calls == 1) fs::rename(file("second"), file("m.json"));
      if (calls == 2) {
        put("next", "third");
        fs::rename(file("next"), file("m.json"));
      }
      return 0;
    });
    auto r = write_to(file("m.json"), "ours", FileMode::unless_existing(0600),
                      c.protect ? std::span(&second, 1) : std::span<const FileId>());
    EXPECT_EQ(contents(staging), "third") << what;
    if (c.protect) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
      EXPECT_EQ(id_of(file("m.json")), second);
    } else {
      ASSERT_TRUE(r.has_value()) << what << ": " << r.error().message();
      EXPECT_EQ(contents(file("m.json")), "ours") << what;
      EXPECT_EQ(mode_of(file("m.json")), c.mode) << what;
    }
    EXPECT_EQ(entries_in(dir), 2u) << what;
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
  }
}

// A kill at any step of that last exchange leaves the protected file whole in its folder: at the name, or
// under the staging name it was exchanged to; and nothing empty or partial at the name.
TEST_P(StagedWrite, ProtectedFileStaysWholeWhateverStepIsKilled) {
  if (!exchanges()) GTEST_SKIP() << "no exchange to be killed in";
  const std::string bytes(100'000, 'n');
  for (const int killed_at : {1, 2}) {  // the exchange, the exchange back
    put("m.json", "old");
    put("key", "the only key");
    const FileId key = *id_of(file("key"));
    const pid_t child = ::fork();
    if (child == 0) {
      int calls = 0;
      on_step([&](Step s) {
        if (s != Step::Exchange) return 0;
        if (++calls == 1) fs::rename(file("key"), file("m.json"));
        if (calls == killed_at) ::raise(SIGKILL);
        return 0;
      });
      (void)write_to(file("m.json"), bytes, kExactly0644, std::span(&key, 1));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << killed_at;
    const std::string now = contents(file("m.json"));
    EXPECT_TRUE(now == "the only key" || now == bytes) << killed_at << ": " << now.size() << " bytes";
    int keys = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (id_of(entry.path().string()) == key) {
        ++keys;
        EXPECT_EQ(contents(entry.path()), "the only key");
      }
    }
    EXPECT_EQ(keys, 1) << killed_at;
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
  }
}

// A write that may replace only what stood at its path when it was opened (a new seed) fails "File
// exists" when anything else stands there by then, and leaves that file as it is: put there before the
// write, or at the publish itself (the new name taken; another file there by the time the writer takes
// its lock, or by its exchange).
TEST_P(StagedWrite, OnlyWhatWasSeenIsReplaced) {
  const struct {
    bool existing;
    std::optional<Step> at;  // none: before the write
  } cases[] = {
      {false, std::nullopt}, {false, Step::Link}, {true, std::nullopt}, {true, Step::Lock}, {true, Step::Exchange}};
  for (const auto& c : cases) {
    const std::string what = std::string(c.existing ? "existing" : "new") + ", step " +
                             (c.at ? std::to_string(static_cast<int>(*c.at)) : "none");
    if (c.existing) put("s.seed", "our older seed");
    auto out = OutputFile::open(file("s.seed"), "x");
    ASSERT_TRUE(out.has_value());
    const auto theirs = [this] {
      put("theirs", "their seed");
      fs::rename(file("theirs"), file("s.seed"));
    };
    if (!c.at) theirs();
    bool done = false;
    on_step([&](Step s) {
      if (s == c.at && !std::exchange(done, true)) theirs();
      return 0;
    });
    auto r = out->write("new seed", FileMode::exactly(0600), {}, Replaces::OnlyWhatWasSeen);
    ASSERT_FALSE(r.has_value()) << what;
    EXPECT_EQ(r.error().message(), "writing " + file("s.seed")) << what;
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"}) << what;
    EXPECT_EQ(contents(file("s.seed")), "their seed") << what;
    EXPECT_EQ(entries_in(dir), 1u) << what;
    fs::remove(file("s.seed"));
    on_step(nullptr);
  }
  // What it saw is replaced.
  put("s.seed", "our older seed");
  ASSERT_TRUE(write_to(file("s.seed"), "new seed", FileMode::exactly(0600), {}, Replaces::OnlyWhatWasSeen));
  EXPECT_EQ(contents(file("s.seed")), "new seed");
}

// Writers that take turns at the steps that put a file at a name (exchanges, renames, links), each in a
// thread of its own: a writer stops before each such step until its turn lets it go, and a turn waits a
// while for the writer to stop there (a writer waiting for a lock never does).
class Turns {
 public:
  // Called by writer `w` before a step that puts a file at a name.
  void arrive(int w, Step step) {
    std::unique_lock lock(m_);
    taken_[w].push_back(step);
    ++arrivals_[w];
    waiting_[w] = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return permitted_[w] || free_; });
    permitted_[w] = waiting_[w] = false;
  }
  void finished(int w) {
    const std::lock_guard lock(m_);
    done_[w] = true;
    cv_.notify_all();
  }
  // Lets writer `w` take the step it stops at, should it stop there within a while, and waits until it
  // stops again or is done.
  void let_go(int w) {
    std::unique_lock lock(m_);
    if (!cv_.wait_for(lock, kWhile, [&] { return waiting_[w] || done_[w]; }) || done_[w]) return;
    const int before = arrivals_[w];
    permitted_[w] = true;
    cv_.notify_all();
    cv_.wait_for(lock, kWhile, [&] { return arrivals_[w] > before || done_[w]; });
  }
  bool all_done() {
    const std::lock_guard lock(m_);
    return std::ranges::all_of(done_, [](bool d) { return d; });
  }
  void let_all_go() {
    const std::lock_guard lock(m_);
    free_ = true;
    cv_.notify_all();
  }
  std::vector<Step> taken(int w) {
    const std::lock_guard lock(m_);
    return taken_[w];
  }

 private:
  static constexpr auto kWhile = std::chrono::milliseconds(200);
  std::mutex m_;
  std::condition_variable cv_;
  std::array<bool, 3> waiting_{}, permitted_{}, done_{};
  std::array<int, 3> arrivals_{};
  std::array<std::vector<Step>, 3> taken_;
  bool free_ = false;
};
thread_local int t_writer = -1;

// Of three writers that may replace only what they saw (three rotations over one --new-key), all of
// which looked at the entry before any writes (a seed there, or a free name), exactly one publishes;
// every other fails "File exists" and leaves nothing under a staging name, and never puts its file at the
// name, not even for an instant. They take turns at their exchanges, renames and links: the interleaving
// in which, without the writers' lock, the winner's file ends under another's staging name
// (where names are exchanged) or each writer replaces the last (where a plain rename stands in).
TEST_P(StagedWrite, OfWritersThatSawOneEntryExactlyOnePublishes) {
  for (const bool existing : {true, false}) {
    if (existing) put("s.seed", "older seed");
    std::vector<OutputFile> outs;
    for (int w = 0; w < 3; ++w) {
      auto out = OutputFile::open(file("s.seed"), "x");
      ASSERT_TRUE(out.has_value());
      outs.push_back(std::move(*out));
    }
    Turns turns;
    on_step([&](Step s) {
      if (t_writer >= 0 && (s == Step::Exchange || s == Step::Rename || s == Step::Link)) turns.arrive(t_writer, s);
      return 0;
    });
    std::array<std::optional<std::expected<void, WriteError>>, 3> results;
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
      writers.emplace_back([&, w] {
        t_writer = w;
        results[w] = outs[w].write("seed " + std::to_string(w), FileMode::exactly(0600), {}, Replaces::OnlyWhatWasSeen);
        turns.finished(w);
      });
    }
    for (int round = 0; round < 20 && !turns.all_done(); ++round)
      for (int w = 0; w < 3; ++w) turns.let_go(w);
    turns.let_all_go();
    for (std::thread& t : writers) t.join();
    on_step(nullptr);

    const std::string what = existing ? "over a seed" : "at a free name";
    int winners = 0;
    for (int w = 0; w < 3; ++w) {
      ASSERT_TRUE(results[w].has_value());
      const auto& r = *results[w];
      if (r.has_value()) {
        ++winners;
        EXPECT_EQ(contents(file("s.seed")), "seed " + std::to_string(w)) << what;
        continue;
      }
      EXPECT_EQ(r.error().message(), "writing " + file("s.seed")) << what;
      EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"}) << what;
      if (existing) {
        EXPECT_FALSE(
            std::ranges::any_of(turns.taken(w), [](Step s) { return s == Step::Exchange || s == Step::Rename; }))
            << what << ": writer " << w << " put its file at the name";
      }
    }
    EXPECT_EQ(winners, 1) << what;
    EXPECT_EQ(entries_in(dir), 1u) << what;
    fs::remove(file("s.seed"));
  }
}

// The masks of the events `watch` (an inotify instance that does not block) holds by now.
std::vector<std::uint32_t> events_of(int watch) {
  std::vector<std::uint32_t> masks;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      masks.push_back(e->mask);
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return masks;
}

// A copy of sleep(1) at `path`, running until this goes: a file a program runs from.
class RunningProgram {
 public:
  explicit RunningProgram(const std::string& path) {
    fs::copy_file("/bin/sleep", path);
    fs::permissions(path, fs::perms(0755));
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(path.c_str(), "sleep", "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(started[1]);
    char b;
    running_ = pid_ > 0 && ::read(started[0], &b, 1) == 0;  // the pipe closes at the exec
    ::close(started[0]);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  bool running() const noexcept { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

// Takes the lock that a new seed's write takes on the seed it replaces, as another such write, or a reader
// of that seed, would: a descriptor that holds it until it is closed.
int hold_lock(const std::string& seed) {
  const int fd = ::open(seed.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
  return fd;
}

// A new seed at `path`, written as a rotation writes it: only over what stood there when it was opened.
std::expected<void, WriteError> write_seed(const std::string& path, std::string_view bytes) {
  return write_to(path, bytes, FileMode::exactly(0600), {}, Replaces::OnlyWhatWasSeen);
}

// A new seed's write waits while another holds the lock on the seed it replaces, and publishes once that
// one lets go (here at the write's third attempt); a lock held past five seconds (by a writer stopped or
// stuck, or by a reader of the seed) fails the write with EAGAIN, and nothing is replaced. A lock found
// held is answered EWOULDBLOCK, or EACCES on some file systems: waited for, either way. A lock the file
// system refuses fails the write at once.
TEST_F(AtomicWrite, ANewSeedWaitsForTheLockOnTheSeedItReplaces) {
  put("s.seed", "old");
  int attempts = 0;
  int held = hold_lock(file("s.seed"));
  std::string at_release;
  on_step([&](Step s) {
    if (s == Step::Lock && ++attempts == 3) {
      at_release = contents(file("s.seed"));
      ::close(std::exchange(held, -1));
    }
    return 0;
  });
  ASSERT_TRUE(write_seed(file("s.seed"), "new").has_value());
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(at_release, "old") << "published while the lock was held";
  EXPECT_EQ(contents(file("s.seed")), "new");

  for (const int busy : {EWOULDBLOCK, EACCES}) {
    attempts = 0;
    on_step([&](Step s) { return s == Step::Lock && ++attempts == 1 ? busy : 0; });
    ASSERT_TRUE(write_seed(file("s.seed"), "newer").has_value()) << busy;
    EXPECT_EQ(attempts, 2) << busy;
  }

  const int kept = hold_lock(file("s.seed"));
  attempts = 0;
  on_step([&](Step s) {
    attempts += s == Step::Lock ? 1 : 0;
    return 0;
  });
  auto r = write_seed(file("s.seed"), "newest");
  ::close(kept);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "renaming into " + file("s.seed"));
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Resource temporarily unavailable (os error 11)"});
  EXPECT_GT(attempts, 1);
  EXPECT_EQ(contents(file("s.seed")), "newer");

  attempts = 0;
  on_step([&](Step s) { return s == Step::Lock && ++attempts == 1 ? ENOLCK : 0; });
  r = write_seed(file("s.seed"), "newest");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"No locks available (os error 37)"});
  EXPECT_EQ(attempts, 1);
  EXPECT_EQ(contents(file("s.seed")), "newer");
  EXPECT_EQ(entries_in(dir), 1u);
}

// Where the file system locks only a file open for writing (NFS answers EBADF for one open for reading),
// the seed replaced is opened anew for writing and locked so: that very file, not what its name holds by
// then. Here another rotation's seed is put at the name as it is opened: the write then finds it there
// and fails "File exists", and that seed is never opened for writing.
TEST_P(StagedWrite, ANewSeedLocksTheSeedOpenForWritingWhereTheFileSystemAsks) {
  for (const bool replaced_meanwhile : {false, true}) {
    put("s.seed", "old");
    put("theirs", "their seed");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const int their_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, file("s.seed").c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
    ASSERT_GE(::inotify_add_watch(their_watch, file("theirs").c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
    int attempts = 0, reopened = 0;
    on_step([&](Step s) {
      if (s == Step::OpenForLock && ++reopened == 1 && replaced_meanwhile) fs::rename(file("theirs"), file("s.seed"));
      return s == Step::Lock && ++attempts == 1 ? EBADF : 0;
    });
    auto r = write_seed(file("s.seed"), "new");
    EXPECT_EQ(attempts, 2) << replaced_meanwhile;
    EXPECT_EQ(reopened, 1) << replaced_meanwhile;
    int closed_after_writing = 0;
    for (const std::uint32_t mask : events_of(watch)) {
      closed_after_writing += (mask & IN_CLOSE_WRITE) != 0 ? 1 : 0;
      EXPECT_EQ(mask & IN_MODIFY, 0u) << "the seed replaced was written";
    }
    EXPECT_EQ(closed_after_writing, 1) << replaced_meanwhile << ": opened for writing once";
    for (const std::uint32_t mask : events_of(their_watch))
      EXPECT_EQ(mask & (IN_CLOSE_WRITE | IN_MODIFY), 0u) << "the other seed was opened for writing";
    ::close(watch);
    ::close(their_watch);
    if (replaced_meanwhile) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
      EXPECT_EQ(contents(file("s.seed")), "their seed");
    } else {
      ASSERT_TRUE(r.has_value()) << r.error().message() << ": " << r.error().causes().front();
      EXPECT_EQ(contents(file("s.seed")), "new");
      fs::remove(file("theirs"));
    }
    EXPECT_EQ(entries_in(dir), 1u) << replaced_meanwhile;
    fs::remove(file("s.seed"));
  }
}

// A writer that waited for the lock and gets it once the writer that held it has published over the seed
// (here the test: it puts its own seed at the name and lets go) finds another seed there: it fails "File
// exists", and never puts its file at the name, not even for an instant.
TEST_P(StagedWrite, ANewSeedWhoseSeedWasReplacedWhileItWaitedFails) {
  put("s.seed", "old");
  int held = hold_lock(file("s.seed"));
  int attempts = 0, publishes = 0;
  on_step([&](Step s) {
    if (s == Step::Exchange || s == Step::Rename) ++publishes;
    if (s == Step::Lock && ++attempts == 2) {
      put("theirs", "their seed");
      fs::rename(file("theirs"), file("s.seed"));
      ::close(std::exchange(held, -1));
    }
    return 0;
  });
  auto r = write_seed(file("s.seed"), "ours");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
  EXPECT_EQ(contents(file("s.seed")), "their seed");
  EXPECT_EQ(publishes, 0) << "its file was put at the name";
  EXPECT_EQ(entries_in(dir), 1u);
}

// The lock goes as soon as the seed is published: a writer that saw the same seed and asks for the lock
// while the first one syncs its folder gets it at its first attempt, and fails "File exists" at once.
TEST_F(AtomicWrite, TheLockGoesRightAfterThePublish) {
  put("s.seed", "old");
  static thread_local bool t_second = false;
  std::promise<void> at_lock, go;
  std::shared_future<void> going = go.get_future().share();
  bool let_go = false;
  int second_attempts = 0;
  std::optional<std::expected<void, WriteError>> second_result;
  std::thread second;
  const auto finish_second = [&] {
    if (!std::exchange(let_go, true)) go.set_value();
    if (second.joinable()) second.join();
  };
  on_step([&](Step s) {
    if (t_second) {
      if (s == Step::Lock && ++second_attempts == 1) {
        at_lock.set_value();
        going.wait();
      }
      return 0;
    }
    if (s == Step::SyncDirectory) finish_second();
    return 0;
  });
  second = std::thread([&] {
    t_second = true;
    second_result = write_seed(file("s.seed"), "second");
    if (second_attempts == 0) at_lock.set_value();  // it never asked for the lock: the test fails below
  });
  at_lock.get_future().wait();  // the second writer saw the old seed and is about to ask for its lock
  auto first = write_seed(file("s.seed"), "first");
  finish_second();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second_result.has_value());
  ASSERT_FALSE(second_result->has_value());
  EXPECT_EQ(second_result->error().causes(), std::vector<std::string>{"File exists (os error 17)"});
  EXPECT_EQ(second_attempts, 1) << "the second writer waited through the first one's sync";
  EXPECT_EQ(contents(file("s.seed")), "first");
}

// The superuser and the seed's owner both replace one seed they saw: the owner's write holds the lock on
// the seed from its check to its publish, and the superuser's, which asks for it meanwhile, waits; once the
// owner has published it finds the owner's seed there and fails "File exists", its file never put at the
// name. Exactly one seed is stored, the owner's, however the file system renames.
TEST_P(StagedWrite, TheSuperuserAndTheOwnerOfASeedExcludeOneAnother) {
  if (!kRoot) GTEST_SKIP() << "another user's run is made by the superuser";
  fs::create_directory(file("owner"));
  ASSERT_EQ(::chown(file("owner").c_str(), 65534, 65534), 0);
  const std::string seed = put("owner/s.seed", "old");
  ASSERT_EQ(::chown(seed.c_str(), 65534, 65534), 0);
  fs::permissions(seed, fs::perms(0600));
  auto superusers = OutputFile::open(seed, "x");
  ASSERT_TRUE(superusers.has_value());
  int at_publish[2], go[2];
  ASSERT_EQ(::pipe2(at_publish, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  const pid_t owner = ::fork();
  if (owner == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    bool paused = false;
    on_step([&](Step s) {
      if ((s == Step::Exchange || s == Step::Rename) && !std::exchange(paused, true)) {
        char b = 0;
        (void)!::write(at_publish[1], &b, 1);
        (void)!::read(go[0], &b, 1);
      }
      return 0;
    });
    ::_exit(write_seed(seed, "the owner's seed").has_value() ? 0 : 1);
  }
  ::close(at_publish[1]);
  ::close(go[0]);
  char b = 0;
  ASSERT_EQ(::read(at_publish[0], &b, 1), 1) << "the owner's write reached its publish";
  int attempts = 0, publishes = 0;
  bool released = false;
  const auto release = [&] {
    if (!std::exchange(released, true)) (void)!::write(go[1], &b, 1);
  };
  on_step([&](Step s) {
    if (s == Step::Exchange || s == Step::Rename) ++publishes;
    if (s == Step::Lock && ++attempts == 2) release();  // the first attempt found the owner's lock
    return 0;
  });
  auto r = superusers->write("the superuser's seed", FileMode::exactly(0600), {}, Replaces::OnlyWhatWasSeen);
  release();
  int status = 0;
  ASSERT_EQ(::waitpid(owner, &status, 0), owner);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the owner's write failed";
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
  EXPECT_GE(attempts, 2) << "the superuser's write did not wait for the owner's lock";
  EXPECT_EQ(publishes, 0);
  EXPECT_EQ(contents(seed), "the owner's seed");
  EXPECT_EQ(entries_in(dir / "owner"), 1u);
  ::close(at_publish[0]);
  ::close(go[1]);
}

// A process that takes locks on what it may read (here, as the superuser, another user who may only read
// the output and its folder) holds no write up: read locks of every kind on the output, a lock on the
// folder, held until both writes are done. A write that may replace whatever is there takes no lock; a
// new seed takes one only on the seed it replaces, which that user cannot open. (Run by that seed's owner
// alone, the reader may read the seed, and so may hold its write up: it is left out.)
TEST_P(StagedWrite, LocksOfOtherProcessesHoldNoWriteUp) {
  put("m.json", "old");
  fs::permissions(file("m.json"), fs::perms(0644));
  put("s.seed", "old seed");
  fs::permissions(file("s.seed"), fs::perms(0600));
  std::vector<std::string> readable = {file("m.json")};
  if (kRoot) readable.push_back(file("s.seed"));
  varnel::test_support::LockingReader reader(readable, {dir.string()});
  EXPECT_EQ(reader.taken(), 4) << "every lock taken on the output and the folder, none on the seed";
  int locks = 0;
  on_step([&](Step s) {
    locks += s == Step::Lock ? 1 : 0;
    return 0;
  });
  auto manifest = write_to(file("m.json"), "new", kExactly0644);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().message() << ": " << manifest.error().causes().front();
  EXPECT_EQ(locks, 0);
  auto seed = write_seed(file("s.seed"), "new seed");
  ASSERT_TRUE(seed.has_value()) << seed.error().message() << ": " << seed.error().causes().front();
  EXPECT_EQ(locks, 1);
  EXPECT_TRUE(reader.release()) << "the locks were held all along";
  EXPECT_EQ(contents(file("m.json")), "new");
  EXPECT_EQ(contents(file("s.seed")), "new seed");
  EXPECT_EQ(entries_in(dir), 2u);
}

// Whatever stands at a name the writer tries but did not make, or that another user put in the folder,
// is neither opened, nor locked, nor written, nor removed, and holds no write up: a hard link to a program
// that runs or to a file another process holds locks on, a FIFO, a link, a folder, another user's file.
// Here they stand at the staging names each write draws first, and at the names where lock files of
// writers once stood; a manifest and a new seed are written past them.
TEST_P(StagedWrite, WhatStandsAtAnyOtherNameIsLeftAlone) {
  const std::string program = file("program");
  const RunningProgram running(program);
  ASSERT_TRUE(running.running());
  const std::string locked = put("locked", "a file another process locks");
  put("target", "a link's target");
  varnel::test_support::LockingReader reader({locked}, {});
  static int drawn;
  testing::set_staging_name_hook([] { return std::string(16, static_cast<char>('a' + drawn++ % 16)); });
  std::vector<std::string> planted;
  const auto plant = [&](const std::string& at, int kind) {
    planted.push_back(at);
    switch (kind) {
      case 0: fs::create_hard_link(program, at); break;
      case 1: fs::create_hard_link(locked, at); break;
      case 2: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
      case 3: fs::create_symlink(file("target"), at); break;
      case 4: fs::create_directory(at); break;
      default:
        put(fs::path(at).filename().string(), "another user's");
        ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
    }
  };
  const int kinds = kRoot ? 6 : 5;
  for (const std::string name : {"m.json", "s.seed"}) {
    put(name, "old");
    for (int k = 0; k < kinds; ++k) plant(staging_of(name, std::string(16, static_cast<char>('a' + k))), k);
    for (const uid_t user : {0u, 65534u})
      plant(file("." + name + "." + std::to_string(user) + ".lock"), user == 0 ? 0 : 1);
  }
  std::vector<struct stat> before(planted.size());
  for (std::size_t i = 0; i < planted.size(); ++i) ASSERT_EQ(::lstat(planted[i].c_str(), &before[i]), 0);
  // Each planted file, and what a link or hard link leads to.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  for (const std::string& at : planted)
    ASSERT_GE(::inotify_add_watch(watch, at.c_str(), IN_OPEN | IN_MODIFY), 0) << at;

  int locks = 0;
  on_step([&](Step s) {
    locks += s == Step::Lock ? 1 : 0;
    return 0;
  });
  drawn = 0;
  auto manifest = write_to(file("m.json"), "new", kExactly0644);
  drawn = 0;
  auto seed = write_seed(file("s.seed"), "new seed");
  EXPECT_TRUE(reader.release()) << "the other process held its locks all along";
  ASSERT_TRUE(manifest.has_value()) << manifest.error().message() << ": " << manifest.error().causes().front();
  ASSERT_TRUE(seed.has_value()) << seed.error().message() << ": " << seed.error().causes().front();
  EXPECT_EQ(locks, 1) << "the seed replaced, and nothing else";
  EXPECT_EQ(events_of(watch), std::vector<std::uint32_t>{});
  ::close(watch);
  for (std::size_t i = 0; i < planted.size(); ++i) {
    struct stat after;
    ASSERT_EQ(::lstat(planted[i].c_str(), &after), 0) << planted[i] << ": removed";
    EXPECT_EQ(FileId::of(after), FileId::of(before[i])) << planted[i];
    EXPECT_EQ(after.st_mode, before[i].st_mode) << planted[i];
    EXPECT_EQ(after.st_mtim.tv_nsec, before[i].st_mtim.tv_nsec) << planted[i];
  }
  EXPECT_EQ(contents(file("m.json")), "new");
  EXPECT_EQ(contents(file("s.seed")), "new seed");
  EXPECT_EQ(contents(locked), "a file another process locks");
}

// The file replaced is opened to read what it carries, never for writing where it may be read: so a file
// that a program runs from is replaced (an open for writing fails "Text file busy"), and whoever watches
// the old file never sees it written: a seed's neither.
TEST_F(AtomicWrite, TheFileReplacedIsOpenedForReadingOnly) {
  const std::string program = file("program");
  const RunningProgram running(program);
  ASSERT_TRUE(running.running());
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(::inotify_add_watch(watch, program.c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
  auto r = write_to(program, "replaced", FileMode::unless_existing(0644));
  ASSERT_TRUE(r.has_value()) << r.error().message() << ": " << r.error().causes().front();
  EXPECT_EQ(contents(program), "replaced");
  // A new seed, which locks the seed it replaces, locks it open for reading.
  put("s.seed", "old seed");
  ASSERT_GE(::inotify_add_watch(watch, file("s.seed").c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
  ASSERT_TRUE(write_seed(file("s.seed"), "new seed").has_value());
  EXPECT_EQ(contents(file("s.seed")), "new seed");
  for (const std::uint32_t mask : events_of(watch))
    EXPECT_EQ(mask & (IN_CLOSE_WRITE | IN_MODIFY), 0u) << "the file replaced was opened for writing";
  ::close(watch);
}

// What the writer opens to read the file it replaces is the file it looked at: a FIFO or a link put at the
// name meanwhile is not opened through (a FIFO's open would wait for a writer for good; a link's target
// would be opened), and the write decides again, refusing what it finds there.
TEST_F(AtomicWrite, AFifoOrALinkPutAtTheNameWhileTheWriterLooksIsNotOpened) {
  put("target", "a file elsewhere");
  for (const std::string_view put_there : {"fifo", "link"}) {
    put("m.json", "old");
    auto out = OutputFile::open(file("m.json"), "x");
    ASSERT_TRUE(out.has_value());
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, file("target").c_str(), IN_OPEN), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      on_step([&](Step s) {
        if (s == Step::Look) {
          fs::remove(file("m.json"));
          if (put_there == "fifo")
            ::mkfifo(file("m.json").c_str(), 0644);
          else
            fs::create_symlink(file("target"), file("m.json"));
        }
        return 0;
      });
      auto r = out->write("new", kExactly0644);
      const bool refused = !r && r.error().causes() == std::vector<std::string>{"File exists (os error 17)"};
      ::_exit(refused ? 0 : 1);
    }
    // A write that opened the FIFO to wait for a writer would never end: the test would fail at its
    // time limit.
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << put_there << ": not refused";
    EXPECT_EQ(events_of(watch), std::vector<std::uint32_t>{}) << put_there << ": the link's target was opened";
    ::close(watch);
    EXPECT_EQ(contents(file("target")), "a file elsewhere");
    fs::remove(file("m.json"));
  }
}

// A writer that lost the publish to another decides again over the file now at the name: it publishes
// the staging file it has where that file carries just what the one it replaced carried, and makes a
// fresh one, carrying what that file carries, where it differs in its mode (kept here), its owner, its
// group or an extended attribute, or is gone. The other file is put at the name just before the publish.
TEST_F(AtomicWrite, StagingFileIsMadeAgainForAFileThatCarriesOtherAttributes) {
  const struct {
    const char* change;
    bool root_only;
  } cases[] = {{"nothing", false}, {"mode", false}, {"attribute", false}, {"owner", true}, {"group", true}};
  for (const auto& c : cases) {
    if (c.root_only && !kRoot) continue;
    const std::string_view change = c.change;
    put("m.json", "old");
    fs::permissions(file("m.json"), fs::perms(0644));
    int created = 0;
    bool swapped = false, unsupported = false;
    on_step([&](Step s) {
      created += s == Step::Create ? 1 : 0;
      if (s != Step::Link || std::exchange(swapped, true)) return 0;
      fs::copy_file(file("m.json"), file("next"));
      fs::permissions(file("next"), fs::perms(change == "mode" ? 0640 : 0644));
      if (change == "attribute") unsupported = ::setxattr(file("next").c_str(), "user.tag", "t", 1, 0) != 0;
      if (change == "owner") ::chown(file("next").c_str(), 65534, static_cast<gid_t>(-1));
      if (change == "group") ::chown(file("next").c_str(), static_cast<uid_t>(-1), 65534);
      fs::rename(file("next"), file("m.json"));
      return 0;
    });
    ASSERT_TRUE(write_to(file("m.json"), "ours", FileMode::unless_existing(0600)).has_value()) << change;
    struct stat st;
    ASSERT_EQ(::stat(file("m.json").c_str(), &st), 0);
    EXPECT_EQ(contents(file("m.json")), "ours") << change;
    if (!unsupported) {  // a file system without user attributes has nothing to swap in
      EXPECT_EQ(created, change == "nothing" ? 1 : 2) << change;
      EXPECT_EQ(varnel::test_support::attribute_of(file("m.json"), "user.tag"), change == "attribute" ? "t" : "<none>")
          << change;
    }
    EXPECT_EQ(st.st_mode & 0777, change == "mode" ? 0640u : 0644u) << change;
    EXPECT_EQ(st.st_uid, change == "owner" ? 65534u : ::geteuid()) << change;
    EXPECT_EQ(st.st_gid, change == "group" ? 65534u : ::getegid()) << change;
    EXPECT_EQ(entries_in(dir), 1u) << change;
    fs::remove(file("m.json"));
  }

  // A file gone by the publish: the name is made anew, by a file that takes what a new file takes (here the
  // access ACL of its folder's default ACL), which a staging file made to replace a file without one drops.
  if (!folder_with_default_acl("inherits")) return;  // no ACLs on this file system
  put("inherits/m.json", "old");
  ::removexattr(file("inherits/m.json").c_str(), "system.posix_acl_access");
  int created = 0;
  on_step([&](Step s) {
    created += s == Step::Create ? 1 : 0;
    if (s == Step::Link) fs::remove(file("inherits/m.json"));
    return 0;
  });
  ASSERT_TRUE(write_to(file("inherits/m.json"), "ours", FileMode::exactly(0600)).has_value());
  EXPECT_EQ(created, 2);
  EXPECT_NE(varnel::test_support::attribute_of(file("inherits/m.json"), "system.posix_acl_access"), "<none>");
}

// A file the caller protects is refused whatever kind of output the path resolves to, at each resolution:
// a descriptor of this process's own (/proc/self/fd/N, written into as it stands), another process's
// descriptor (/proc/PID/fd/N, written in place), or another name of the file (replaced whole). The link
// leads there when the output is opened, or is pointed there while the write is under way, after the
// output was resolved to a new name. The write fails "File exists", and the file stays whole.
TEST_F(AtomicWrite, ProtectedFileIsRefusedWhereverThePathLeads) {
  put("key", "the only key");
  const FileId key = *id_of(file("key"));
  const int mine = ::open(file("key").c_str(), O_RDWR | O_CLOEXEC);  // as a shell's 3<>key gives it
  ASSERT_GE(mine, 0);
  const ProcessHolding other(mine);
  fs::create_hard_link(file("key"), file("key.again"));
  const std::string targets[] = {"/proc/self/fd/" + std::to_string(mine), other.name(), file("key.again")};
  for (const std::string& target : targets) {
    for (const bool under_way : {false, true}) {
      const std::string what = target + (under_way ? ", pointed there under way" : "");
      fs::create_symlink(under_way ? "new.json" : target, file("out"));
      bool pointed = false;
      on_step([&](Step s) {
        if (!under_way || s != Step::Sync || std::exchange(pointed, true)) return 0;
        fs::remove(file("out"));
        fs::create_symlink(target, file("out"));
        return 0;
      });
      auto r = write_to(file("out"), "an attestation", kExactly0644, std::span(&key, 1));
      ASSERT_FALSE(r.has_value()) << what;
      EXPECT_EQ(r.error().message(), "writing " + file("out")) << what;
      EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"}) << what;
      EXPECT_EQ(contents(file("key")), "the only key") << what;
      EXPECT_EQ(id_of(file("key")), key) << what;
      EXPECT_FALSE(fs::exists(file("new.json"))) << what;
      EXPECT_EQ(entries_in(dir), 3u) << what;
      fs::remove(file("out"));
    }
  }
  ::close(mine);
}

// Another user's file in a shared sticky folder is refused as the kernel refuses it to an open that may
// create it, at the protection levels given (fs.protected_regular and fs.protected_fifos): a regular file
// replaced, when the output is opened or when it is put at the name meanwhile, and a FIFO written in
// place. With the protection off, both are written, and the file stays the other user's.
TEST_F(AtomicWrite, AnotherUsersFileInASharedStickyFolderIsRefused) {
  if (!kRoot) GTEST_SKIP() << "another user's file is made by the superuser";
  fs::create_directory(file("shared"));
  fs::permissions(file("shared"), fs::perms(01777));
  const auto theirs = [this](const std::string& name, std::string_view bytes) {
    put("shared/" + name, bytes);
    ::chown(file("shared/" + name).c_str(), 65534, 65534);
    fs::permissions(file("shared/" + name), fs::perms(0666));
  };
  for (const int level : {1, 0}) {
    testing::set_sticky_protection(testing::StickyProtection{level, level});
    theirs("theirs.json", "their document");
    theirs("incoming.json", "their other document");
    put("shared/mine.json", "my document");
    varnel::test_support::FifoReader reader(file("shared/theirs.fifo"));
    ASSERT_TRUE(reader.made());
    ::chown(reader.path().c_str(), 65534, 65534);
    on_step([&](Step s) {
      if (s == Step::Sync && fs::exists(file("shared/incoming.json")))
        fs::rename(file("shared/incoming.json"), file("shared/mine.json"));
      return 0;
    });
    const std::string outputs[] = {file("shared/theirs.json"), file("shared/mine.json"), reader.path()};
    for (const std::string& out : outputs) {
      auto r = write_to(out, "ours", FileMode::unless_existing(0644));
      if (level == 1) {
        ASSERT_FALSE(r.has_value()) << out;
        EXPECT_EQ(r.error().message(), "writing " + out);
        EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Permission denied (os error 13)"}) << out;
      } else {
        ASSERT_TRUE(r.has_value()) << out << ": " << r.error().message();
      }
    }
    EXPECT_EQ(reader.finish(), level == 1 ? "" : "ours");
    EXPECT_EQ(contents(file("shared/theirs.json")), level == 1 ? "their document" : "ours");
    EXPECT_EQ(contents(file("shared/mine.json")), level == 1 ? "their other document" : "ours");
    struct stat st;
    ASSERT_EQ(::stat(file("shared/mine.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u) << level;
    fs::remove_all(file("shared"));
    fs::create_directory(file("shared"));
    fs::permissions(file("shared"), fs::perms(01777));
  }
}

// A FIFO resolved as the output that is gone by its write (its open fails) is that change: the path is
// resolved again, and the new file made at its name.
TEST_F(AtomicWrite, FifoGoneByItsWriteIsDecidedAgain) {
  ASSERT_EQ(::mkfifo(file("p").c_str(), 0644), 0);
  auto out = OutputFile::open(file("p"), "x");
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->kind(), OutputFile::Kind::InPlace);
  bool gone = false;
  on_step([&](Step s) {
    if (s == Step::OpenInPlace && !std::exchange(gone, true)) fs::remove(file("p"));
    return 0;
  });
  ASSERT_TRUE(out->write("ours", kExactly0644).has_value());
  EXPECT_TRUE(fs::is_regular_file(file("p")));
  EXPECT_EQ(contents(file("p")), "ours");
}

// A file that vanishes while it is looked at (when the output is opened, or when it is written), or at the
// exchange itself, is decided again, never a failure: the file is created anew, with a new file's mode.
// One turned into a link meanwhile is refused, as any link put at the name is, and nothing is written
// through it.
TEST_P(StagedWrite, AnEntryThatVanishesIsDecidedAgain) {
  const struct {
    bool at_open;
    Step step;
    const char* what;
  } moments[] = {{true, Step::Look, "at the open"},
                 {false, Step::Look, "at the write"},
                 {false, Step::Exchange, "at the exchange"}};
  for (const auto& at : moments) {
    for (const bool into_link : {false, true}) {
      const std::string what = std::string(at.what) + (into_link ? ", a link" : "");
      put("m.json", "old");
      fs::permissions(file("m.json"), fs::perms(0640));
      bool done = false;
      const auto vanish = [&](Step s) {
        if (s != at.step || std::exchange(done, true)) return 0;
        fs::remove(file("m.json"));
        if (into_link) fs::create_symlink("elsewhere", file("m.json"));
        return 0;
      };
      if (at.at_open) on_step(vanish);
      auto out = OutputFile::open(file("m.json"), "x");
      ASSERT_TRUE(out.has_value()) << what << ": " << out.error().message();
      on_step(vanish);
      auto r = out->write("new", FileMode::unless_existing(0600));
      if (into_link) {
        ASSERT_FALSE(r.has_value()) << what;
        EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
        EXPECT_FALSE(fs::exists(file("elsewhere")));
      } else {
        ASSERT_TRUE(r.has_value()) << what << ": " << r.error().message() << ": " << r.error().causes().front();
        EXPECT_EQ(contents(file("m.json")), "new") << what;
        EXPECT_EQ(mode_of(file("m.json")), 0600u) << what;
      }
      fs::remove(file("m.json"));
      EXPECT_EQ(entries_in(dir), 0u) << what;
      on_step(nullptr);
    }
  }
}

// What the staging file takes over is read from the file that will be replaced: a file swapped in while
// the attributes are read (mode 0666, an attribute of its own) and swapped out again before the publish
// lends it nothing.
TEST_P(StagedWrite, AttributesComeFromTheFileReplaced) {
  put("m.json", "old");
  fs::permissions(file("m.json"), fs::perms(0640));
  auto out = OutputFile::open(file("m.json"), "x");
  ASSERT_TRUE(out.has_value());
  bool swapped = false;
  on_step([&](Step s) {
    if (s == Step::Look && !swapped) {
      swapped = true;
      fs::rename(file("m.json"), file("aside"));
      put("m.json", "intruder");
      fs::permissions(file("m.json"), fs::perms(0666));
      ::setxattr(file("m.json").c_str(), "user.intruder", "i", 1, 0);
    } else if (s == Step::Create && fs::exists(file("aside"))) {
      fs::rename(file("aside"), file("m.json"));
    }
    return 0;
  });
  ASSERT_TRUE(out->write("new", FileMode::unless_existing(0600)).has_value());
  EXPECT_EQ(contents(file("m.json")), "new");
  EXPECT_EQ(mode_of(file("m.json")), 0640u);
  EXPECT_EQ(varnel::test_support::attribute_of(file("m.json"), "user.intruder"), "<none>");
  EXPECT_EQ(entries_in(dir), 1u);
}

// A file put at the name meanwhile that this process may not write (read-only, and not the superuser's to
// override) is refused as an open for writing would refuse it, and stays as it is.
TEST_P(StagedWrite, FileThatMayNotBeWrittenPutAtTheNameIsRefused) {
  if (kRoot) GTEST_SKIP() << "permissions do not bind the superuser";
  put("m.json", "old");
  bool done = false;
  on_step([&](Step s) {
    if (s == Step::Sync && !std::exchange(done, true)) {
      put("ro", "read-only");
      fs::permissions(file("ro"), fs::perms(0444));
      fs::rename(file("ro"), file("m.json"));
    }
    return 0;
  });
  auto r = write_to(file("m.json"), "new", kExactly0644);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Permission denied (os error 13)"});
  EXPECT_EQ(contents(file("m.json")), "read-only");
  EXPECT_EQ(entries_in(dir), 1u);
}

// A staging name is removed only while it holds what this writer's own call put there. A file another
// writer put at it meanwhile stays: after a failed publish (when it held the new file), and after the
// publish (when it held the file exchanged out).
TEST_P(StagedWrite, StagingNamesRemoveOnlyTheirOwnFile) {
  fix_staging_names();
  const std::string staging = staging_of("m.json", "0123456789abcdef");
  for (const Step step : {Step::Exchange, Step::Remove}) {
    if (step == Step::Remove && !exchanges()) continue;  // a rename leaves nothing at the staging name
    put("m.json", "old");
    on_step([&](Step s) {
      if (s != step) return 0;
      put("theirs", "their file");
      fs::rename(file("theirs"), staging);
      return s == Step::Exchange ? EIO : 0;
    });
    auto r = write_to(file("m.json"), "new", kExactly0644);
    EXPECT_EQ(r.has_value(), step == Step::Remove);
    EXPECT_EQ(contents(file("m.json")), step == Step::Remove ? "new" : "old");
    EXPECT_EQ(contents(staging), "their file") << static_cast<int>(step);
    fs::remove(staging);
    EXPECT_EQ(entries_in(dir), 1u);
  }
}

// A new name reached through a link is published only while the links that led to it stand as they
// were: a link changed meanwhile sends the write where the path leads now.
TEST_P(StagedWrite, ChangedLinksSendTheNewFileWhereThePathLeadsNow) {
  fs::create_symlink("t1.json", file("link"));
  auto out = OutputFile::open(file("link"), "x");
  ASSERT_TRUE(out.has_value());
  bool done = false;
  on_step([&](Step s) {
    if (s == Step::Sync && !std::exchange(done, true)) {
      fs::remove(file("link"));
      fs::create_symlink("t2.json", file("link"));
    }
    return 0;
  });
  ASSERT_TRUE(out->write("new", kExactly0644).has_value());
  EXPECT_EQ(contents(file("t2.json")), "new");
  EXPECT_FALSE(fs::exists(file("t1.json")));
  EXPECT_TRUE(fs::is_symlink(file("link")));
  EXPECT_EQ(entries_in(dir), 2u);
}

// Each file is synced before it takes its name, and its folder after.
TEST_P(StagedWrite, FileSyncedBeforeItsNameAndTheFolderAfter) {
  const FileId folder = *id_of(dir.string());
  for (const bool existing : {false, true}) {
    if (existing) put("m.json", "old");
    (void)files_synced();
    ASSERT_TRUE(write_to(file("m.json"), "new", kExactly0644).has_value());
    const std::vector<FileId> synced = files_synced();
    EXPECT_EQ(synced, (std::vector<FileId>{*id_of(file("m.json")), folder})) << existing;
  }
}

// A short write is no whole write: under a file-size limit the write fails "File too large", and the
// name keeps what it held.
TEST_F(AtomicWrite, ShortWriteFailsTheWrite) {
  put("m.json", "old");
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = before;
  limited.rlim_cur = 65536;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  auto r = write_to(file("m.json"), std::string(200'000, 'x'), kExactly0644);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous_handler);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File too large (os error 27)"});
  EXPECT_EQ(contents(file("m.json")), "old");
  EXPECT_EQ(entries_in(dir), 1u);
}

// A chain of links that leads elsewhere each time the writer follows it than where the kernel went (to
// another file, or to a name not taken) is resolved again, 8 times in all, then refused: nothing is
// written where only the writer's own reading of the links leads.
TEST_F(AtomicWrite, LinksThatKeepChangingAreRefusedAfterEightLooks) {
  put("a.json", "a");
  put("b.json", "b");
  for (const std::string elsewhere : {"b.json", "missing.json"}) {
    fs::create_symlink("hop", file("out"));
    fs::create_symlink("a.json", file("hop"));
    int follows = 0;
    on_step([&](Step s) {
      if (s != Step::FollowLink) return 0;
      ++follows;
      const std::string now = fs::read_symlink(file("hop")).string();
      fs::remove(file("hop"));
      fs::create_symlink(now == "a.json" ? elsewhere : "a.json", file("hop"));
      return 0;
    });
    auto out = OutputFile::open(file("out"), "x");
    ASSERT_FALSE(out.has_value()) << elsewhere;
    EXPECT_EQ(out.error().causes(), std::vector<std::string>{"Resource temporarily unavailable (os error 11)"});
    EXPECT_EQ(follows, 2 * 8) << "two links followed at each of 8 looks";
    EXPECT_EQ(contents(file("a.json")), "a");
    EXPECT_EQ(contents(file("b.json")), "b");
    EXPECT_FALSE(fs::exists(file("missing.json")));
    fs::remove(file("out"));
    fs::remove(file("hop"));
  }
}

// A write whose exchange brings out another file each time (put there by a program that takes no lock),
// each carrying other attributes than the one looked at (its mode alternates, so that each decision makes
// a fresh staging file), decides again 8 times in all, then fails, leaving the other writer's last file at
// the name.
TEST_F(AtomicWrite, EntryThatKeepsChangingIsRefusedAfterEightDecisions) {
  put("m.json", "old");
  int exchanges = 0;
  on_step([&](Step s) {
    if (s == Step::Exchange && ++exchanges % 2 == 1) {
      put("m.json.next", "theirs " + std::to_string(exchanges));
      fs::permissions(file("m.json.next"), fs::perms(exchanges % 4 == 1 ? 0640 : 0600));
      fs::rename(file("m.json.next"), file("m.json"));
    }
    return 0;
  });
  auto r = write_to(file("m.json"), "ours", FileMode::unless_existing(0644));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "renaming into " + file("m.json"));
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Resource temporarily unavailable (os error 11)"});
  EXPECT_EQ(exchanges, 2 * 8) << "an exchange and one back at each of 8 decisions";
  EXPECT_EQ(contents(file("m.json")), "theirs 15");
  EXPECT_EQ(entries_in(dir), 1u);
}

// An output resolved to a FIFO is written in place only while that FIFO stands there: a regular file put
// in its place is replaced whole, as a regular file is, never written into.
TEST_F(AtomicWrite, FileInPlaceOfAFifoIsReplacedWhole) {
  ASSERT_EQ(::mkfifo(file("p").c_str(), 0644), 0);
  auto out = OutputFile::open(file("p"), "x");
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->kind(), OutputFile::Kind::InPlace);
  put("f", "precious content");
  fs::rename(file("f"), file("p"));
  const auto inode = varnel::test_support::inode_of(file("p"));
  ASSERT_TRUE(out->write("ours", kExactly0644).has_value());
  EXPECT_EQ(contents(file("p")), "ours");
  EXPECT_NE(varnel::test_support::inode_of(file("p")), inode);
}

// Opening an output opens nothing for writing: a FIFO or a device that a caller then refuses (a seed is
// never written into one) has not been opened at all. Its write opens it.
TEST_F(AtomicWrite, OpeningAFifoOrDeviceOpensNeither) {
  ASSERT_EQ(::mkfifo(file("p").c_str(), 0644), 0);
  std::vector<std::string> nodes = {file("p")};
  if (kRoot) nodes.push_back(varnel::test_support::device_like(dir, "/dev/null"));
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const std::string& node : nodes) ASSERT_GE(::inotify_add_watch(watch, node.c_str(), IN_OPEN), 0) << node;
  const auto opens = [watch] {
    alignas(inotify_event) char events[4096];
    const ssize_t n = ::read(watch, events, sizeof events);
    return n > 0 ? n / static_cast<ssize_t>(sizeof(inotify_event)) : 0;
  };
  for (const std::string& node : nodes) {
    auto out = OutputFile::open(node, "x");
    ASSERT_TRUE(out.has_value()) << node;
    EXPECT_EQ(out->kind(), OutputFile::Kind::InPlace);
  }
  EXPECT_EQ(opens(), 0);
  varnel::test_support::FifoReader reader(file("q"));
  ASSERT_TRUE(reader.made());
  ASSERT_GE(::inotify_add_watch(watch, file("q").c_str(), IN_OPEN), 0);
  ASSERT_TRUE(write_to(file("q"), "bytes", kExactly0644).has_value());
  EXPECT_EQ(opens(), 1) << "the write opens it";
  EXPECT_EQ(reader.finish(), "bytes");
  ::close(watch);
}

// /proc/self/fd/N and /dev/fd/N name only descriptors the program was given: one it opened itself since
// (here the folder the writer opens on the way, which takes the lowest free number) is not there, as a
// closed one is not.
TEST_F(AtomicWrite, DescriptorsOpenedSinceTheStartAreNotNamed) {
  const int lowest = ::dup(0);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  note_given_descriptors();
  for (const std::string name : {"/proc/self/fd/", "/dev/fd/"}) {
    auto out = OutputFile::open(name + std::to_string(lowest), "x");
    ASSERT_FALSE(out.has_value()) << name;
    EXPECT_EQ(out.error().causes(), std::vector<std::string>{"No such file or directory (os error 2)"}) << name;
  }
  // A descriptor open when they were noted is named.
  const int log = ::open(put("log", "").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  note_given_descriptors();
  auto given = OutputFile::open("/proc/self/fd/" + std::to_string(log), "x");
  testing::forget_given_descriptors();
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->kind(), OutputFile::Kind::GivenDescriptor);
  ::close(log);
}

// A removal that fails once the new file is published is reported as what it is, with the new file in
// place: of the staging name after the link that stands in for a rename that never replaces, and of the
// file replaced after the exchange. The staging name keeps what it held.
TEST_F(AtomicWrite, FailedRemovalAfterThePublishIsReported) {
  fix_staging_names();
  const std::string staging = staging_of("m.json", "0123456789abcdef");
  for (const bool existing : {false, true}) {
    if (existing) put("m.json", "old");
    g_staging = existing ? Staging::Named : Staging::NamedNoExchange;
    on_step([](Step s) { return s == Step::Remove ? EIO : 0; });
    auto r = write_to(file("m.json"), "new", kExactly0644);
    ASSERT_FALSE(r.has_value()) << existing;
    EXPECT_EQ(r.error().message(), "removing " + staging);
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Input/output error (os error 5)"});
    EXPECT_TRUE(r.error().file_in_place());
    EXPECT_EQ(contents(file("m.json")), "new");
    EXPECT_EQ(contents(staging), existing ? "old" : "new");
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
  }
}

// An extended attribute is read whole whatever its size does meanwhile: a value that outgrows the buffer
// is asked for again, and a buffer of size 0, which asks the size, is never passed (the answer, a size,
// would be taken for the bytes read).
TEST(ExtendedAttributes, ValuesAreReadWholeWhileTheyChange) {
  // The attribute's value at each call.
  struct Changing {
    std::vector<std::string> values;
    std::size_t call = 0;
    ssize_t operator()(char* buffer, std::size_t size) {
      const std::string& v = values[std::min(call++, values.size() - 1)];
      if (size == 0) return static_cast<ssize_t>(v.size());
      if (v.size() > size) {
        errno = ERANGE;
        return -1;
      }
      std::memcpy(buffer, v.data(), v.size());
      return static_cast<ssize_t>(v.size());
    }
  };
  const std::string large(300, 'l'), larger(5000, 'L');
  const struct {
    std::vector<std::string> values;
    std::string read;
  } cases[] = {
      {{"small"}, "small"},
      {{""}, ""},
      {{large, large, large}, large},
      {{large, "", "grown"}, "grown"},  // empty at the question of size, grown at the read
      {{large, large, larger, larger, larger}, larger},
  };
  for (const auto& c : cases) {
    auto read = output::read_sized(Changing{c.values});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.read);
  }
}

// An access ACL given the final mode: the owner's, the mask's (without a mask, the owning group's) and
// the others' permissions follow the mode; named entries stay.
TEST(ExtendedAttributes, AclTakesTheModeAsAChmodGivesIt) {
  using namespace varnel::test_support;
  const std::string with_mask = access_acl({{kAclUserObj, 7, kAclNoId},
                                            {kAclUser, 6, 65534},
                                            {kAclGroupObj, 5, kAclNoId},
                                            {kAclMask, 7, kAclNoId},
                                            {kAclOther, 5, kAclNoId}});
  EXPECT_EQ(output::acl_with_mode(with_mask, 0640), access_acl({{kAclUserObj, 6, kAclNoId},
                                                                {kAclUser, 6, 65534},
                                                                {kAclGroupObj, 5, kAclNoId},
                                                                {kAclMask, 4, kAclNoId},
                                                                {kAclOther, 0, kAclNoId}}));
  const std::string minimal =
      access_acl({{kAclUserObj, 7, kAclNoId}, {kAclGroupObj, 7, kAclNoId}, {kAclOther, 7, kAclNoId}});
  EXPECT_EQ(output::acl_with_mode(minimal, 0604),
            access_acl({{kAclUserObj, 6, kAclNoId}, {kAclGroupObj, 0, kAclNoId}, {kAclOther, 4, kAclNoId}}));
  EXPECT_EQ(output::acl_with_mode("not an ACL", 0600), "not an ACL");
}

}  // namespace
}  // namespace varnel::files::output_tests
