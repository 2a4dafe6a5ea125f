// The one writer: a staged file published whole (the old file or the complete new one at the name, never
// an empty or partial one, whatever step fails or is killed, and no staging file left behind), with
// unnamed and named staging files alike; through links as the kernel follows them; devices and FIFOs
// written in place; descriptor names written to that very descriptor; outputs told apart by the file
// they really write; a replaced file's owner, group, ACL and extended attributes kept, or nothing
// replaced.

#include "platform/output_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/file_attributes.h"
#include "platform/output_test_support.h"
#include "platform/unicode.h"
#include "special_files.h"

namespace varnel::files::output_tests {
namespace {

TEST_P(StagedWrite, CreatesAndReplacesWithExactMode) {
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
  EXPECT_EQ(contents(file("m.json")), "second");
  EXPECT_EQ(entries_in(dir), 1u);
}

// Whatever step fails, the name holds the old file, or nothing for a new name, and no staging file is
// left: the failure is the staging file's (named in the message where it stands at its name), or the
// publishing call's, the lock of a new seed included. A write that may replace whatever is there locks
// nothing.
TEST_P(StagedWrite, AnyFailureLeavesTheOldFileOrNoFile) {
  fix_staging_names();
  const std::string staging = staging_of("m.json", "0123456789abcdef");
  for (const Replaces replaces : {Replaces::WhatIsThere, Replaces::OnlyWhatWasSeen}) {
  for (const bool existing : {true, false}) {
    for (const Step step : {Step::Create, Step::SetMode, Step::Write, Step::Sync, Step::Link, Step::Lock,
                            Step::OpenForLock, Step::Exchange}) {
      if (existing) put("m.json", "old");
      on_step([step](Step s) { return s == step ? EIO : 0; });
      auto r = write_to(file("m.json"), std::string(100000, 'n'), kExactly0644, {}, replaces);
      const std::string what = std::string(replaces == Replaces::WhatIsThere ? "any, " : "seen, ") +
                               (existing ? "existing, " : "new, ") + std::to_string(static_cast<int>(step));
      // A new name is linked, never locked or exchanged with; a file is replaced by an exchange (under
      // the lock on it where only what was seen may be replaced), for which only an unnamed staging file
      // needs a name first. The file replaced is opened for the lock only where the lock asks for that.
      const bool locking = step == Step::Lock && replaces == Replaces::OnlyWhatWasSeen;
      const bool asked = step == Step::OpenForLock ? false
                         : step == Step::Lock      ? locking && existing
                         : step == Step::Exchange  ? existing
                         : step == Step::Link      ? !existing || unnamed()
                                                   : true;
      if (!asked) {
        ASSERT_TRUE(r.has_value()) << what;
        EXPECT_EQ(contents(file("m.json")), std::string(100000, 'n')) << what;
      } else {
        ASSERT_FALSE(r.has_value()) << what;
        const bool publishing = step == Step::Exchange || step == Step::Link || locking;
        // A staging file not created, or without a name, is not named.
        const bool named = !unnamed() && step != Step::Create;
        EXPECT_EQ(r.error().message(), publishing ? "renaming into " + file("m.json")
                                       : named    ? "writing " + staging
                                                  : "writing " + file("m.json"))
            << what;
        EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Input/output error (os error 5)"}) << what;
        EXPECT_FALSE(r.error().file_in_place()) << what;
        if (existing) {
          EXPECT_EQ(contents(file("m.json")), "old") << what;
        }
        EXPECT_EQ(fs::exists(file("m.json")), existing) << what;
      }
      EXPECT_EQ(entries_in(dir), fs::exists(file("m.json")) ? 1u : 0u) << what << ": staging file removed";
      fs::remove(file("m.json"));
    }
  }
  }
  // A failed sync of the folder comes after the publish: the new file is in place, and reported, as is a
  // folder that cannot be opened for want of descriptors or for a failing disk.
  for (const auto& [step, e] :
       {std::pair{Step::SyncDirectory, EIO}, {Step::OpenDirectory, EMFILE}, {Step::OpenDirectory, EIO}}) {
    on_step([step, e](Step s) { return s == step ? e : 0; });
    auto r = write_to(file("m.json"), "new", kExactly0644);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "syncing " + dir.string());
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{os_error_text(e)});
    EXPECT_TRUE(r.error().file_in_place());
    EXPECT_EQ(contents(file("m.json")), "new");
    fs::remove(file("m.json"));
  }
  // A folder this process may not read cannot be opened for the sync, and some cannot be synced at all:
  // no failure.
  for (const int e : {EACCES, EPERM, EINVAL}) {
    on_step([e](Step s) { return s == (e == EINVAL ? Step::SyncDirectory : Step::OpenDirectory) ? e : 0; });
    EXPECT_TRUE(write_to(file("m.json"), "newer", kExactly0644).has_value()) << e;
    EXPECT_EQ(contents(file("m.json")), "newer");
  }
}

