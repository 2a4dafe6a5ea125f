// charter-policy-document: the default enforcement plan projected into the charter policy document,
// signed with the charter-release key and written to --out, reported through the result envelope.
//
// The release seed reaches the program only through the environment. It is copied out of the
// environment block, which is then overwritten, and every copy is wiped when the run is done with it;
// no message names it. The document replaces --out in one step, so a failed write leaves the previous
// document whole (a device, FIFO or descriptor is written in place, and an existing file keeps its
// permissions, owner and group); it never replaces the plan it was made from.

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/out_file.h"
#include "cli/output.h"
#include "core/crypto.h"
#include "governance/charter_policy_document.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/secret.h"
#include "platform/unicode.h"
#include "trust/trust_anchor_build.h"

namespace varnel::cli {
namespace {

namespace cpd = charter_policy_document;

constexpr const char* kSeedVariable = "VARNEL_CHARTER_RELEASE_SEED_HEX";

constexpr std::string_view kPlanUnreadable = "plan_unreadable";
constexpr std::string_view kReleaseSeedMissing = "charter_release_seed_missing";
constexpr std::string_view kReleaseSeedMalformed = "charter_release_seed_malformed";
constexpr std::string_view kRefused = "charter_policy_document_refused";

constexpr std::string_view kReleaseSeedMissingMessage =
    "VARNEL_CHARTER_RELEASE_SEED_HEX is not set. The charter-release SECRET seed is custodied outside this "
    "repository and reaches the release pipeline only through this variable; there is no default and no "
    "fallback, because a box publishes only the pinned charter-release public key as a Manifest trust anchor.";

// The name the staging file borrows when --out ends in no usable file name.
constexpr std::string_view kDefaultDocumentName = "charter_policy_document.json";

// Moves the seed's text out of the environment into `seed`: the value is copied, then overwritten in
// place, so that it does not stay readable in the process's environment block.
void take_seed_from_environment(Wiped<>& seed) {
  char* value = std::getenv(kSeedVariable);
  if (value == nullptr) return;
  const std::size_t length = std::strlen(value);
  seed.bytes.assign(value, length);
  OPENSSL_cleanse(value, length);
}

EnvelopeResult charter_policy_document(const cmd::CharterPolicyDocument& c) {
  std::optional<files::FileId> plan_id;
  auto plan = read_whole_input(c.plan, files::kNoLimit, files::Wipe::No, &plan_id);
  if (!plan) {
    return CommandRefusal{kPlanUnreadable,
                          "reading the compiled enforcement plan " + display_path(c.plan) + ": " + plan.error().text()};
  }

  Wiped<> seed;
  take_seed_from_environment(seed);
  // A value that is not UTF-8 counts as not set, as does a blank one.
  if (!unicode::is_valid_utf8(seed.bytes) || unicode::trim(seed.bytes).empty())
    return CommandRefusal{kReleaseSeedMissing, std::string(kReleaseSeedMissingMessage)};
  auto key = trust_anchor_build::signing_key_from_seed_text(seed.bytes);
  if (!key) return CommandRefusal{kReleaseSeedMalformed, std::move(key.error().message)};

  auto signed_policy = cpd::sign_release_default_charter(*plan, *key);
  if (!signed_policy) return CommandRefusal{kRefused, signed_policy.error().to_string()};
  auto bytes = signed_policy->to_bytes();
  if (!bytes) return CommandRefusal{kRefused, bytes.error().to_string()};

  if (auto made = make_folders_of(c.out); !made)
    return CommandRefusal{kWriteFailed, made.error().message() + ": " + first_cause(made.error())};
  // A failure once the document is in place keeps its own message (files::WriteError).
  auto failed_write = [&](const auto& e) {
    const Error failure = writing_failed(c.out, e);
    return CommandRefusal{kWriteFailed, failure.message() + ": " + first_cause(failure)};
  };
  auto file = open_output(c.out, kDefaultDocumentName);
  if (!file) return failed_write(file.error());
  // Replaced, the plan would be lost for the charter that was made from it.
  if (plan_id && file->writes_over(*plan_id)) {
    return CommandRefusal{kWriteFailed,
                          "refusing to write the charter over the input file " + display_path(c.out) + " (--plan)"};
  }
  std::vector<files::FileId> inputs;
  if (plan_id) inputs.push_back(*plan_id);
  if (auto written = write_output(*file, *bytes, files::FileMode::unless_existing(default_file_mode()), inputs);
      !written)
    return failed_write(written.error());

  json::Value success = json::Value::object();
  success.set("charter_release_key_id", json::Value::string(std::string(cpd::kReleaseKeyLabel)));
  success.set("content_hash", json::Value::string(signed_policy->content_hash));
  success.set("enforcement_plan_sha256", json::Value::string(signed_policy->enforcement_plan_sha256));
  success.set("ok", json::Value::boolean(true));
  success.set("path", json::Value::string(display_path(c.out)));
  success.set("policy_id", json::Value::string(signed_policy->policy_id));
  success.set("sha256", json::Value::string(crypto::sha256_hex(*bytes)));
  success.set("signer_key_id", json::Value::string(signed_policy->signer_key_id));
  return success;
}

}  // namespace

Outcome run(const cmd::CharterPolicyDocument& c) { return emit_envelope(charter_policy_document(c)); }

}  // namespace varnel::cli
