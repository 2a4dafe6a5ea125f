// rotate-attest-key: a fresh attestation signing seed, stored for its owner alone, and a key-rotation
// attestation signed with the current key that announces the new public key.
//
// The seed goes only into a regular file or a new path, published in one step (a staging file, mode 0600
// from its creation, synced, then exchanged with the file it replaces or linked at the new name), so a
// crash or a full disk leaves either the old file or the complete new seed, never an empty or partial
// one; and only over what stood at its path when the run looked, never over a seed another run stored
// meanwhile. Both outputs are opened before anything is written, and one that would replace a key file
// is refused then, and again before the attestation is written. Without --out the attestation is printed.

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "attestation/attestation_v2.h"
#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/out_file.h"
#include "cli/output.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/json/writer.h"
#include "platform/output_file.h"
#include "platform/secret.h"

namespace varnel::cli {
namespace {

constexpr std::string_view kRandomSource = "/dev/urandom";
constexpr mode_t kSeedMode = 0600;

using Seed = std::array<std::uint8_t, 32>;

std::expected<void, Error> read_random_seed(Seed& seed) {
  int fd;
  do {
    fd = ::open(std::string(kRandomSource).c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(Error::wrap_text("opening /dev/urandom", os_error_text(errno)));
  std::size_t got = 0;
  int failure = 0;
  while (got < seed.size()) {
    const ssize_t n = ::read(fd, seed.data() + got, seed.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure = n < 0 ? errno : -1;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (failure > 0) return std::unexpected(Error::wrap_text("reading /dev/urandom", os_error_text(failure)));
  if (failure < 0) return std::unexpected(Error::wrap_text("reading /dev/urandom", "failed to fill whole buffer"));
  return {};
}

// Why a device, FIFO, socket or descriptor cannot take the new seed: it would hand the seed on, or drop
// it, while the attestation announces its key.
constexpr std::string_view kSeedNeedsAFile = "a new seed is stored only in a regular file or at a new path";

// The file the new seed replaces, its missing parent folders made first: a regular file or a new path.
std::expected<files::OutputFile, Error> open_seed_file(const Path& path) {
  if (auto made = make_folders_of(path); !made) return std::unexpected(std::move(made.error()));
  auto file = open_output(path, "seed");
  if (!file) return std::unexpected(writing_failed(path, file.error()));
  if (file->kind() != files::OutputFile::Kind::Staged)
    return std::unexpected(Error::wrap_text("writing " + display_path(path), std::string(kSeedNeedsAFile)));
  return file;
}

// The seed as 44 characters of padded base64, no line feed, mode 0600, never over a file of `keys`, and
// only over what stood at its path when it was opened: a seed another run stored there meanwhile, which
// that run's attestation may announce, is never replaced.
std::expected<void, Error> write_seed(files::OutputFile& file, const Path& path, const Seed& seed,
                                      std::span<const files::FileId> keys) {
  Wiped<std::string> text;
  text.bytes = base64::encode(seed.data(), seed.size());
  if (auto written =
          write_output(file, text.bytes, files::FileMode::exactly(kSeedMode), keys, files::Replaces::OnlyWhatWasSeen);
      !written)
    return std::unexpected(writing_failed(path, written.error()));
  return {};
}

std::expected<u128, Error> unix_time_ns() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  if (ns < 0) return std::unexpected(Error("system clock before unix epoch: second time provided was later than self"));
  return static_cast<u128>(ns);
}

attestation_v2::Attestation rotation_attestation(u128 ts, const std::string& previous_chain_head,
                                                 const std::string& new_public_key) {
  attestation_v2::Attestation a;
  a.id = "key-rotation-" + to_decimal(ts);
  a.operation_id = a.id;
  a.operation_sequence = 0;
  a.service_id = "varnel-verify";
  a.operation_type = "attest:varnel.key_rotation.v1";
  a.timestamp_ns = ts;
  a.supersedes = previous_chain_head;
  a.control_plane_results = json::Value::object({
      {"rotation", json::Value::string("attest-signing-key")},
      {"previous_chain_head", json::Value::string(previous_chain_head)},
      {"new_public_key", json::Value::string(new_public_key)},
  });
  a.sampling_decision = {"L0", 0, std::string(64, '0')};
  a.tags = {{"previous_chain_head", json::Value::string(previous_chain_head)},
            {"new_public_key", json::Value::string(new_public_key)}};
  return a;
}

}  // namespace

Outcome run(const cmd::RotateAttestKey& c) {
  std::optional<files::FileId> key_file;
  auto current = load_signing_key(c.key, &key_file);
  if (!current) return std::unexpected(std::move(current.error()));

  auto seed_file = open_seed_file(c.new_key);
  if (!seed_file) return std::unexpected(std::move(seed_file.error()));
  // Opened now, so that it is compared with the keys before anything is written; a failure to open it
  // ends the run where its write would, once the seed is stored.
  std::optional<std::expected<files::OutputFile, Error>> out;
  if (c.out) out.emplace(open_output(*c.out, "out"));
  // The attestation written over a seed file would destroy that key: over --new-key the new seed is lost
  // and the announced key can never sign; over --key the current key is lost.
  const auto attestation_over_a_key = [&] {
    if (!out || !out->has_value()) return false;
    const files::OutputFile& file = **out;
    return file.writes_over(*seed_file) || (key_file && file.writes_over(*key_file));
  };
  const auto refuse_attestation_over_a_key = [&] {
    return std::unexpected(Error("refusing to write the attestation over the key file " + display_path(*c.out)));
  };
  if (attestation_over_a_key()) return refuse_attestation_over_a_key();
  // The new seed written over the current key would lose the only key that signs the rotation, before
  // the rotation is announced.
  if (key_file && seed_file->writes_over(*key_file))
    return std::unexpected(
        Error("refusing to write the new seed over the current key file " + display_path(c.new_key)));

  Wiped<Seed> seed;
  if (auto ok = read_random_seed(seed.bytes); !ok) return std::unexpected(std::move(ok.error()));
  const crypto::SigningKey new_key = crypto::SigningKey::from_seed(seed.bytes);
  // The files no write may replace, should another writer put one at an output's name meanwhile.
  std::vector<files::FileId> keys;
  if (key_file) keys.push_back(*key_file);
  if (auto ok = write_seed(*seed_file, c.new_key, seed.bytes, keys); !ok) return std::unexpected(std::move(ok.error()));
  if (const std::optional<files::FileId> stored = seed_file->file_now()) keys.push_back(*stored);

  auto ts = unix_time_ns();
  if (!ts) return std::unexpected(std::move(ts.error()));
  const std::string new_public_key = base64::encode(crypto::as_chars(new_key.public_key()));
  attestation_v2::Attestation a = rotation_attestation(*ts, c.previous_chain_head, new_public_key);
  auto hash = attestation_v2::canonical_hash_hex(a.control_plane_results);
  if (!hash) return std::unexpected(std::move(hash.error()));
  a.evidence_hash = *hash;
  a.cpr_hash = *hash;

  if (auto ok = a.sign_at_schema_version(*current, attestation_v2::kSigningSchemaVersion); !ok)
    return std::unexpected(std::move(ok.error()));
  auto value = attestation_v2::Attestation::to_value(a);
  if (!value) return std::unexpected(Error(std::move(value.error())));
  auto text = crypto::canonical_json(*value);
  if (!text) return std::unexpected(Error::from(text.error()));

  if (!c.out) {
    write_stdout(*text + "\n");
    return ExitStatus::Success;
  }
  if (!out->has_value()) return std::unexpected(writing_failed(*c.out, out->error()));
  // Again, from the descriptors, now that the seed is stored: whatever a link or a race changed since,
  // the attestation replaces no key.
  if (attestation_over_a_key()) return refuse_attestation_over_a_key();
  if (auto written = write_output(**out, *text, files::FileMode::unless_existing(default_file_mode()), keys); !written)
    return std::unexpected(writing_failed(*c.out, written.error()));
  return ExitStatus::Success;
}

}  // namespace varnel::cli
