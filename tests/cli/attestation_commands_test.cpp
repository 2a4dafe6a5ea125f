// The two commands that make legacy attestations: `sign` of an attestation and `rotate-attest-key`.
// Signatures are checked with OpenSSL over the canonical form without `signature`, and again with the
// library's own verification.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "attestation/attestation_v2.h"
#include "cli/command_fixtures.h"
#include "cli/commands.h"
#include "cli/openssl_reference.h"
#include "cli/run_program.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/hex.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/output_file.h"
#include "special_files.h"

namespace varnel::cli::testing {
namespace {

unsigned mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The canonical JSON line of a run, parsed.
json::Value parse_line(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value();
}

// OpenSSL's verdict on an attestation's signature: over the canonical JSON without `signature`.
bool openssl_verifies(const json::Value& attestation, const std::string& public_key) {
  json::Value unsigned_form = attestation;
  unsigned_form.erase("signature");
  const std::string signature = *base64::decode(attestation.find("signature")->as_string());
  return openssl_verify(public_key, *json::write_canonical(unsigned_form), signature);
}

std::string verify_message(const json::Value& value) {
  auto a = attestation_v2::Attestation::read_from_value(value);
  if (!a) return "read: " + a.error();
  auto ok = a->verify();
  return ok ? "ok" : ok.error().message();
}

class AttestationCommands : public ::testing::Test {
 protected:
  TempDir dir;
  std::string key_path = dir.write("current.seed", kRfc8032Test2SeedHex + "\n");
  std::string public_key = openssl_public_key(*hex::decode(kRfc8032Test2SeedHex));
  std::string public_key_b64 = base64::encode(public_key);
};

const std::string kCprHash = openssl_sha256_hex(R"({"k":[1,"v"]})");

// A legacy attestation at version 2.0.0 with a few optional parts.
std::string attestation_doc() {
  return R"({"schema_version":"2.0.0","id":"a-1","operation_id":"op","operation_sequence":"3","service_id":"s",)"
         R"("operation_type":"t","timestamp_ns":"99","evidence_hash":"e","cpr_hash":")" +
         kCprHash +
         R"(","control_plane_results":{"k":[1,"v"]},"sampling_decision":{"level":"L2","sample_value":"5",)"
         R"("prf_tag":"ff"},"tags":{"step":"x"},"network_attestation":{"schema":"varnel.netatt-ref.v1",)"
         R"("network_state_hash":"n","posture":"p","heartbeat_epoch":"4"},"public_key":"","signature":"old"})";
}

TEST_F(AttestationCommands, SignOfALegacyAttestationVerifiesWithTheSigningKey) {
  const RunResult r = run_program({"sign", "--key", key_path}, attestation_doc());
  ASSERT_EQ(r.status, 0) << r.err;
  const json::Value signed_doc = parse_line(r.out);
  EXPECT_EQ(*json::write_canonical(signed_doc) + "\n", r.out);
  EXPECT_EQ(signed_doc.find("schema_version")->as_string(), "2.3.0");
  EXPECT_EQ(signed_doc.find("public_key")->as_string(), public_key_b64);
  EXPECT_EQ(signed_doc.find("signing_public_key"), nullptr);
  EXPECT_TRUE(openssl_verifies(signed_doc, public_key));
  EXPECT_EQ(verify_message(signed_doc), "ok");

  // The array form, integer counters and null optional members sign to the same line.
  const std::string array =
      R"(["2.9",  "a-1","op",3,"s","t",99,"e",")" + kCprHash +
      R"(",null,{"k":[1,"v"]},null,null,["L2",5,"ff"],{"step":"x"},["varnel.netatt-ref.v1","n","p",4],)"
      R"(null,null,null,null,null,null,null,null,null,null,null,null,null,"",null])";
  EXPECT_EQ(run_program({"sign", "--key", key_path}, array).out, r.out);
  std::string with_nulls = attestation_doc();
  with_nulls.insert(1, R"("review":null,"evidence":null,"epoch":null,"supersedes":null,)");
  EXPECT_EQ(run_program({"sign", "--key", key_path}, with_nulls).out, r.out);

  // One number that has no double cannot be signed as an attestation.
  std::string overflow = attestation_doc();
  overflow.replace(overflow.find("[1,"), 3, "[1e400,");
  const RunResult refused = run_program({"sign", "--key", key_path}, overflow);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "Error: signing attestation: canonicalize attestation\n");
}

