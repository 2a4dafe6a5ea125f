// rotate-attest-key: a fresh attestation signing seed, stored for its owner alone, and a key-rotation
// attestation signed with the current key that announces the new public key.
//
// The seed file is replaced in one step (staging file, mode 0600 from its creation, synced, renamed),
// so a crash or a full disk leaves either the old file or the complete new seed, never an empty or
// partial one; a link is followed to the file it names, and a device or FIFO is written in place. A
// --new-key or --out that names a key file is refused before anything is written.

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

#include "attestation/attestation_v2.h"
#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/out_file.h"
#include "cli/output.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/json/writer.h"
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

// The seed as 44 characters of padded base64, no line feed, mode 0600, parent directories created.
std::expected<void, Error> write_seed(const Path& path, const Seed& seed) {
  const files::AtomicTarget target = files::atomic_target(path, "seed");
  if (auto made = files::create_directories(target.directory); !made) return made;
  Wiped<std::string> text;
  text.bytes = base64::encode(seed.data(), seed.size());
  if (auto written = files::write_file_atomically(path, text.bytes, files::FileMode::exactly(kSeedMode), "seed");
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
  // The attestation written over a seed file would destroy that key: over --new-key the new seed is lost
  // and the announced key can never sign; over --key the current key is lost. The new seed written over
  // the current key would lose the only key that signs the rotation, before the rotation is announced.
  // Each is refused before anything is written.
  if (c.out) {
    for (const Path* seed_path : {&c.new_key, &c.key})
      if (files::same_file(*c.out, *seed_path))
        return std::unexpected(Error("refusing to write the attestation over the key file " + display_path(*c.out)));
  }
  if (files::same_file(c.new_key, c.key))
    return std::unexpected(
        Error("refusing to write the new seed over the current key file " + display_path(c.new_key)));
  auto current = load_signing_key(c.key);
  if (!current) return std::unexpected(std::move(current.error()));

  Wiped<Seed> seed;
  if (auto ok = read_random_seed(seed.bytes); !ok) return std::unexpected(std::move(ok.error()));
  const crypto::SigningKey new_key = crypto::SigningKey::from_seed(seed.bytes);
  if (auto ok = write_seed(c.new_key, seed.bytes); !ok) return std::unexpected(std::move(ok.error()));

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
  if (auto written =
          files::write_file_atomically(*c.out, *text, files::FileMode::unless_existing(default_file_mode()), "out");
      !written)
    return std::unexpected(writing_failed(*c.out, written.error()));
  return ExitStatus::Success;
}

}  // namespace varnel::cli
