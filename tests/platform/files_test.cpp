// Atomic replacement of files: the old file or the complete new one, never a part, and no staging
// file left behind; links followed to the file they name, devices and FIFOs written in place.

#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "special_files.h"

namespace varnel::files {
namespace {

namespace fs = std::filesystem;
using testing::Step;
constexpr FileMode kExactly0644 = FileMode::exactly(0644);

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t entries_in(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class AtomicWrite : public ::testing::Test {
 protected:
  AtomicWrite() {
    dir = fs::temp_directory_path() / ("varnel-files-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~AtomicWrite() override {
    testing::set_failure_hook(nullptr);
    testing::set_staging_name_hook(nullptr);
    fs::remove_all(dir);
  }
  std::string file(std::string_view name) const { return (dir / name).string(); }

  fs::path dir;
};

TEST_F(AtomicWrite, CreatesAndReplacesWithExactMode) {
  const mode_t old_mask = ::umask(077);
  auto first = write_file_atomically(file("m.json"), "first\n", kExactly0644, "x");
  ::umask(old_mask);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  struct stat st;
  ASSERT_EQ(::stat(file("m.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "the umask does not narrow the mode set on the descriptor";

  ASSERT_TRUE(write_file_atomically(file("m.json"), "second", FileMode::exactly(0600), "x").has_value());
  ASSERT_EQ(::stat(file("m.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(slurp(file("m.json")), "second");
  EXPECT_EQ(entries_in(dir), 1u);
}

TEST_F(AtomicWrite, AnyFailureBeforeTheRenameLeavesTheOldFile) {
  ASSERT_TRUE(write_file_atomically(file("m.json"), "old", kExactly0644, "x").has_value());
  testing::set_staging_name_hook([] { return std::string("0123456789abcdef"); });
  const std::string staging = atomic_target(file("m.json"), "x").staging_prefix + "0123456789abcdef.tmp";
  static Step failing;
  for (Step step : {Step::Create, Step::SetMode, Step::Write, Step::Sync, Step::Rename}) {
    failing = step;
    testing::set_failure_hook([](Step s) { return s == failing ? EIO : 0; });
    auto r = write_file_atomically(file("m.json"), std::string(100000, 'n'), kExactly0644, "x");
    ASSERT_FALSE(r.has_value());
    const std::string context = step == Step::Rename ? "renaming into " + file("m.json") : "writing " + staging;
    EXPECT_EQ(r.error().message(), context) << static_cast<int>(step);
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Input/output error (os error 5)"});
    EXPECT_EQ(slurp(file("m.json")), "old");
    EXPECT_EQ(entries_in(dir), 1u) << "staging file removed";
  }
  // A failed sync of the directory comes after the rename: the new file is in place, and reported.
  testing::set_failure_hook([](Step s) { return s == Step::SyncDirectory ? EIO : 0; });
  auto r = write_file_atomically(file("m.json"), "new", kExactly0644, "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "syncing " + dir.string());
  EXPECT_EQ(slurp(file("m.json")), "new");
  // A directory that cannot be opened for the sync, or cannot be synced at all, is no failure: the
  // rename has committed the new file.
  for (const int e : {EACCES, EPERM, EINVAL}) {
    static int failing_errno;
    failing_errno = e;
    testing::set_failure_hook([](Step s) {
      return s == (failing_errno == EINVAL ? Step::SyncDirectory : Step::OpenDirectory) ? failing_errno : 0;
    });
    EXPECT_TRUE(write_file_atomically(file("m.json"), "newer", kExactly0644, "x").has_value()) << e;
    EXPECT_EQ(slurp(file("m.json")), "newer");
  }
}

// The random part of a staging name comes from the system: 16 hexadecimal digits after the process id.
TEST_F(AtomicWrite, StagingNamesCarryARandomPart) {
  testing::set_failure_hook([](Step s) { return s == Step::Sync ? EIO : 0; });
  std::set<std::string> names;
  for (int i = 0; i < 2; ++i) {
    auto r = write_file_atomically(file("m.json"), "data", kExactly0644, "x");
    ASSERT_FALSE(r.has_value());
    const std::string prefix = "writing " + atomic_target(file("m.json"), "x").staging_prefix;
    ASSERT_TRUE(r.error().message().starts_with(prefix)) << r.error().message();
    const std::string rest = r.error().message().substr(prefix.size());
    EXPECT_TRUE(std::regex_match(rest, std::regex("[0-9a-f]{16}\\.tmp"))) << rest;
    names.insert(rest);
  }
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(entries_in(dir), 0u);
}

// A taken staging name (another run's staging file, the leftover of a killed run, a planted link) is
// neither removed, nor followed, nor written: the writer draws another name.
TEST_F(AtomicWrite, TakenStagingNamesAreLeftAlone) {
  const std::string prefix = atomic_target(file("m.json"), "x").staging_prefix;
  static int drawn;
  drawn = 0;
  testing::set_staging_name_hook([] { return std::string(16, "abc"[std::min(drawn++, 2)]); });
  fs::create_symlink(file("elsewhere"), prefix + std::string(16, 'a') + ".tmp");
  std::ofstream(prefix + std::string(16, 'b') + ".tmp") << "another run's bytes";
  // The name a killed run of the same process id left before names had a random part.
  const std::string old_form = file(".m.json." + std::to_string(::getpid()) + ".tmp");
  std::ofstream(old_form) << "stale";

  ASSERT_TRUE(write_file_atomically(file("m.json"), "data", kExactly0644, "x").has_value());
  EXPECT_EQ(drawn, 3);
  EXPECT_EQ(slurp(file("m.json")), "data");
  EXPECT_TRUE(fs::is_symlink(prefix + std::string(16, 'a') + ".tmp"));
  EXPECT_FALSE(fs::exists(file("elsewhere")));
  EXPECT_EQ(slurp(prefix + std::string(16, 'b') + ".tmp"), "another run's bytes");
  EXPECT_EQ(slurp(old_form), "stale");
  EXPECT_EQ(entries_in(dir), 4u);

  // Names drawn a bounded number of times: when every one is taken, the write fails and removes nothing.
  testing::set_staging_name_hook(nullptr);
  static int creates;
  creates = 0;
  testing::set_failure_hook([](Step s) {
    if (s != Step::Create) return 0;
    ++creates;
    return EEXIST;
  });
  auto r = write_file_atomically(file("m.json"), "more", kExactly0644, "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().message().starts_with("writing " + prefix)) << r.error().message();
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
  EXPECT_EQ(creates, 8);
  EXPECT_EQ(slurp(file("m.json")), "data");
  EXPECT_EQ(entries_in(dir), 4u);
}

// Two writers of one process id (here two threads; in the field, two containers on one volume) never
// take over each other's staging file: every write succeeds whole and nothing is left behind.
TEST_F(AtomicWrite, WritersOfOneProcessIdDoNotCollide) {
  constexpr int kRounds = 40;
  const std::string first(20'000, '1'), second(20'000, '2');
  int failures[2] = {0, 0};
  auto writer = [&](int which, const std::string& bytes) {
    for (int i = 0; i < kRounds; ++i)
      if (!write_file_atomically(file("m.json"), bytes, kExactly0644, "x")) ++failures[which];
  };
  std::thread a(writer, 0, std::cref(first)), b(writer, 1, std::cref(second));
  a.join();
  b.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
  const std::string last = slurp(file("m.json"));
  EXPECT_TRUE(last == first || last == second) << last.size();
  EXPECT_EQ(entries_in(dir), 1u);
}

TEST_F(AtomicWrite, DirectoryInPlaceOfTheTarget) {
  fs::create_directory(file("m.json"));
  for (const FileMode mode : {kExactly0644, FileMode::unless_existing(0644)}) {
    auto r = write_file_atomically(file("m.json"), "data", mode, "x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "renaming into " + file("m.json"));
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Is a directory (os error 21)"});
    EXPECT_EQ(entries_in(dir), 1u);
  }
}

// A link is not replaced: the file it names is, wherever the chain of links ends (a relative target
// read from the directory of its link), staged in that file's own directory; a dangling link creates
// the file it names. The links stay links.
TEST_F(AtomicWrite, LinksAreFollowedToTheFileTheyName) {
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "links/sub");
  std::ofstream(file("real/m.json")) << "old";
  fs::create_symlink(file("real/m.json"), file("links/absolute"));
  fs::create_symlink("sub/hop", file("links/chain"));
  fs::create_symlink("../../real/m.json", file("links/sub/hop"));
  fs::create_symlink("../real/new.json", file("links/dangling"));
  const struct {
    const char* link;
    const char* named;
  } cases[] = {
      {"links/absolute", "real/m.json"},
      {"links/chain", "real/m.json"},
      {"links/dangling", "real/new.json"},
  };
  for (const auto& c : cases) {
    const std::string bytes = std::string("through ") + c.link;
    auto r = write_file_atomically(file(c.link), bytes, FileMode::exactly(0600), "x");
    ASSERT_TRUE(r.has_value()) << c.link << ": " << r.error().message();
    EXPECT_TRUE(fs::is_symlink(file(c.link))) << c.link;
    EXPECT_EQ(slurp(file(c.named)), bytes) << c.link;
    EXPECT_EQ(fs::status(file(c.named)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(entries_in(dir / "real"), 2u);
  EXPECT_EQ(entries_in(dir / "links"), 4u);

  // The staging file stands beside the file replaced, so that the rename stays in one directory.
  testing::set_failure_hook([](Step s) { return s == Step::Sync ? EIO : 0; });
  auto staged = write_file_atomically(file("links/chain"), "x", kExactly0644, "x");
  ASSERT_FALSE(staged.has_value());
  EXPECT_TRUE(staged.error().message().starts_with("writing " + file("links/sub/../../real/.m.json.")))
      << staged.error().message();
  testing::set_failure_hook(nullptr);

  // A loop of links fails as an open of it would.
  fs::create_symlink("loop-b", file("loop-a"));
  fs::create_symlink("loop-a", file("loop-b"));
  auto loop = write_file_atomically(file("loop-a"), "x", kExactly0644, "x");
  ASSERT_FALSE(loop.has_value());
  EXPECT_EQ(loop.error().message(), "writing " + file("loop-a"));
  EXPECT_EQ(loop.error().causes(), std::vector<std::string>{"Too many levels of symbolic links (os error 40)"});
  EXPECT_TRUE(fs::is_symlink(file("loop-a")));
}

// A device or FIFO is written in place, as a plain open for writing would, and stays what it is: no
// staging file, its mode untouched, its errors those of the write.
TEST_F(AtomicWrite, DevicesAndFifosAreWrittenInPlace) {
  const std::string null_device = test_support::device_like(dir, "/dev/null");
  const std::string full_device = test_support::device_like(dir, "/dev/full");
  if (null_device.empty() || full_device.empty()) GTEST_SKIP() << "no device node of our own can be made";
  const std::size_t own_nodes = entries_in(dir);
  for (const FileMode mode : {FileMode::exactly(0600), FileMode::unless_existing(0644)}) {
    EXPECT_TRUE(write_file_atomically(null_device, "data", mode, "x").has_value());
    EXPECT_TRUE(test_support::is_device_like(null_device, "/dev/null"));

    auto full = write_file_atomically(full_device, "data", mode, "x");
    ASSERT_FALSE(full.has_value());
    EXPECT_EQ(full.error().message(), "writing " + full_device);
    EXPECT_EQ(full.error().causes(), std::vector<std::string>{"No space left on device (os error 28)"});
    EXPECT_TRUE(test_support::is_device_like(full_device, "/dev/full"));
  }
  EXPECT_EQ(entries_in(dir), own_nodes);

  // A FIFO, directly or through a link, hands every byte to its reader.
  const std::string large(300'000, 'f');
  fs::create_symlink("pipe", file("pipe-link"));
  for (const char* name : {"pipe", "pipe-link"}) {
    test_support::FifoReader reader(file("pipe"));
    ASSERT_TRUE(reader.made());
    fs::permissions(file("pipe"), fs::perms(0644));
    EXPECT_TRUE(write_file_atomically(file(name), large, FileMode::exactly(0600), "x").has_value()) << name;
    EXPECT_TRUE(reader.finish() == large) << name << ": " << reader.finish().size();
    EXPECT_TRUE(fs::is_fifo(file("pipe")));
    EXPECT_EQ(fs::status(file("pipe")).permissions(), fs::perms(0644)) << "the mode is not the write's";
    fs::remove(file("pipe"));
  }
  EXPECT_EQ(entries_in(dir), own_nodes + 1);

  // The write's own failure is reported as a write of the device.
  testing::set_failure_hook([](Step s) { return s == Step::Write ? EIO : 0; });
  auto failed = write_file_atomically(null_device, "data", kExactly0644, "x");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "writing " + null_device);
  EXPECT_EQ(failed.error().causes(), std::vector<std::string>{"Input/output error (os error 5)"});
}

// Where the caller fixes no mode, an existing file keeps its permissions, and one that could not be
// opened for writing is refused untouched; a fixed mode replaces whatever was there.
TEST_F(AtomicWrite, ExistingModeKeptUnlessFixed) {
  const FileMode default_mode = FileMode::unless_existing(0664);
  EXPECT_TRUE(write_file_atomically(file("new"), "new", default_mode, "x").has_value());
  EXPECT_EQ(fs::status(file("new")).permissions(), fs::perms(0664));
  const struct {
    const char* name;
    unsigned before;
    FileMode mode;
    unsigned after;
  } cases[] = {
      {"private", 0600, default_mode, 0600},
      {"group", 0640, default_mode, 0640},
      {"setuid", 04755, default_mode, 0755},  // a write in place would clear the set-id bits too
      {"seed", 0644, FileMode::exactly(0600), 0600},
      {"manifest", 0600, kExactly0644, 0644},
      {"read-only manifest", 0444, kExactly0644, 0644},
  };
  for (const auto& c : cases) {
    std::ofstream(file(c.name)) << "old";
    fs::permissions(file(c.name), fs::perms(c.before));
    auto r = write_file_atomically(file(c.name), "new", c.mode, "x");
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    EXPECT_EQ(slurp(file(c.name)), "new") << c.name;
    EXPECT_EQ(fs::status(file(c.name)).permissions(), fs::perms(c.after)) << c.name;
  }

  // Through a link, the mode kept is that of the file it names.
  fs::create_symlink("group", file("group-link"));
  ASSERT_TRUE(write_file_atomically(file("group-link"), "newer", default_mode, "x").has_value());
  EXPECT_EQ(fs::status(file("group")).permissions(), fs::perms(0640));

  // A file without write permission: refused as an open for writing refuses it. The superuser may write
  // it, and the write keeps its mode.
  std::ofstream(file("read-only")) << "old";
  fs::permissions(file("read-only"), fs::perms(0444));
  auto r = write_file_atomically(file("read-only"), "new", default_mode, "x");
  if (::geteuid() == 0) {
    ASSERT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(slurp(file("read-only")), "new");
  } else {
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "writing " + file("read-only"));
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Permission denied (os error 13)"});
    EXPECT_EQ(slurp(file("read-only")), "old");
  }
  EXPECT_EQ(fs::status(file("read-only")).permissions(), fs::perms(0444));
  EXPECT_EQ(entries_in(dir), std::size(cases) + 3);
}

TEST_F(AtomicWrite, ReadWithinALimit) {
  const std::string content(100'000, 'x');
  std::ofstream(file("f")) << content;
  EXPECT_EQ(read_file(file("f"), content.size()), content);
  EXPECT_EQ(read_file(file("f"), kNoLimit, Wipe::Yes), content);
  auto over = read_file(file("f"), content.size() - 1);
  ASSERT_FALSE(over.has_value());
  EXPECT_TRUE(over.error().is_over_limit());
  EXPECT_EQ(over.error().text(), "File too large (os error 27)");
  std::ofstream(file("empty")) << "";
  EXPECT_EQ(read_file(file("empty"), 0), "");

  // The rest of a file whose offset is past its start; a file whose size says nothing (/proc).
  auto opened = open_for_reading(file("f"));
  ASSERT_TRUE(opened.has_value());
  ASSERT_EQ(::lseek(opened->get(), 99'990, SEEK_SET), 99'990);
  EXPECT_EQ(read_to_end(opened->get(), 10), std::string(10, 'x'));
  const auto status = read_file("/proc/self/status", kNoLimit);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->starts_with("Name:")) << *status;

  auto failure = [](const std::expected<std::string, ReadFailure>& r) { return r ? "<ok>" : r.error().text(); };
  EXPECT_EQ(failure(read_file(file("absent"), kNoLimit)), "No such file or directory (os error 2)");
  EXPECT_EQ(failure(read_file(dir.string(), kNoLimit)), "Is a directory (os error 21)");
  EXPECT_EQ(failure(read_file("/dev/zero", 1'000'000)), "File too large (os error 27)");
}

// Large files go to huge-page memory of their own, the rest to a string; the bytes are the file's
// either way, from where the descriptor stands, and a limit holds as for read_to_end.
TEST_F(AtomicWrite, ReadInputWholeWhateverItsSize) {
  std::string large(3 * 1024 * 1024 + 17, '\0');  // over a huge page, so that the tail is in a second
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + i / 4096);
  std::ofstream(file("large"), std::ios::binary) << large;
  std::ofstream(file("small")) << "{\"a\":1}";
  auto read = [&](const std::string& name, off_t offset, std::size_t limit) -> std::string {
    auto opened = open_for_reading(file(name));
    if (!opened) return "<open failed>";
    if (::lseek(opened->get(), offset, SEEK_SET) != offset) return "<seek failed>";
    auto bytes = read_input(opened->get(), limit);
    if (!bytes) return bytes.error().is_over_limit() ? "<over limit>" : bytes.error().text();
    return std::string(bytes->view());
  };
  EXPECT_TRUE(read("large", 0, kNoLimit) == large);
  EXPECT_TRUE(read("large", 1000, kNoLimit) == large.substr(1000));
  EXPECT_TRUE(read("large", 0, large.size()) == large);
  EXPECT_EQ(read("large", 0, large.size() - 1), "<over limit>");
  EXPECT_EQ(read("small", 0, kNoLimit), "{\"a\":1}");
  EXPECT_EQ(read("small", 0, 3), "<over limit>");
  // A moved-from or default value views nothing.
  EXPECT_EQ(InputBytes().view(), "");
}

// A pipe gives its bytes in pieces; all of them arrive, and a limit stops the read one byte past it.
TEST(ReadToEnd, PipeInChunks) {
  for (const std::size_t limit : {kNoLimit, std::size_t{300'000}, std::size_t{299'999}}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string sent(300'000, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7);
    std::thread writer([&] {
      std::string_view rest = sent;
      while (!rest.empty()) {
        const ssize_t n = ::write(fds[1], rest.data(), std::min<std::size_t>(rest.size(), 4096));
        if (n <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(n));
      }
      ::close(fds[1]);
    });
    const auto got = read_to_end(fds[0], limit);
    ::close(fds[0]);  // a writer still blocked on a full pipe gets EPIPE
    writer.join();
    if (limit >= sent.size()) {
      EXPECT_EQ(got, sent);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_TRUE(got.error().is_over_limit());
    }
  }
}

TEST_F(AtomicWrite, SameFile) {
  std::ofstream(file("a")) << "a";
  std::ofstream(file("b")) << "b";
  fs::create_hard_link(file("a"), file("hard"));
  fs::create_symlink(file("a"), file("link"));
  EXPECT_TRUE(same_file(file("a"), file("a")));
  EXPECT_TRUE(same_file(file("a"), dir.string() + "//./a"));
  EXPECT_TRUE(same_file(file("a"), file("hard")));
  EXPECT_TRUE(same_file(file("link"), file("a")));
  EXPECT_FALSE(same_file(file("a"), file("b")));
  // Files that do not exist yet are compared by path; a dangling link by the file a write through it
  // would create.
  EXPECT_TRUE(same_file(file("new"), file("missing/../new")));
  EXPECT_FALSE(same_file(file("new"), file("a")));
  EXPECT_FALSE(same_file(file("new"), file("other")));
  fs::create_directory(file("sub"));
  fs::create_symlink("../new", file("sub/dangling"));
  fs::create_symlink("sub/dangling", file("to-dangling"));
  EXPECT_TRUE(same_file(file("sub/dangling"), file("new")));
  EXPECT_TRUE(same_file(file("new"), file("to-dangling")));
  EXPECT_FALSE(same_file(file("sub/dangling"), file("sub/new")));
}

TEST(AtomicTarget, DirectoryAndStagingPrefix) {
  const std::string pid = std::to_string(::getpid());
  const struct {
    std::string path, directory, prefix;
  } cases[] = {
      {"keys/trust-anchors.v1.json", "keys", "keys/.trust-anchors.v1.json." + pid + "."},
      {"m.json", ".", "./.m.json." + pid + "."},
      {"./m.json", ".", "./.m.json." + pid + "."},
      {"/m.json", "/", "/.m.json." + pid + "."},
      {"a//b/./m.json", "a/b", "a/b/.m.json." + pid + "."},
      {"out/", ".", "./.out." + pid + "."},
      {"out/..", "out", "out/.fallback." + pid + "."},
      {"/", "/", "/.fallback." + pid + "."},
      {"d/\xff.json", "d", "d/.fallback." + pid + "."},
  };
  for (const auto& c : cases) {
    const AtomicTarget t = atomic_target(c.path, "fallback");
    EXPECT_EQ(t.directory, c.directory) << c.path;
    EXPECT_EQ(t.staging_prefix, c.prefix) << c.path;
  }
}

TEST_F(AtomicWrite, CreateDirectories) {
  EXPECT_TRUE(create_directories(file("a/b/c")).has_value());
  EXPECT_TRUE(fs::is_directory(file("a/b/c")));
  EXPECT_TRUE(create_directories(file("a/b")).has_value());
  EXPECT_TRUE(create_directories("/").has_value());
  EXPECT_TRUE(create_directories(".").has_value());
  std::ofstream(file("plain")) << "x";
  auto r = create_directories(file("plain/sub"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "creating " + file("plain/sub"));
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
}

}  // namespace
}  // namespace varnel::files