// Killed at any step, the name holds the old file, the complete new one, or (a new name) nothing; what
// else is left stands under a staging name only: the new file, complete or (a named one) not, or the old
// file once exchanged out. The old file carries an attribute and, for the superuser, another owner, so
// that the write takes every step it can: the child is killed at each of these, and at no other. A new
// seed takes the lock on the file it replaces too, which a kill lets go with the process.
TEST_P(StagedWrite, NothingEmptyOrPartialAfterAKill) {
  const std::string bytes(300'000, 'k');
  for (const Replaces replaces : {Replaces::WhatIsThere, Replaces::OnlyWhatWasSeen}) {
  for (const bool existing : {true, false}) {
    bool has_attribute = false, has_owner = false;
    std::set<Step> taken = {Step::Create, Step::SetMode,       Step::Write,
                            Step::Sync,   Step::OpenDirectory, Step::SyncDirectory};
    if (unnamed()) taken.insert(Step::Unnamed);
    if (existing) {
      put("m.json", "old");
      has_attribute = ::setxattr(file("m.json").c_str(), "user.origin", "release", 7, 0) == 0;
      has_owner = ::geteuid() == 0 && ::chown(file("m.json").c_str(), 65534, 65534) == 0;
      taken.insert({Step::Look, Step::Exchange});
      if (replaces == Replaces::OnlyWhatWasSeen) taken.insert(Step::Lock);
      if (has_attribute) taken.insert(Step::Attributes);
      if (has_owner) taken.insert(Step::Owner);
      if (unnamed()) taken.insert(Step::Link);                  // the staging name an exchange needs
      taken.insert(exchanges() ? Step::Remove : Step::Rename);  // the old file, exchanged out; or the rename
    } else {
      taken.insert(Step::Link);
      if (!exchanges()) taken.insert(Step::Remove);  // the staging name, after the link that publishes
    }
    for (int step = static_cast<int>(Step::FollowLink); step <= static_cast<int>(Step::OpenInPlace); ++step) {
      const std::string what = std::string(existing ? "existing, step " : "new, step ") + std::to_string(step);
      if (existing) {
        put("m.json", "old");
        if (has_attribute) ::setxattr(file("m.json").c_str(), "user.origin", "release", 7, 0);
        if (has_owner) ::chown(file("m.json").c_str(), 65534, 65534);
      }
      const pid_t child = ::fork();
      if (child == 0) {
        on_step([step](Step s) {
          if (static_cast<int>(s) == step) ::raise(SIGKILL);
          return 0;
        });
        (void)write_to(file("m.json"), bytes, kExactly0644, {}, replaces);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      EXPECT_EQ(killed, taken.contains(static_cast<Step>(step))) << what;
      const std::string now = fs::exists(file("m.json")) ? contents(file("m.json")) : "<nothing>";
      EXPECT_TRUE(now == bytes || now == (existing ? "old" : "<nothing>")) << what << ": " << now.size() << " bytes";
      for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "m.json") continue;
        const auto at = static_cast<Step>(step);
        EXPECT_TRUE(name.starts_with(".m.json.") && name.ends_with(".tmp")) << what << ": " << name;
        const std::string left = contents(entry.path());
        EXPECT_TRUE(bytes.starts_with(left) || left == "old") << what << ": " << left.size() << " bytes left";
        // An unnamed file has a name only from the staging name an exchange needs on.
        if (unnamed()) {
          EXPECT_TRUE(existing && (at == Step::Lock || at == Step::Exchange || at == Step::Remove))
              << what << ": " << name << " left";
        }
        fs::remove(entry.path());
      }
      fs::remove(file("m.json"));
    }
  }
  }
}