TEST_F(AttestationCommands, RotateAttestKeyStoresTheSeedAndAnnouncesItsKey) {
  const std::string new_key = dir.file("keys/attest/new.seed");
  const RunResult r =
      run_program({"rotate-attest-key", "--key", key_path, "--new-key", new_key, "--previous-chain-head", "head-7"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_TRUE(r.out.ends_with("\n"));
  EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line";

  const std::string seed_text = slurp(new_key);
  ASSERT_EQ(seed_text.size(), 44u);
  const auto seed = base64::decode(seed_text);
  ASSERT_TRUE(seed.has_value());
  EXPECT_EQ(mode_of(new_key), 0600u);
  const std::string new_public_key = base64::encode(openssl_public_key(*seed));

  const json::Value a = parse_line(r.out);
  EXPECT_EQ(*json::write_canonical(a) + "\n", r.out);
  EXPECT_TRUE(openssl_verifies(a, public_key)) << "signed with the old key";
  EXPECT_EQ(verify_message(a), "ok");
  const auto text = [&](std::string_view member) { return a.find(member)->as_string(); };
  EXPECT_EQ(text("schema_version"), "2.3.0");
  EXPECT_EQ(text("public_key"), public_key_b64);
  EXPECT_EQ(text("id"), "key-rotation-" + text("timestamp_ns"));
  EXPECT_EQ(text("operation_id"), text("id"));
  EXPECT_EQ(text("operation_sequence"), "0");
  EXPECT_EQ(text("service_id"), "varnel-verify");
  EXPECT_EQ(text("operation_type"), "attest:varnel.key_rotation.v1");
  EXPECT_EQ(text("supersedes"), "head-7");
  const json::Value results = parse_line(R"({"rotation":"attest-signing-key","previous_chain_head":"head-7",)"
                                         R"("new_public_key":")" +
                                         new_public_key + R"("})");
  EXPECT_EQ(*json::write_canonical(*a.find("control_plane_results")), *json::write_canonical(results));
  EXPECT_EQ(text("cpr_hash"), openssl_sha256_hex(*json::write_canonical(results)));
  EXPECT_EQ(text("evidence_hash"), text("cpr_hash"));
  EXPECT_EQ(*json::write_canonical(*a.find("tags")),
            R"({"new_public_key":")" + new_public_key + R"(","previous_chain_head":"head-7"})");
  EXPECT_EQ(*json::write_canonical(*a.find("sampling_decision")),
            R"({"level":"L0","prf_tag":")" + std::string(64, '0') + R"(","sample_value":"0"})");
  EXPECT_EQ(a.as_object().size(), 15u) << "no other member";

  // --out: nothing on standard output, the same kind of line without its line feed in the file; an
  // existing seed file is replaced, mode and all; an empty chain head is taken as given.
  const std::string out = dir.file("rotation.json");
  dir.write("keys/attest/new.seed", "junk");
  ::chmod(new_key.c_str(), 0644);
  const RunResult to_file = run_program(
      {"rotate-attest-key", "--key", key_path, "--new-key", new_key, "--previous-chain-head", "", "--out", out});
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  const std::string written = slurp(out);
  const json::Value b = parse_line(written);
  EXPECT_EQ(*json::write_canonical(b), written);
  EXPECT_EQ(verify_message(b), "ok");
  EXPECT_EQ(b.find("supersedes")->as_string(), "");
  EXPECT_EQ(slurp(new_key).size(), 44u);
  EXPECT_NE(slurp(new_key), seed_text);
  EXPECT_EQ(mode_of(new_key), 0600u);
  EXPECT_NE(b.find("id")->as_string(), text("id"));
  EXPECT_NE(b.find("tags")->find("new_public_key")->as_string(), new_public_key);
}

// --new-key naming the current key would replace the only key that signs the rotation before the
// rotation is announced: refused before anything is written, by whatever path names the file.
TEST_F(AttestationCommands, RotateAttestKeyRefusesToStoreTheNewSeedOverTheCurrentKey) {
  const std::string before = slurp(key_path);
  std::filesystem::create_hard_link(key_path, dir.file("hard.seed"));
  std::filesystem::create_symlink(key_path, dir.file("link.seed"));
  for (const std::string& new_key :
       {key_path, dir.file("./current.seed"), dir.file("hard.seed"), dir.file("link.seed")}) {
    const RunResult r =
        run_program({"rotate-attest-key", "--key", key_path, "--new-key", new_key, "--previous-chain-head", "h"});
    EXPECT_EQ(r.status, 1) << new_key;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: refusing to write the new seed over the current key file " + new_key + "\n");
    EXPECT_EQ(slurp(key_path), before);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 3);

  // A bare file name lands in the working directory.
  const RunResult bare = run_program(
      {"rotate-attest-key", "--key", key_path, "--new-key", "bare.seed", "--previous-chain-head", "h"}, {}, dir.path());
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_EQ(slurp(dir.file("bare.seed")).size(), 44u);
}

