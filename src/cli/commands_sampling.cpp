// derive-policy-key and sample: the gateway's keyed sampling, recomputable by anyone holding the key.

#include "attestation/sampling.h"
#include "cli/commands.h"
#include "cli/output.h"
#include "core/crypto.h"
#include "platform/hex.h"

namespace varnel::cli {

Outcome run(const cmd::DerivePolicyKey& c) {
  // The parts are joined without separators; an absent part adds nothing.
  std::string preimage = "varnel:v2:sampling:" + c.tenant;
  if (c.policy_id) preimage += *c.policy_id;
  if (c.config_version) preimage += *c.config_version;
  print_text_line(crypto::sha256_hex(preimage));
  return ExitStatus::Success;
}

Outcome run(const cmd::Sample& c) {
  auto outcome = sampling::evaluate_sampling(c.policy_key, c.evidence_hash, c.p_l1, c.p_l2);
  if (!outcome) return std::unexpected(Error("sampling failed: " + outcome.error().to_string()));
  const sampling::SamplingDecisionRecord record{std::string(sampling::level_name(outcome->level)),
                                                outcome->sample_value, hex::encode(outcome->prf_tag)};
  return print_json_line(record.to_value());
}

}  // namespace varnel::cli
