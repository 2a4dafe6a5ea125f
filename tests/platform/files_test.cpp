// Atomic replacement of files: the old file or the complete new one, never a part, and no temporary
// file left behind.

#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace varnel::files {
namespace {

namespace fs = std::filesystem;
using testing::Step;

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
    fs::remove_all(dir);
  }
  std::string file(std::string_view name) const { return (dir / name).string(); }

  fs::path dir;
};

TEST_F(AtomicWrite, CreatesAndReplacesWithExactMode) {
  const mode_t old_mask = ::umask(077);
  auto first = write_file_atomically(file("m.json"), "first\n", 0644, "x");
  ::umask(old_mask);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  struct stat st;
  ASSERT_EQ(::stat(file("m.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u) << "the umask does not narrow the mode set on the descriptor";

  ASSERT_TRUE(write_file_atomically(file("m.json"), "second", 0600, "x").has_value());
  ASSERT_EQ(::stat(file("m.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(slurp(file("m.json")), "second");
  EXPECT_EQ(entries_in(dir), 1u);
}

TEST_F(AtomicWrite, AnyFailureBeforeTheRenameLeavesTheOldFile) {
  ASSERT_TRUE(write_file_atomically(file("m.json"), "old", 0644, "x").has_value());
  const std::string temporary = atomic_target(file("m.json"), "x").temporary;
  static Step failing;
  for (Step step : {Step::Create, Step::SetMode, Step::Write, Step::Sync, Step::Rename}) {
    failing = step;
    testing::set_failure_hook([](Step s) { return s == failing ? EIO : 0; });
    auto r = write_file_atomically(file("m.json"), std::string(100000, 'n'), 0644, "x");
    ASSERT_FALSE(r.has_value());
    const std::string context = step == Step::Rename ? "renaming into " + file("m.json") : "writing " + temporary;
    EXPECT_EQ(r.error().message(), context) << static_cast<int>(step);
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Input/output error (os error 5)"});
    EXPECT_EQ(slurp(file("m.json")), "old");
    EXPECT_EQ(entries_in(dir), 1u) << "temporary file removed";
  }
  // A failed sync of the directory comes after the rename: the new file is in place, and reported.
  testing::set_failure_hook([](Step s) { return s == Step::SyncDirectory ? EIO : 0; });
  auto r = write_file_atomically(file("m.json"), "new", 0644, "x");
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
    EXPECT_TRUE(write_file_atomically(file("m.json"), "newer", 0644, "x").has_value()) << e;
    EXPECT_EQ(slurp(file("m.json")), "newer");
  }
}

TEST_F(AtomicWrite, LeftoverTemporaryIsReplacedNeverFollowed) {
  const std::string temporary = atomic_target(file("m.json"), "x").temporary;
  // A link planted at the temporary name is removed, not written through.
  fs::create_symlink(file("elsewhere"), temporary);
  ASSERT_TRUE(write_file_atomically(file("m.json"), "data", 0644, "x").has_value());
  EXPECT_FALSE(fs::exists(file("elsewhere")));
  EXPECT_EQ(slurp(file("m.json")), "data");
  // So is the leftover of a crashed run that had the same process id.
  std::ofstream(temporary) << "stale";
  ASSERT_TRUE(write_file_atomically(file("m.json"), "new", 0644, "x").has_value());
  EXPECT_EQ(slurp(file("m.json")), "new");
  EXPECT_EQ(entries_in(dir), 1u);
}

TEST_F(AtomicWrite, DirectoryInPlaceOfTheTarget) {
  fs::create_directory(file("m.json"));
  auto r = write_file_atomically(file("m.json"), "data", 0644, "x");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "renaming into " + file("m.json"));
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Is a directory (os error 21)"});
  EXPECT_EQ(entries_in(dir), 1u);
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
  // Files that do not exist yet are compared by path.
  EXPECT_TRUE(same_file(file("new"), file("missing/../new")));
  EXPECT_FALSE(same_file(file("new"), file("a")));
  EXPECT_FALSE(same_file(file("new"), file("other")));
}

TEST(AtomicTarget, DirectoryAndTemporaryName) {
  const std::string pid = std::to_string(::getpid());
  const struct {
    std::string path, directory, temporary;
  } cases[] = {
      {"keys/trust-anchors.v1.json", "keys", "keys/.trust-anchors.v1.json." + pid + ".tmp"},
      {"m.json", ".", "./.m.json." + pid + ".tmp"},
      {"./m.json", ".", "./.m.json." + pid + ".tmp"},
      {"/m.json", "/", "/.m.json." + pid + ".tmp"},
      {"a//b/./m.json", "a/b", "a/b/.m.json." + pid + ".tmp"},
      {"out/", ".", "./.out." + pid + ".tmp"},
      {"out/..", "out", "out/.fallback." + pid + ".tmp"},
      {"/", "/", "/.fallback." + pid + ".tmp"},
      {"d/\xff.json", "d", "d/.fallback." + pid + ".tmp"},
  };
  for (const auto& c : cases) {
    const AtomicTarget t = atomic_target(c.path, "fallback");
    EXPECT_EQ(t.directory, c.directory) << c.path;
    EXPECT_EQ(t.temporary, c.temporary) << c.path;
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