TEST_F(AttestationCommands, RotateAttestKeyFailuresLeaveNoPartialSeed) {
  // The current key cannot be loaded: nothing is written.
  const std::string unused = dir.file("unused.seed");
  const RunResult no_key = run_program(
      {"rotate-attest-key", "--key", dir.file("missing"), "--new-key", unused, "--previous-chain-head", "h"});
  EXPECT_EQ(no_key.status, 1);
  EXPECT_TRUE(no_key.err.starts_with("Error: reading key " + dir.file("missing") + "\n")) << no_key.err;
  EXPECT_FALSE(std::filesystem::exists(unused));

  // The seed cannot be stored: the run ends before any attestation.
  const std::string blocker = dir.write("blocker", "x");
  const RunResult no_dir = run_program(
      {"rotate-attest-key", "--key", key_path, "--new-key", blocker + "/sub/new.seed", "--previous-chain-head", "h"});
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_EQ(no_dir.out, "");
  EXPECT_TRUE(no_dir.err.starts_with("Error: creating " + blocker + "/sub\n\nCaused by:\n")) << no_dir.err;
  EXPECT_FALSE(std::filesystem::exists(blocker + "/sub"));

  // The attestation cannot be written: the complete seed stays, nothing is printed.
  const std::string new_key = dir.file("kept.seed");
  const RunResult no_out = run_program({"rotate-attest-key", "--key", key_path, "--new-key", new_key,
                                        "--previous-chain-head", "h", "--out", blocker + "/out.json"});
  EXPECT_EQ(no_out.status, 1);
  EXPECT_EQ(no_out.out, "");
  EXPECT_EQ(no_out.err, "Error: writing " + blocker + "/out.json\n\nCaused by:\n    Not a directory (os error 20)\n");
  EXPECT_EQ(slurp(new_key).size(), 44u);
  EXPECT_EQ(mode_of(new_key), 0600u);
}

// --out naming a key file would replace that key with the attestation: refused before anything is written.
TEST_F(AttestationCommands, RotateAttestKeyRefusesToWriteTheAttestationOverAKey) {
  const std::string new_key = dir.file("new.seed");
  const std::string old_content = slurp(key_path);
  // A link to the seed still to be written: the attestation would go through it, over the new seed.
  std::filesystem::create_symlink("new.seed", dir.file("new.link"));
  const struct { std::string out; } cases[] = {{new_key}, {dir.file("./new.seed")}, {key_path}, {dir.file("new.link")}};
  for (const auto& c : cases) {
    const RunResult r = run_program(
        {"rotate-attest-key", "--key", key_path, "--new-key", new_key, "--previous-chain-head", "h", "--out", c.out});
    EXPECT_EQ(r.status, 1) << c.out;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: refusing to write the attestation over the key file " + c.out + "\n");
    EXPECT_FALSE(std::filesystem::exists(new_key));
    EXPECT_EQ(slurp(key_path), old_content);
  }
  // Relative names, resolved in the working directory.
  const auto rotate_in_dir = [&](const std::string& out) {
    return run_program(
        {"rotate-attest-key", "--key", key_path, "--new-key", "new.seed", "--previous-chain-head", "h", "--out", out},
        {}, dir.path());
  };
  const RunResult relative = rotate_in_dir("./new.seed");
  EXPECT_EQ(relative.status, 1);
  EXPECT_EQ(relative.err, "Error: refusing to write the attestation over the key file ./new.seed\n");
  EXPECT_FALSE(std::filesystem::exists(new_key));
  // ".." is resolved by the kernel, after the folder before it: one that is not there leads nowhere, so
  // the attestation cannot be written once the seed is stored, and replaces nothing.
  const RunResult through_missing = rotate_in_dir("missing/../new.seed");
  EXPECT_EQ(through_missing.status, 1);
  EXPECT_EQ(through_missing.err,
            "Error: writing missing/../new.seed\n\nCaused by:\n    No such file or directory (os error 2)\n");
  EXPECT_EQ(slurp(new_key).size(), 44u);
}