// The random part of a staging name comes from the system: 16 hexadecimal digits after the process id.
// Each staging file is seen under its name as it is about to replace the file (an unnamed one takes its
// name for the exchange).
TEST_P(StagedWrite, StagingNamesCarryARandomPart) {
  put("m.json", "old");
  std::set<std::string> names;
  on_step([&](Step s) {
    if (s != Step::Exchange && s != Step::Rename) return 0;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename() != "m.json") names.insert(entry.path().filename().string());
    return 0;
  });
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(write_to(file("m.json"), "data", kExactly0644).has_value());
  EXPECT_EQ(names.size(), 2u);
  for (const std::string& name : names) {
    const std::string prefix = ".m.json." + std::to_string(::getpid()) + ".";
    ASSERT_TRUE(name.starts_with(prefix)) << name;
    EXPECT_TRUE(std::regex_match(name.substr(prefix.size()), std::regex("[0-9a-f]{16}\\.tmp"))) << name;
  }
  EXPECT_EQ(entries_in(dir), 1u);
}

// A taken staging name (another run's staging file, the leftover of a killed run, a planted link) is
// neither removed, nor followed, nor written: the writer draws another name. Names are drawn a bounded
// number of times.
TEST_P(StagedWrite, TakenStagingNamesAreLeftAlone) {
  put("m.json", "old");  // an unnamed staging file takes a staging name only to replace a file
  const std::string prefix = file(".m.json." + std::to_string(::getpid()) + ".");
  static int drawn;
  drawn = 0;
  testing::set_staging_name_hook([] { return std::string(16, "abc"[std::min(drawn++, 2)]); });
  fs::create_symlink(file("elsewhere"), prefix + std::string(16, 'a') + ".tmp");
  put(".m.json." + std::to_string(::getpid()) + "." + std::string(16, 'b') + ".tmp", "another run's bytes");
  // The name a killed run of the same process id left before names had a random part.
  const std::string old_form = put(".m.json." + std::to_string(::getpid()) + ".tmp", "stale");

  ASSERT_TRUE(write_to(file("m.json"), "data", kExactly0644).has_value());
  EXPECT_EQ(drawn, 3);
  EXPECT_EQ(contents(file("m.json")), "data");
  EXPECT_TRUE(fs::is_symlink(prefix + std::string(16, 'a') + ".tmp"));
  EXPECT_FALSE(fs::exists(file("elsewhere")));
  EXPECT_EQ(contents(prefix + std::string(16, 'b') + ".tmp"), "another run's bytes");
  EXPECT_EQ(contents(old_form), "stale");
  EXPECT_EQ(entries_in(dir), 4u);

  // Every name taken: the write fails and removes nothing. A named staging file meets the taken names
  // when it is created, an unnamed one when it is linked.
  testing::set_staging_name_hook(nullptr);
  static int tried;
  tried = 0;
  const Step naming = unnamed() ? Step::Link : Step::Create;
  on_step([naming](Step s) {
    if (s != naming) return 0;
    ++tried;
    return EEXIST;
  });
  auto r = write_to(file("m.json"), "more", kExactly0644);
  ASSERT_FALSE(r.has_value());
  // A named staging file that could not be created is not named.
  EXPECT_EQ(r.error().message(), (naming == Step::Create ? "writing " : "renaming into ") + file("m.json"));
  EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
  EXPECT_EQ(tried, 8);
  EXPECT_EQ(contents(file("m.json")), "data");
  EXPECT_EQ(entries_in(dir), 4u);
}

// Two writers of one process id (here two threads; in the field, two containers on one volume) never
// take over each other's staging file: every write succeeds whole and nothing is left behind.
TEST_P(StagedWrite, WritersOfOneProcessIdDoNotCollide) {
  constexpr int kRounds = 40;
  const std::string first(20'000, '1'), second(20'000, '2');
  int failures[2] = {0, 0};
  auto writer = [&](int which, const std::string& bytes) {
    for (int i = 0; i < kRounds; ++i)
      if (auto r = write_to(file("m.json"), bytes, kExactly0644); !r) {
        ++failures[which];
        ADD_FAILURE() << r.error().message() << ": " << r.error().causes().front();
      }
  };
  std::thread a(writer, 0, std::cref(first)), b(writer, 1, std::cref(second));
  a.join();
  b.join();
  EXPECT_EQ(failures[0], 0);
  EXPECT_EQ(failures[1], 0);
  const std::string last = contents(file("m.json"));
  EXPECT_TRUE(last == first || last == second) << last.size();
  EXPECT_EQ(entries_in(dir), 1u);
}

