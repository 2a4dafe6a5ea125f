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