// A full disk or a failed publish while the seed replaces an older seed file: that file keeps its old
// content and no staging file is left behind. Run in-process: the handler hands its failure back.
TEST_F(AttestationCommands, RotateAttestKeyOverAnOlderSeedKeepsItWhenStoringFails) {
  using files::testing::Step;
  const std::string older = dir.write("older.seed", "older seed");
  for (const Step failing : {Step::Create, Step::Write, Step::Sync, Step::Exchange}) {
    static Step target;
    target = failing;
    files::testing::set_step_hook([](Step s) { return s == target ? ENOSPC : 0; });
    const Outcome r = run(cmd::RotateAttestKey{key_path, older, "h", std::nullopt});
    files::testing::set_step_hook(nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().status(), ExitStatus::Failure);
    EXPECT_EQ(r.error().message(), "writing " + older);
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"No space left on device (os error 28)"});
    EXPECT_EQ(slurp(older), "older seed");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "only the key files";
  }
}

// The key moved onto --out's name after the outputs were compared, between the seed's write and the
// attestation's: the comparison made again once the seed is stored refuses the attestation, and the
// key stays whole where it now is. (A key arriving after that second comparison, before the publish, is
// refused by the writer itself; the writer's tests show that.) Run in-process: the writer's step hook
// moves the key as soon as the seed's folder is synced.
TEST_F(AttestationCommands, RotateAttestKeyComparesAgainOnceTheSeedIsStored) {
  using files::testing::Step;
  const std::string old_content = slurp(key_path);
  static std::string key, out;
  key = key_path;
  out = dir.file("out.json");
  for (const bool out_exists : {false, true}) {
    if (out_exists) dir.write("out.json", "an older attestation");
    files::testing::set_step_hook([](Step s) {
      if (s == Step::OpenDirectory && std::filesystem::exists(key)) std::filesystem::rename(key, out);
      return 0;
    });
    const Outcome r = run(cmd::RotateAttestKey{key_path, dir.file("new.seed"), "h", out});
    files::testing::set_step_hook(nullptr);
    ASSERT_FALSE(r.has_value()) << out_exists;
    EXPECT_EQ(r.error().status(), ExitStatus::Failure);
    EXPECT_EQ(r.error().message(), "refusing to write the attestation over the key file " + out);
    EXPECT_EQ(slurp(out), old_content) << out_exists;
    EXPECT_EQ(slurp(dir.file("new.seed")).size(), 44u) << "the seed is stored first";
    std::filesystem::rename(out, key);
    std::filesystem::remove(dir.file("new.seed"));
  }
}