// Another writer takes the entry between the open and the publish: the write decides again. It replaces
// the regular file now there, keeping that file's mode (0640, where the old file had 0600 and a new one
// gets 0600) where the caller keeps modes, unless that file is one the caller protects; anything else
// there is refused.
TEST_P(StagedWrite, AnEntryTakenMeanwhileIsDecidedAgain) {
  for (const bool existing : {false, true}) {
    if (existing) {
      put("m.json", "old");
      fs::permissions(file("m.json"), fs::perms(0600));
    }
    auto out = OutputFile::open(file("m.json"), "x");
    ASSERT_TRUE(out.has_value());
    // Before the first publish: the other writer's complete file, mode 0640, at the name.
    on_step([this](Step s) {
      if (s != Step::Sync || fs::exists(file("theirs"))) return 0;
      put("theirs", "their document");
      fs::permissions(file("theirs"), fs::perms(0640));
      fs::create_hard_link(file("theirs"), file("m.json.next"));
      fs::rename(file("m.json.next"), file("m.json"));
      return 0;
    });
    ASSERT_TRUE(out->write("ours", FileMode::unless_existing(0600)).has_value()) << existing;
    EXPECT_EQ(contents(file("m.json")), "ours");
    EXPECT_EQ(fs::status(file("m.json")).permissions(), fs::perms(0640)) << existing;
    EXPECT_EQ(contents(file("theirs")), "their document");

    // The same file protected: refused, and left as it is.
    fs::remove(file("theirs"));
    auto protected_out = OutputFile::open(file("m.json.2"), "x");
    ASSERT_TRUE(protected_out.has_value());
    put("theirs", "their key");
    const FileId theirs = *id_of(file("theirs"));
    on_step([this](Step s) {
      if (s == Step::Sync && !fs::exists(file("m.json.2"))) fs::create_hard_link(file("theirs"), file("m.json.2"));
      return 0;
    });
    auto refused = protected_out->write("ours", kExactly0644, std::span(&theirs, 1));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "writing " + file("m.json.2"));
    EXPECT_EQ(refused.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
    EXPECT_EQ(contents(file("m.json.2")), "their key");
    on_step(nullptr);
    fs::remove(file("theirs"));
    fs::remove(file("m.json.2"));
    fs::remove(file("m.json"));
    EXPECT_EQ(entries_in(dir), 0u) << existing;
  }
  // A link or a folder put at the new name meanwhile is not written through or into.
  auto out = OutputFile::open(file("m.json"), "x");
  ASSERT_TRUE(out.has_value());
  fs::create_symlink("elsewhere", file("m.json"));
  auto refused = out->write("ours", kExactly0644);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
  EXPECT_FALSE(fs::exists(file("elsewhere")));
}

INSTANTIATE_TEST_SUITE_P(Stagings, StagedWrite,
                         ::testing::Values(Staging::Unnamed, Staging::Named, Staging::NamedNoExchange),
                         staging_case_name);

