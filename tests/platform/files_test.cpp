// Inputs read whole within a limit, from files, pipes and /proc, and the folders of an output path.

#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace varnel::files {
namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  Files() {
    dir = fs::temp_directory_path() / ("varnel-files-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  ~Files() override { fs::remove_all(dir); }
  std::string file(std::string_view name) const { return (dir / name).string(); }

  fs::path dir;
};

// The whole file at `path`, as read_to_end reads it from its start.
std::expected<std::string, ReadFailure> read_file(const std::string& path, std::size_t limit, Wipe wipe = Wipe::No) {
  auto opened = open_for_reading(path);
  if (!opened) return std::unexpected(ReadFailure::system(opened.error()));
  return read_to_end(opened->get(), limit, wipe);
}

TEST_F(Files, ReadWithinALimit) {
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
TEST_F(Files, ReadInputWholeWhateverItsSize) {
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
TEST_F(Files, CreateDirectories) {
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