// Another run stores its seed at --new-key while this one is about to publish its own (the name taken
// before the link of a new seed, or the file swapped just before the exchange with an older seed): this
// run fails "File exists" before any attestation is made, and the other run's seed, which its attestation
// announces, stays. Run in-process: the writer's step hook plays the other run.
TEST_F(AttestationCommands, RotateAttestKeyNeverReplacesASeedItDidNotSee) {
  using files::testing::Step;
  static std::string new_key;
  new_key = dir.file("shared.seed");
  const std::string out = dir.file("att.json");
  for (const bool older : {false, true}) {
    if (older) dir.write("shared.seed", "older seed");
    static Step publish;
    publish = older ? Step::Exchange : Step::Link;
    files::testing::set_step_hook([](Step s) {
      if (s == publish && slurp(new_key) != "the other run's seed") {
        const std::string theirs = new_key + ".theirs";
        std::ofstream(theirs) << "the other run's seed";
        std::filesystem::rename(theirs, new_key);
      }
      return 0;
    });
    const Outcome r = run(cmd::RotateAttestKey{key_path, new_key, "h", out});
    files::testing::set_step_hook(nullptr);
    ASSERT_FALSE(r.has_value()) << older;
    EXPECT_EQ(r.error().message(), "writing " + new_key);
    EXPECT_EQ(r.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
    EXPECT_EQ(slurp(new_key), "the other run's seed") << older;
    EXPECT_FALSE(std::filesystem::exists(out)) << older;
    std::filesystem::remove(new_key);
  }
}

// The seed goes only into a regular file or a new path: a device or FIFO is refused before anything is
// written or printed. The attestation goes where its path leads: into a device in place (a full device
// ends the run as a failed write), through a link into the file it names. The seed file is exactly 0600
// whatever it was; an existing attestation file keeps its permissions, and one that may not be written
// ends the run untouched.
TEST_F(AttestationCommands, RotateAttestKeyWritesWhereItsPathsLead) {
  const std::string null_device = test_support::device_like(dir.path(), "/dev/null");
  const std::string full_device = test_support::device_like(dir.path(), "/dev/full");
  if (null_device.empty() || full_device.empty()) GTEST_SKIP() << "no device node of our own can be made";
  const auto rotate = [&](const std::string& new_key, const std::optional<std::string>& out = std::nullopt) {
    std::vector<std::string> args = {"rotate-attest-key",     "--key", key_path, "--new-key", new_key,
                                     "--previous-chain-head", "h"};
    if (out) args.insert(args.end(), {"--out", *out});
    return run_program(args);
  };
  const auto failed_write = [](const std::string& path, std::string_view cause) {
    return "Error: writing " + path + "\n\nCaused by:\n    " + std::string(cause) + "\n";
  };
  test_support::FifoReader reader(dir.file("seed.fifo"));
  ASSERT_TRUE(reader.made());
  for (const std::string& device : {null_device, full_device, reader.path()}) {
    const RunResult seed_to_device = rotate(device);
    EXPECT_EQ(seed_to_device.status, 1) << device;
    EXPECT_EQ(seed_to_device.out, "");
    EXPECT_EQ(seed_to_device.err, failed_write(device, "a new seed is stored only in a regular file or at a new path"));
  }
  EXPECT_EQ(reader.finish(), "");
  EXPECT_TRUE(test_support::is_device_like(full_device, "/dev/full"));
  EXPECT_TRUE(std::filesystem::is_fifo(reader.path()));

  // Through a link, an older seed file is replaced by the new seed, mode 0600.
  const std::string older = dir.write("older.seed", "older seed");
  std::filesystem::permissions(older, std::filesystem::perms(0644));
  std::filesystem::create_symlink("older.seed", dir.file("seed.link"));
  const std::string attestation = dir.write("rotation.json", "older attestation");
  std::filesystem::permissions(attestation, std::filesystem::perms(0640));
  std::filesystem::create_symlink("rotation.json", dir.file("rotation.link"));
  const RunResult through_links = rotate(dir.file("seed.link"), dir.file("rotation.link"));
  ASSERT_EQ(through_links.status, 0) << through_links.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("seed.link")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("rotation.link")));
  EXPECT_EQ(slurp(older).size(), 44u);
  EXPECT_EQ(mode_of(older), 0600u);
  EXPECT_EQ(verify_message(parse_line(slurp(attestation))), "ok");
  EXPECT_EQ(mode_of(attestation), 0640u);

  // The attestation into a device: /dev/null takes it, /dev/full ends the run after the seed is stored.
  const RunResult out_to_null = rotate(dir.file("new.seed"), null_device);
  EXPECT_EQ(out_to_null.status, 0) << out_to_null.err;
  EXPECT_EQ(out_to_null.out, "");
  EXPECT_TRUE(test_support::is_device_like(null_device, "/dev/null"));
  std::filesystem::remove(dir.file("new.seed"));
  const RunResult out_to_full = rotate(dir.file("new.seed"), full_device);
  EXPECT_EQ(out_to_full.status, 1);
  EXPECT_EQ(out_to_full.out, "");
  EXPECT_EQ(out_to_full.err, failed_write(full_device, "No space left on device (os error 28)"));
  EXPECT_EQ(slurp(dir.file("new.seed")).size(), 44u);
  EXPECT_TRUE(test_support::is_device_like(full_device, "/dev/full"));

  // An attestation file without write permission; the superuser may write it, and it keeps its mode.
  const std::string previous = slurp(attestation);
  std::filesystem::permissions(attestation, std::filesystem::perms(0444));
  const RunResult read_only = rotate(dir.file("new.seed"), attestation);
  if (::geteuid() == 0) {
    EXPECT_EQ(read_only.status, 0) << read_only.err;
    EXPECT_EQ(verify_message(parse_line(slurp(attestation))), "ok");
    EXPECT_NE(slurp(attestation), previous);
  } else {
    EXPECT_EQ(read_only.status, 1);
    EXPECT_EQ(read_only.err, failed_write(attestation, "Permission denied (os error 13)"));
    EXPECT_EQ(slurp(attestation), previous);
  }
  EXPECT_EQ(mode_of(attestation), 0444u);
}

}  // namespace
}  // namespace varnel::cli::testing