// Opening an output creates nothing, not even where a dangling link points; an output dropped unwritten
// leaves the file system as it found it, whatever another writer put there meanwhile.
TEST_F(AtomicWrite, OpeningCreatesNothing) {
  fs::create_symlink("target", file("dangling"));
  for (const char* name : {"new", "dangling"}) {
    auto out = OutputFile::open(file(name), "x");
    ASSERT_TRUE(out.has_value()) << name;
    EXPECT_EQ(out->kind(), OutputFile::Kind::Staged);
    EXPECT_EQ(out->file_now(), std::nullopt);
    EXPECT_EQ(entries_in(dir), 1u) << name;
  }
  {
    auto out = OutputFile::open(file("dangling"), "x");
    ASSERT_TRUE(out.has_value());
    put("target", "another writer's");
  }
  EXPECT_EQ(contents(file("target")), "another writer's");
  EXPECT_TRUE(fs::is_symlink(file("dangling")));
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
  // A name ending in a slash fails as an open that creates it: as a directory, whatever the name holds
  // (a new file cannot be one); through a file as no directory; in a missing folder as missing.
  put("f.json", "a file");
  fs::create_symlink("f.json", file("f.link"));
  const struct {
    const char* path;
    const char* message;
    const char* cause;
  } cases[] = {
      {"m.json/", "renaming into ", "Is a directory (os error 21)"},
      {"new/", "renaming into ", "Is a directory (os error 21)"},
      {"new//", "renaming into ", "Is a directory (os error 21)"},
      {"f.json/", "renaming into ", "Is a directory (os error 21)"},
      {"f.link/", "renaming into ", "Is a directory (os error 21)"},
      {"f.json/.", "writing ", "Not a directory (os error 20)"},
      {"f.json/new/", "writing ", "Not a directory (os error 20)"},
      {"missing/new/", "writing ", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto r = write_to(file(c.path), "data", kExactly0644);
    ASSERT_FALSE(r.has_value()) << c.path;
    EXPECT_EQ(r.error().message(), c.message + file(c.path)) << c.path;
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{c.cause}) << c.path;
  }
  EXPECT_EQ(contents(file("f.json")), "a file");
  EXPECT_EQ(entries_in(dir), 3u);
}

// A link is not replaced: the file the kernel reaches through it is, wherever the chain of links ends,
// staged in that file's own folder; a dangling link creates the file it names. The links stay links.
TEST_F(AtomicWrite, LinksAreFollowedToTheFileTheyName) {
  fs::create_directories(dir / "real");
  fs::create_directories(dir / "links/sub");
  put("real/m.json", "old");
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
    EXPECT_EQ(contents(file(c.named)), bytes) << c.link;
    EXPECT_EQ(fs::status(file(c.named)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  }
  EXPECT_EQ(entries_in(dir / "real"), 2u);
  EXPECT_EQ(entries_in(dir / "links"), 4u);

  // The staging file stands beside the file replaced, so that the rename stays in one folder; messages
  // name its folder through the links' own texts.
  g_staging = Staging::Named;
  on_step([](Step s) { return s == Step::Sync ? EIO : 0; });
  auto staged = write_to(file("links/chain"), "x", kExactly0644);
  ASSERT_FALSE(staged.has_value());
  EXPECT_TRUE(staged.error().message().starts_with("writing " + file("links/sub/../../real/.m.json.")))
      << staged.error().message();
  on_step(nullptr);

  // A loop of links fails as an open of it would.
  fs::create_symlink("loop-b", file("loop-a"));
  fs::create_symlink("loop-a", file("loop-b"));
  auto loop = write_to(file("loop-a"), "x", kExactly0644);
  ASSERT_FALSE(loop.has_value());
  EXPECT_EQ(loop.error().message(), "writing " + file("loop-a"));
  EXPECT_EQ(loop.error().causes(), std::vector<std::string>{"Too many levels of symbolic links (os error 40)"});
  EXPECT_TRUE(fs::is_symlink(file("loop-a")));

  // A dangling link whose target folder is missing creates nothing.
  fs::create_symlink("missing/new.json", file("to-missing"));
  auto missing = write_to(file("to-missing"), "x", kExactly0644);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().causes(), std::vector<std::string>{"No such file or directory (os error 2)"});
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
  on_step([](Step s) { return s == Step::Write ? EIO : 0; });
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
      {"write-only", 0200, default_mode, 0200},  // read from where it may be written but not read
      {"setuid", 04755, default_mode, 0755},     // a write in place would clear the set-id bits too
      {"seed", 0644, FileMode::exactly(0600), 0600}, {"manifest", 0600, kExactly0644, 0644},
  };
  for (const auto& c : cases) {
    put(c.name, "old");
    fs::permissions(file(c.name), fs::perms(c.before));
    auto r = write_to(file(c.name), "new", c.mode);
    ASSERT_TRUE(r.has_value()) << c.name << ": " << r.error().message();
    EXPECT_EQ(fs::status(file(c.name)).permissions(), fs::perms(c.after)) << c.name;
    fs::permissions(file(c.name), fs::perms::owner_read, fs::perm_options::add);  // to read it back
    EXPECT_EQ(contents(file(c.name)), "new") << c.name;
  }

  // Through a link, the mode kept is that of the file it names.
  fs::create_symlink("group", file("group-link"));
  ASSERT_TRUE(write_to(file("group-link"), "newer", default_mode).has_value());
  EXPECT_EQ(fs::status(file("group")).permissions(), fs::perms(0640));

  // A file without write permission, whatever mode the write would give it: refused as an open for
  // writing refuses it. The superuser may write it; a kept mode stays, a fixed one is set.
  for (const FileMode mode : {default_mode, kExactly0644}) {
    put("read-only", "old");
    fs::permissions(file("read-only"), fs::perms(0444));
    auto r = write_to(file("read-only"), "new", mode);
    if (::geteuid() == 0) {
      ASSERT_TRUE(r.has_value()) << r.error().message();
      EXPECT_EQ(contents(file("read-only")), "new");
      EXPECT_EQ(fs::status(file("read-only")).permissions(), fs::perms(mode.keep_existing ? 0444 : 0644));
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message(), "writing " + file("read-only"));
      EXPECT_EQ(r.error().causes(), std::vector<std::string>{"Permission denied (os error 13)"});
      EXPECT_EQ(contents(file("read-only")), "old");
      EXPECT_EQ(fs::status(file("read-only")).permissions(), fs::perms(0444));
    }
    fs::remove(file("read-only"));
  }
  EXPECT_EQ(entries_in(dir), std::size(cases) + 2);
}

