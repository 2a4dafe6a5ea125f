// The one writer: a regular file replaced in one step (the old file or the complete new one, never a
// part, and no staging file left behind), through links as the kernel follows them; devices and FIFOs
// written in place; descriptor links written to their descriptor; outputs told apart by the file they
// really write.

#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/unicode.h"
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

// Opens `path` as an output and writes `bytes` to it: what a command does with one output.
std::expected<void, Error> write_to(const std::string& path, std::string_view bytes, FileMode mode) {
  auto file = OutputFile::open(path, "x");
  if (!file) return std::unexpected(file.error());
  return file->write(bytes, mode);
}

// The staging name of `name` in the test's folder with the random part `random`, as the writer shows it.
std::string staging_of(const fs::path& dir, std::string_view name, std::string_view random) {
  return (dir / testing::staging_name(name, random, 255)).string();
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
  auto first = write_to(file("m.json"), "first\n", kExactly0644);
  ::umask(old_mask);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  struct stat st;
  ASSERT_EQ(::stat(file("m.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "the umask does not narrow the mode set on the descriptor";

  ASSERT_TRUE(write_to(file("m.json"), "second", FileMode::exactly(0600)).has_value());
  ASSERT_EQ(::stat(file("m.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(slurp(file("m.json")), "second");
  EXPECT_EQ(entries_in(dir), 1u);
}

TEST_F(AtomicWrite, AnyFailureBeforeTheRenameLeavesTheOldFile) {
  ASSERT_TRUE(write_to(file("m.json"), "old", kExactly0644).has_value());
  testing::set_staging_name_hook([] { return std::string("0123456789abcdef"); });
  const std::string staging = staging_of(dir, "m.json", "0123456789abcdef");
  static Step failing;
  for (Step step : {Step::Create, Step::SetMode, Step::Write, Step::Sync, Step::Rename}) {
    failing = step;
    testing::set_failure_hook([](Step s) { return s == failing ? EIO : 0; });
    auto r = write_to(file("m.json"), std::string(100000, 'n'), kExactly0644);
    ASSERT_FALSE(r.has_value());
    const std::string context = step == Step::Rename ? "renaming into " + file("m.json") : "writing " + staging;
    EXPECT_EQ(r.error().message(), context) << static_cast<int>(step);
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Input/output error (os error 5)"});
    EXPECT_EQ(slurp(file("m.json")), "old");
    EXPECT_EQ(entries_in(dir), 1u) << "staging file removed";
  }
  // A failed sync of the directory comes after the rename: the new file is in place, and reported.
  testing::set_failure_hook([](Step s) { return s == Step::SyncDirectory ? EIO : 0; });
  auto r = write_to(file("m.json"), "new", kExactly0644);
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
    EXPECT_TRUE(write_to(file("m.json"), "newer", kExactly0644).has_value()) << e;
    EXPECT_EQ(slurp(file("m.json")), "newer");
  }
}

// The random part of a staging name comes from the system: 16 hexadecimal digits after the process id.
TEST_F(AtomicWrite, StagingNamesCarryARandomPart) {
  testing::set_failure_hook([](Step s) { return s == Step::Sync ? EIO : 0; });
  std::set<std::string> names;
  for (int i = 0; i < 2; ++i) {
    auto r = write_to(file("m.json"), "data", kExactly0644);
    ASSERT_FALSE(r.has_value());
    const std::string prefix = "writing " + file(".m.json." + std::to_string(::getpid()) + ".");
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
  const std::string prefix = file(".m.json." + std::to_string(::getpid()) + ".");
  static int drawn;
  drawn = 0;
  testing::set_staging_name_hook([] { return std::string(16, "abc"[std::min(drawn++, 2)]); });
  fs::create_symlink(file("elsewhere"), prefix + std::string(16, 'a') + ".tmp");
  std::ofstream(prefix + std::string(16, 'b') + ".tmp") << "another run's bytes";
  // The name a killed run of the same process id left before names had a random part.
  const std::string old_form = file(".m.json." + std::to_string(::getpid()) + ".tmp");
  std::ofstream(old_form) << "stale";

  ASSERT_TRUE(write_to(file("m.json"), "data", kExactly0644).has_value());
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
  auto r = write_to(file("m.json"), "more", kExactly0644);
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
      if (!write_to(file("m.json"), bytes, kExactly0644)) ++failures[which];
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
    auto r = write_to(file("m.json"), "data", mode);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "renaming into " + file("m.json"));
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Is a directory (os error 21)"});
    EXPECT_EQ(entries_in(dir), 1u);
  }
}

// A link is not replaced: the file the kernel reaches through it is, wherever the chain of links ends,
// staged in that file's own folder; a dangling link creates the file it names. The links stay links.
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
    auto r = write_to(file(c.link), bytes, FileMode::exactly(0600));
    ASSERT_TRUE(r.has_value()) << c.link << ": " << r.error().message();
    EXPECT_TRUE(fs::is_symlink(file(c.link))) << c.link;
    EXPECT_EQ(slurp(file(c.named)), bytes) << c.link;
    EXPECT_EQ(fs::status(file(c.named)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(entries_in(dir / "real"), 2u);
  EXPECT_EQ(entries_in(dir / "links"), 4u);

  // The staging file stands beside the file replaced, so that the rename stays in one directory.
  testing::set_failure_hook([](Step s) { return s == Step::Sync ? EIO : 0; });
  auto staged = write_to(file("links/chain"), "x", kExactly0644);
  ASSERT_FALSE(staged.has_value());
  EXPECT_TRUE(staged.error().message().starts_with("writing " + (fs::canonical(dir / "real") / ".m.json.").string()))
      << staged.error().message();
  testing::set_failure_hook(nullptr);

  // A loop of links fails as an open of it would.
  fs::create_symlink("loop-b", file("loop-a"));
  fs::create_symlink("loop-a", file("loop-b"));
  auto loop = write_to(file("loop-a"), "x", kExactly0644);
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
    EXPECT_TRUE(write_to(null_device, "data", mode).has_value());
    EXPECT_TRUE(test_support::is_device_like(null_device, "/dev/null"));

    auto full = write_to(full_device, "data", mode);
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
    EXPECT_TRUE(write_to(file(name), large, FileMode::exactly(0600)).has_value()) << name;
    EXPECT_TRUE(reader.finish() == large) << name << ": " << reader.finish().size();
    EXPECT_TRUE(fs::is_fifo(file("pipe")));
    EXPECT_EQ(fs::status(file("pipe")).permissions(), fs::perms(0644)) << "the mode is not the write's";
    fs::remove(file("pipe"));
  }
  EXPECT_EQ(entries_in(dir), own_nodes + 1);

  // The write's own failure is reported as a write of the device.
  testing::set_failure_hook([](Step s) { return s == Step::Write ? EIO : 0; });
  auto failed = write_to(null_device, "data", kExactly0644);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "writing " + null_device);
  EXPECT_EQ(failed.error().causes(), std::vector<std::string>{"Input/output error (os error 5)"});
}

// Where the caller fixes no mode, an existing file keeps its permissions, and one that could not be
// opened for writing is refused untouched; a fixed mode replaces whatever was there.
TEST_F(AtomicWrite, ExistingModeKeptUnlessFixed) {
  const FileMode default_mode = FileMode::unless_existing(0664);
  EXPECT_TRUE(write_to(file("new"), "new", default_mode).has_value());
  EXPECT_EQ(fs::status(file("new")).permissions(), fs::perms(0664));
  const struct {
    const char* name;
    unsigned before;
    FileMode mode;
    unsigned after;
  } cases[] = {
      {"private", 0600, default_mode, 0600},         {"group", 0640, default_mode, 0640},
      {"setuid", 04755, default_mode, 0755},  // a write in place would clear the set-id bits too
      {"seed", 0644, FileMode::exactly(0600), 0600}, {"manifest", 0600, kExactly0644, 0644},
  };
  for (const auto& c : cases) {
    std::ofstream(file(c.name)) << "old";
    fs::permissions(file(c.name), fs::perms(c.before));
    auto r = write_to(file(c.name), "new", c.mode);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    EXPECT_EQ(slurp(file(c.name)), "new") << c.name;
    EXPECT_EQ(fs::status(file(c.name)).permissions(), fs::perms(c.after)) << c.name;
  }

  // Through a link, the mode kept is that of the file it names.
  fs::create_symlink("group", file("group-link"));
  ASSERT_TRUE(write_to(file("group-link"), "newer", default_mode).has_value());
  EXPECT_EQ(fs::status(file("group")).permissions(), fs::perms(0640));

  // A file without write permission, whatever mode the write would give it: refused as an open for
  // writing refuses it. The superuser may write it; a kept mode stays, a fixed one is set.
  for (const FileMode mode : {default_mode, kExactly0644}) {
    std::ofstream(file("read-only")) << "old";
    fs::permissions(file("read-only"), fs::perms(0444));
    auto r = write_to(file("read-only"), "new", mode);
    if (::geteuid() == 0) {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(slurp(file("read-only")), "new");
      EXPECT_EQ(fs::status(file("read-only")).permissions(), fs::perms(mode.keep_existing ? 0444 : 0644));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), "writing " + file("read-only"));
      EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Permission denied (os error 13)"});
      EXPECT_EQ(slurp(file("read-only")), "old");
      EXPECT_EQ(fs::status(file("read-only")).permissions(), fs::perms(0444));
    }
    fs::remove(file("read-only"));
  }
  EXPECT_EQ(entries_in(dir), std::size(cases) + 2);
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

// Outputs are told apart by what a write would really replace or write into, however they are named:
// a file's other names and links, a file not written yet through a dangling link, the same entry of a
// folder after the other output has replaced it.
TEST_F(AtomicWrite, WritesOverWhatTheWriteReplaces) {
  std::ofstream(file("a")) << "a";
  std::ofstream(file("b")) << "b";
  fs::create_hard_link(file("a"), file("hard"));
  fs::create_symlink(file("a"), file("link"));
  fs::create_directory(file("sub"));
  fs::create_symlink("../new", file("sub/dangling"));
  auto id_of = [](const std::string& path) {
    auto opened = open_for_reading(path);
    return opened ? file_id(opened->get()) : std::nullopt;
  };
  const FileId a = *id_of(file("a"));
  for (const std::string& name : {file("a"), dir.string() + "//./a", file("hard"), file("link")}) {
    auto out = OutputFile::open(name, "x");
    ASSERT_TRUE(out.has_value()) << name;
    EXPECT_EQ(out->kind(), OutputFile::Kind::Replaced);
    EXPECT_TRUE(out->writes_over(a)) << name;
    EXPECT_FALSE(out->writes_over(*id_of(file("b")))) << name;
  }

  // A new path, by name and through a dangling link: the same entry, before and after either writes.
  auto made = OutputFile::open(file("new"), "x");
  auto linked = OutputFile::open(file("sub/dangling"), "x");
  auto other = OutputFile::open(file("sub/new"), "x");
  ASSERT_TRUE(made && linked && other);
  EXPECT_TRUE(made->writes_over(*linked));
  EXPECT_TRUE(linked->writes_over(*made));
  EXPECT_FALSE(made->writes_over(*other));
  ASSERT_TRUE(made->write("first", kExactly0644).has_value());
  EXPECT_TRUE(linked->writes_over(*made));
  EXPECT_TRUE(linked->writes_over(*id_of(file("new"))));
  EXPECT_FALSE(linked->writes_over(a));

  // ".." is the kernel's: under a folder that is not there, no path leads anywhere.
  auto missing = OutputFile::open(file("missing/../new"), "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().causes(), std::vector<std::string>{"No such file or directory (os error 2)"});
}

// A file the open created (the output was a new path, or a dangling link) is there, empty and private,
// until the write replaces it; an output dropped unwritten removes it, and only it.
TEST_F(AtomicWrite, AFileTheOpenCreatedGoesUnlessWritten) {
  fs::create_symlink("target", file("dangling"));
  for (const char* name : {"new", "dangling"}) {
    const std::string created = file(name == std::string("new") ? "new" : "target");
    {
      auto out = OutputFile::open(file(name), "x");
      ASSERT_TRUE(out.has_value()) << name;
      EXPECT_EQ(slurp(created), "") << name;
      EXPECT_EQ(fs::status(created).permissions() & fs::perms(0077), fs::perms::none) << name;
    }
    EXPECT_FALSE(fs::exists(created)) << name;
  }
  EXPECT_TRUE(fs::is_symlink(file("dangling")));

  // Something else put at the name meanwhile stays; so does the written file.
  {
    auto out = OutputFile::open(file("new"), "x");
    ASSERT_TRUE(out.has_value());
    std::ofstream(file("elsewhere")) << "another writer's";
    fs::rename(file("elsewhere"), file("new"));
  }
  EXPECT_EQ(slurp(file("new")), "another writer's");
  fs::remove(file("new"));
  {
    auto out = OutputFile::open(file("new"), "x");
    ASSERT_TRUE(out.has_value());
    ASSERT_TRUE(out->write("written", kExactly0644).has_value());
  }
  EXPECT_EQ(slurp(file("new")), "written");
}

// A path that reaches a descriptor through /proc (here a link in the test's folder to /proc/self/fd/N,
// directly or through another link) is written to that descriptor, after what it wrote before; the file
// behind it is never replaced. Without openat2 the descriptor is known by the file it reaches.
TEST_F(AtomicWrite, DescriptorLinksAreWrittenToTheirDescriptor) {
  struct Case {
    const char* what;
    int flags;
    bool fake_old_kernel;
  };
  for (const Case& c : {Case{"write-only", O_WRONLY, false}, Case{"append", O_WRONLY | O_APPEND, false},
                        Case{"read-write", O_RDWR, false}, Case{"write-only, no openat2", O_WRONLY, true}}) {
    std::ofstream(file("behind")) << "shell's ";
    const int fd = ::open(file("behind").c_str(), c.flags);
    ASSERT_GE(fd, 0);
    ::lseek(fd, 0, SEEK_END);
    ASSERT_EQ(::write(fd, "earlier ", 8), 8);
    const auto before = fs::status(file("behind")).permissions();
    fs::create_symlink("/proc/self/fd/" + std::to_string(fd), file("fd-link"));
    fs::create_symlink("fd-link", file("chain"));
    if (c.fake_old_kernel)
      testing::set_failure_hook([](Step s) { return s == Step::ResolveWithoutMagicLinks ? ENOSYS : 0; });
    for (const char* name : {"fd-link", "chain"}) {
      auto out = OutputFile::open(file(name), "x");
      ASSERT_TRUE(out.has_value()) << c.what << " " << name << ": " << out.error().message();
      EXPECT_EQ(out->kind(), OutputFile::Kind::Descriptor) << c.what;
      ASSERT_TRUE(out->write(std::string(name) + " ", kExactly0644).has_value()) << c.what;
    }
    testing::set_failure_hook(nullptr);
    ::close(fd);
    EXPECT_EQ(slurp(file("behind")), "shell's earlier fd-link chain ") << c.what;
    EXPECT_EQ(fs::status(file("behind")).permissions(), before) << c.what;
    EXPECT_EQ(entries_in(dir), 3u) << c.what;
    fs::remove(file("fd-link"));
    fs::remove(file("chain"));
  }

  // A pipe gets the bytes; a file open only for reading fails as writing to its descriptor would.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  fs::create_symlink("/proc/self/fd/" + std::to_string(fds[1]), file("pipe-link"));
  auto to_pipe = OutputFile::open(file("pipe-link"), "x");
  ASSERT_TRUE(to_pipe.has_value());
  ASSERT_TRUE(to_pipe->write("through the pipe", kExactly0644).has_value());
  char got[32] = {};
  EXPECT_EQ(::read(fds[0], got, sizeof got), 16);
  EXPECT_EQ(std::string(got), "through the pipe");
  ::close(fds[0]);
  ::close(fds[1]);
  const int reading = ::open(file("behind").c_str(), O_RDONLY);
  fs::create_symlink("/proc/self/fd/" + std::to_string(reading), file("read-only"));
  auto to_read_only = OutputFile::open(file("read-only"), "x");
  ASSERT_TRUE(to_read_only.has_value());
  auto refused = to_read_only->write("x", kExactly0644);
  ::close(reading);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "writing " + file("read-only"));
  EXPECT_EQ(refused.error().causes(), std::vector<std::string>{"Bad file descriptor (os error 9)"});
  EXPECT_EQ(slurp(file("behind")), "shell's earlier fd-link chain ");

  // Another process's descriptor: written after what the file holds, never renamed onto.
  std::ofstream(file("theirs")) << "their output ";
  int hold[2];
  ASSERT_EQ(::pipe(hold), 0);
  const int theirs = ::open(file("theirs").c_str(), O_WRONLY);
  const pid_t child = ::fork();
  if (child == 0) {
    char b;
    ::close(hold[1]);
    (void)::read(hold[0], &b, 1);
    ::_exit(0);
  }
  ::close(theirs);
  ::close(hold[0]);
  fs::create_symlink("/proc/" + std::to_string(child) + "/fd/" + std::to_string(theirs), file("their-link"));
  const auto inode = test_support::inode_of(file("theirs"));
  auto to_theirs = OutputFile::open(file("their-link"), "x");
  ASSERT_TRUE(to_theirs.has_value()) << to_theirs.error().message();
  EXPECT_EQ(to_theirs->kind(), OutputFile::Kind::InPlace);
  EXPECT_TRUE(to_theirs->write("and ours", kExactly0644).has_value());
  ::close(hold[1]);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(slurp(file("theirs")), "their output and ours");
  EXPECT_EQ(test_support::inode_of(file("theirs")), inode);
}

// A replaced file keeps its owner and group where the process may set them (the superuser).
TEST_F(AtomicWrite, OwnerAndGroupAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser gives a file to another user";
  std::ofstream(file("service.seed")) << "old";
  ASSERT_EQ(::chown(file("service.seed").c_str(), 65534, 65534), 0);
  for (const FileMode mode : {FileMode::exactly(0600), FileMode::unless_existing(0644)}) {
    ASSERT_TRUE(write_to(file("service.seed"), "new", mode).has_value());
    struct stat st;
    ASSERT_EQ(::stat(file("service.seed").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  // A file the write created is this process's own.
  ASSERT_TRUE(write_to(file("new.seed"), "new", FileMode::exactly(0600)).has_value());
  struct stat st;
  ASSERT_EQ(::stat(file("new.seed").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
}

// Any name the file system allows takes a staging name: the copy of the name in it is shortened, at a
// character's start, never the random part.
TEST_F(AtomicWrite, StagingNamesFitAnyName) {
  const std::string pid = std::to_string(::getpid());
  const std::string random = "0123456789abcdef";
  EXPECT_EQ(testing::staging_name("m.json", random, 255), ".m.json." + pid + "." + random + ".tmp");
  for (const std::size_t length : {std::size_t{200}, std::size_t{227}, std::size_t{228}, std::size_t{255}}) {
    const std::string ascii(length, 'n');
    const std::string name = testing::staging_name(ascii, random, 255);
    EXPECT_LE(name.size(), 255u) << length;
    EXPECT_TRUE(name.ends_with("." + pid + "." + random + ".tmp")) << length;
    EXPECT_TRUE(ascii.starts_with(name.substr(1, name.size() - 1 - (pid.size() + random.size() + 7)))) << length;
  }
  // Two-byte characters are kept whole.
  const std::string greek = [] {
    std::string g;
    for (int i = 0; i < 127; ++i) g += "\xce\xb1";
    return g;
  }();
  EXPECT_TRUE(unicode::is_valid_utf8(testing::staging_name(greek, random, 255)));
  EXPECT_LE(testing::staging_name(greek, random, 255).size(), 255u);

  for (const std::size_t length : {std::size_t{228}, std::size_t{255}}) {
    const std::string name = file(std::string(length, 'l'));
    ASSERT_TRUE(write_to(name, "long", kExactly0644).has_value()) << length;
    EXPECT_EQ(slurp(name), "long");
  }
  EXPECT_EQ(entries_in(dir), 2u);
}

TEST(ParentDirectory, OfEveryFormOfPath) {
  const struct {
    std::string path, directory;
  } cases[] = {
      {"keys/trust-anchors.v1.json", "keys"},
      {"m.json", "."},
      {"./m.json", "."},
      {"/m.json", "/"},
      {"a//b/./m.json", "a/b"},
      {"out/", "."},
      {"out/..", "out"},
      {"/", "/"},
      {"", "."},
  };
  for (const auto& c : cases) EXPECT_EQ(parent_directory(c.path), c.directory) << c.path;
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