// Outputs are told apart by what a write would really replace or write into, however they are named:
// a file's other names and links, a new name reached through a dangling link, the same entry of a
// folder after the other output has replaced it.
TEST_F(AtomicWrite, WritesOverWhatTheWriteReplaces) {
  put("a", "a");
  put("b", "b");
  fs::create_hard_link(file("a"), file("hard"));
  fs::create_symlink(file("a"), file("link"));
  fs::create_directory(file("sub"));
  fs::create_symlink("../new", file("sub/dangling"));
  const FileId a = *id_of(file("a"));
  for (const std::string& name : {file("a"), dir.string() + "//./a", file("hard"), file("link")}) {
    auto out = OutputFile::open(name, "x");
    ASSERT_TRUE(out.has_value()) << name;
    EXPECT_EQ(out->kind(), OutputFile::Kind::Staged);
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

// A descriptor name (/proc/self/fd/N, /dev/fd/N, /proc/<pid>/fd/N, /proc/thread-self/fd/N, or a link to
// one, or a chain of links) writes descriptor N itself, after what it wrote before and with its own
// flags, whatever other descriptors the process holds on the same file; the file behind it is never
// replaced.
TEST_F(AtomicWrite, DescriptorNamesWriteThatDescriptor) {
  put("log", "0123456789\n");
  const int reading = ::open(file("log").c_str(), O_RDONLY);
  const int read_write = ::open(file("log").c_str(), O_RDWR);  // a shell's 3<>log: at offset 0
  const int appending = ::open(file("log").c_str(), O_WRONLY | O_APPEND);
  ASSERT_TRUE(reading >= 0 && read_write >= 0 && appending >= 0);
  const auto inode = test_support::inode_of(file("log"));
  const std::string n = std::to_string(appending);
  fs::create_symlink("/proc/self/fd/" + n, file("fd-link"));
  fs::create_symlink("fd-link", file("chain"));
  const std::vector<std::string> names = {
      "/proc/self/fd/" + n,        "/dev/fd/" + n,  "/proc/" + std::to_string(::getpid()) + "/fd/" + n,
      "/proc/thread-self/fd/" + n, file("fd-link"), file("chain")};
  std::string expected = "0123456789\n";
  for (const std::string& name : names) {
    auto out = OutputFile::open(name, "x");
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().message();
    EXPECT_EQ(out->kind(), OutputFile::Kind::GivenDescriptor) << name;
    ASSERT_TRUE(out->write("[" + name + "]", kExactly0644).has_value()) << name;
    expected += "[" + name + "]";
  }
  EXPECT_EQ(contents(file("log")), expected) << "appended through the named descriptor only";
  EXPECT_EQ(test_support::inode_of(file("log")), inode);

  // The descriptor open only for reading is the one named: its write fails, and nothing is written
  // through another descriptor of the file.
  fs::create_symlink("/proc/self/fd/" + std::to_string(reading), file("read-only"));
  auto to_read_only = OutputFile::open(file("read-only"), "x");
  ASSERT_TRUE(to_read_only.has_value());
  auto refused = to_read_only->write("x", kExactly0644);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "writing " + file("read-only"));
  EXPECT_EQ(refused.error().causes(), std::vector<std::string>{"Bad file descriptor (os error 9)"});
  EXPECT_EQ(contents(file("log")), expected);
  // A descriptor not open is not there, as for any open of its name.
  auto closed = OutputFile::open("/proc/self/fd/987654", "x");
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().causes(), std::vector<std::string>{"No such file or directory (os error 2)"});
  ::close(reading);
  ::close(read_write);
  ::close(appending);

  // A pipe gets the bytes.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto to_pipe = OutputFile::open("/dev/fd/" + std::to_string(fds[1]), "x");
  ASSERT_TRUE(to_pipe.has_value());
  ASSERT_TRUE(to_pipe->write("through the pipe", kExactly0644).has_value());
  char got[32] = {};
  EXPECT_EQ(::read(fds[0], got, sizeof got), 16);
  EXPECT_EQ(std::string(got), "through the pipe");
  ::close(fds[0]);
  ::close(fds[1]);
}

// Another process's descriptor (/proc/PID/fd/N, directly or through a link) is written in place, after
// what the file holds, and never renamed onto.
TEST_F(AtomicWrite, AnotherProcessesDescriptorIsWrittenInPlace) {
  put("theirs", "their output ");
  const int theirs = ::open(file("theirs").c_str(), O_WRONLY | O_CLOEXEC);
  const auto inode = test_support::inode_of(file("theirs"));
  {
    const ProcessHolding other(theirs);
    ::close(theirs);
    fs::create_symlink(other.name(), file("their-link"));
    for (const std::string& name : {other.name(), file("their-link")}) {
      auto out = OutputFile::open(name, "x");
      ASSERT_TRUE(out.has_value()) << out.error().message();
      EXPECT_EQ(out->kind(), OutputFile::Kind::InPlace);
      EXPECT_TRUE(out->write("and ours ", kExactly0644).has_value());
    }
  }
  EXPECT_EQ(contents(file("theirs")), "their output and ours and ours ");
  EXPECT_EQ(test_support::inode_of(file("theirs")), inode);
}

// A replaced file keeps its owner and group where the process may set them (the superuser).
TEST_F(AtomicWrite, OwnerAndGroupAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "only the superuser gives a file to another user";
  put("service.seed", "old");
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

// Who may read and write a replaced file stays the same: its access ACL (user 65534 rw, the owning group
// nothing) and its other extended attributes are carried over; an ACL the staging file inherits from a
// folder's default ACL is dropped where the replaced file had none.
TEST_F(AtomicWrite, ExtendedAttributesAndTheAclAreKept) {
  using namespace test_support;
  const std::string acl = acl_for_user_65534();
  put("acl.json", "old");
  if (::setxattr(file("acl.json").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
      ::setxattr(file("acl.json").c_str(), "user.origin", "release", 7, 0) != 0)
    GTEST_SKIP() << "no ACLs or user attributes here: " << std::strerror(errno);
  const auto mode_before = fs::status(file("acl.json")).permissions();
  for (const Staging staging : {Staging::Unnamed, Staging::Named, Staging::NamedNoExchange}) {
    g_staging = staging;
    ASSERT_TRUE(write_to(file("acl.json"), "new", FileMode::unless_existing(0644)).has_value());
    EXPECT_EQ(contents(file("acl.json")), "new");
    EXPECT_EQ(attribute_of(file("acl.json"), "system.posix_acl_access"), acl);
    EXPECT_EQ(attribute_of(file("acl.json"), "user.origin"), "release");
    EXPECT_EQ(fs::status(file("acl.json")).permissions(), mode_before);
  }

  ASSERT_TRUE(folder_with_default_acl("shared"));
  std::ofstream(file("shared/plain.json")) << "old";
  ::removexattr(file("shared/plain.json").c_str(), "system.posix_acl_access");
  ::chmod(file("shared/plain.json").c_str(), 0640);
  ASSERT_TRUE(write_to(file("shared/plain.json"), "new", FileMode::unless_existing(0644)).has_value());
  EXPECT_EQ(attribute_of(file("shared/plain.json"), "system.posix_acl_access"), "<none>");
  EXPECT_EQ(fs::status(file("shared/plain.json")).permissions(), fs::perms(0640));
}

// What cannot be kept (an owner the file system refuses, an ACL it refuses) replaces nothing: the run
// fails naming it, and the old file stays as it was.
TEST_F(AtomicWrite, AttributesThatCannotBeKeptReplaceNothing) {
  put("kept.json", "old");
  std::vector<std::pair<Step, std::string>> cases;
  if (::setxattr(file("kept.json").c_str(), "user.origin", "release", 7, 0) == 0)
    cases.emplace_back(Step::Attributes, "the replaced file's extended attribute user.origin cannot be kept");
  if (::geteuid() == 0 && ::chown(file("kept.json").c_str(), 65534, 65534) == 0)
    cases.emplace_back(Step::Owner, "the replaced file's owner and group cannot be kept");
  if (cases.empty()) GTEST_SKIP() << "neither an owner nor an attribute to keep can be set here";
  for (const auto& [step, what] : cases) {
    on_step([step](Step s) { return s == step ? EPERM : 0; });
    auto r = write_to(file("kept.json"), "new", FileMode::unless_existing(0644));
    ASSERT_FALSE(r.has_value()) << what;
    EXPECT_EQ(r.error().message(), "writing " + file("kept.json"));
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{what + ": Operation not permitted (os error 1)"});
    EXPECT_EQ(contents(file("kept.json")), "old");
    EXPECT_EQ(entries_in(dir), 1u);
  }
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

  for (const bool named : {false, true}) {
    g_staging = named ? Staging::Named : Staging::Unnamed;
    for (const std::size_t length : {std::size_t{228}, std::size_t{255}}) {
      const std::string name = file(std::string(length, 'l'));
      ASSERT_TRUE(write_to(name, "long", kExactly0644).has_value()) << length;    // a new name
      ASSERT_TRUE(write_to(name, "longer", kExactly0644).has_value()) << length;  // replaced
      EXPECT_EQ(contents(name), "longer");
    }
  }
  EXPECT_EQ(entries_in(dir), 2u);
}

// The kernel's refusal of another user's file in a shared sticky folder, which the writer applies to a
// file it replaces or a FIFO it writes, at the machine's fs.protected_regular and fs.protected_fifos.
TEST(StickyFolders, RefuseAnotherUsersFileAsTheKernelDoes) {
  auto mode_of = [](mode_t m) {
    struct stat st {};
    st.st_mode = S_IFDIR | m;
    st.st_uid = 0;
    return st;
  };
  auto owned_by = [](uid_t uid) {
    struct stat st {};
    st.st_mode = S_IFREG | 0644;
    st.st_uid = uid;
    return st;
  };
  const struct {
    mode_t folder;
    uid_t file_owner;
    int level;
    uid_t opener;
    bool refused;
  } cases[] = {
      {01777, 1000, 1, 0, true},      // /tmp: another user's file, the superuser writing
      {01777, 1000, 0, 0, false},     // protection off
      {00777, 1000, 1, 0, false},     // not sticky
      {01777, 0, 1, 1000, false},     // the folder owner's file
      {01777, 1000, 1, 1000, false},  // the opener's own file
      {01770, 1000, 1, 0, false},     // writable by its group only, level 1
      {01770, 1000, 2, 0, true},      // ... level 2
      {01755, 1000, 2, 0, false},     // not writable by others
  };
  for (const auto& c : cases) {
    EXPECT_EQ(output::refused_in_sticky_folder(mode_of(c.folder), owned_by(c.file_owner), c.level, c.opener), c.refused)
        << std::oct << c.folder << " " << std::dec << c.file_owner << " " << c.level << " " << c.opener;
  }
}

}  // namespace
}  // namespace varnel::files::output_tests
