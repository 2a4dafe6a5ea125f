// The command table itself: the root's 19 subcommands with their arguments and help texts, the values of --kind,
// and the look-up of a subcommand by name and of an argument by id or long name.

#include "cli/command_table.h"

#include <array>

// The table names only the fields each entry sets; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace varnel::cli {
namespace {

// Texts are kept exactly as callers and documentation quote them; one entry or option a line.
// clang-format off
std::vector<CommandSpec> make_table() {
  // Fields inside an entry have to follow the declaration order of CommandSpec and ArgSpec, since
  // C++20 rejects designated initializers that are out of order: .defaults comes before .help, and
  // .needs before .conflicts. Relations name ids, not option spellings, so `charter` conflicts
  // with "stages" although the user types `--stage`. A misspelled id there still compiles, because
  // it is only text. In the raw strings, line breaks and quotes are part of the text, and only )~"
  // ends one. The views point at string literals, so they stay valid for the whole run, even in
  // copies of an entry.
  return {
  // config-identity
  {
      .name = "config-identity",
      .about = R"~(Derive the canonical and raw identity of one `varnel.toml` through the C++ trust boundary. With `--verify`, require its declared lineage hash to match. The envelope exposes hashes only, never config contents)~",
      .envelope = true,
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true, .help = R"~(TOML file to inspect, or `-` / omitted for stdin)~"},
          {.id = "verify", .long_name = "--verify", .kind = ValueKind::Flag, .help = R"~(Require `[lineage].config_version` to equal the canonical hash)~"},
      },
  },
  // enforcement-projection
  {
      .name = "enforcement-projection",
      .about = R"~(Print the ENFORCEMENT projection digest of a `varnel.toml`)~",
      .long_about = R"~(Print the ENFORCEMENT projection digest of a `varnel.toml`.

`config-identity` answers what the whole file hashes to.  This answers what the ENFORCING SUBSET hashes to: the leaves governed by a rule whose `evidence_impact` is `enforcement`, and nothing else.  The two differ precisely because a runtime-owned leaf -- a `[[tenants]]` row, a listen address, a trust pin -- moves the whole-file digest and must NOT move this one.  That property is what makes this digest usable as the before/after measurement of an activation: a deployment-owned edit cannot perturb it.

It is byte-identical to the `enforcement_config_hash` the running pellan publishes for the same file, because both call `varnel_verify::enforcement_projection::enforcement_config_hash` over the same canonical JSON with the same embedded `ConfigPathRuleSet`. `the_cli_matches_the_runtime_producer` asserts that rather than asserting it in prose.)~",
      .envelope = true,
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true, .help = R"~(TOML file to inspect, or `-` / omitted for stdin)~"},
          {.id = "show_projection", .long_name = "--show-projection", .kind = ValueKind::Flag, .help = R"~(Also print the canonical projection itself, not only its digest)~"},
      },
  },
  // config-seal
  {
      .name = "config-seal",
      .about = R"~(Decide whether a `varnel.toml` is the body its activation SEALED)~",
      .long_about = R"~(Decide whether a `varnel.toml` is the body its activation SEALED.

`config-identity --verify` answers a different, weaker question: does this file hash to the value written inside this same file. Anyone who can edit the file can also restamp that value, so it detects corruption and not editing. This command compares the recomputed identity against `effective_config_hash` and `raw_config_hash` inside the signed `ActivationBundleV1`, cross-checked with the local active-pointer compare-and-swap record. Neither is under the file editor's control.)~",
      .envelope = true,
      .args = {
          {.id = "config", .long_name = "--config", .value_name = "CONFIG", .kind = ValueKind::FilePath, .file = FileArg::Input, .required = true, .help = R"~(The `varnel.toml` on disk)~"},
          {.id = "pointer", .long_name = "--pointer", .value_name = "POINTER", .kind = ValueKind::FilePath, .file = FileArg::Input, .required = true, .help = R"~(The local `ActiveConfigRevisionV1` compare-and-swap pointer)~"},
          {.id = "bundle", .long_name = "--bundle", .value_name = "BUNDLE", .kind = ValueKind::FilePath, .file = FileArg::Input, .required = true, .help = R"~(The signed `ActivationBundleV1`)~"},
      },
  },
  // canonicalize
  {
      .name = "canonicalize",
      .about = R"~(Print RFC 8785/JCS canonical JSON)~",
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true},
      },
  },
  // hash
  {
      .name = "hash",
      .about = R"~(Print sha256:<hex> over canonical JSON)~",
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true},
          {.id = "artifact", .long_name = "--artifact", .kind = ValueKind::Flag, .help = R"~(Hash the signed receipt artifact using its existing domain construction)~"},
      },
  },
  // drift-baseline-canonicalize
  {
      .name = "drift-baseline-canonicalize",
      .about = R"~(Validate a DriftBaselineV1 and print its canonical bytes plus SHA-256)~",
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true},
      },
  },
  // sign
  {
      .name = "sign",
      .about = R"~(Sign a JSON artifact. An IntentDeclaration / PolicyDocument is signed with the fingerprint-signed convention (QTK-1277: signer_key_id fingerprint, no embedded pubkey, digest preimage); every other shape gets the generic Ed25519 envelope. Detection is structural, so no new flag is needed)~",
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true},
          {.id = "key", .long_name = "--key", .value_name = "KEY", .kind = ValueKind::FilePath, .file = FileArg::Key, .required = true},
          {.id = "kind", .long_name = "--kind", .value_name = "KIND", .kind = ValueKind::Lifecycle, .help = R"~(Force a LIFECYCLE fingerprint-signed convention (QTK-1290), which is structurally undetectable. Omit for auto-detected IntentDeclaration / PolicyDocument or the generic Ed25519 envelope)~"},
      },
  },
  // verify
  {
      .name = "verify",
      .about = R"~(Verify a V3 receipt, or use --key for explicit signed trust tooling)~",
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true},
          {.id = "root", .long_name = "--root", .value_name = "ROOT", .kind = ValueKind::Text, .help = R"~(Optional expected root artifact id; folds in the former `verify-chain` id-string gate (Pass A chain check))~"},
          {.id = "key", .long_name = "--key", .value_name = "KEY", .kind = ValueKind::FilePath, .file = FileArg::Key, .help = R"~(Signing seed for a fingerprint-signed IntentDeclaration / PolicyDocument (QTK-1277). The convention embeds NO public key, so the verifier needs the customer's key to complete the proof; without it these kinds report `incomplete_proof`. Reuses the same seed loader as `sign --key`)~"},
          {.id = "trust_anchors", .long_name = "--trust-anchors", .value_name = "TRUST_ANCHORS", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Path to a `varnel.trust_anchor_manifest.v1` JSON file (QTK-193). When supplied, a verified witness receipt whose key resolves to a trusted role becomes `verified_witnessed`; an untrusted signer is rejected. When omitted, verification stays `verified_local_only`. `--anchor-sha256` is REQUIRED whenever this is supplied — the digest pin is the root of trust)~", .needs = {"anchor_sha256"}},
          {.id = "anchor_sha256", .long_name = "--anchor-sha256", .value_name = "ANCHOR_SHA256", .kind = ValueKind::Text, .help = R"~(Lowercase-hex sha256 digest pin for `--trust-anchors` (root of trust; fail-closed on mismatch). Mandatory whenever `--trust-anchors` is supplied)~"},
          {.id = "context", .long_name = "--context", .value_name = "CONTEXT", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Independent expected scope, verification time, and optional digest-lineage inputs as JSON. Trust roots are supplied only through the anchor flags)~", .conflicts = {"kind", "key"}},
          {.id = "key_registry", .long_name = "--key-registry", .value_name = "KEY_REGISTRY", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Signed public key registry for deployment identity verification)~", .conflicts = {"kind", "key"}},
          {.id = "kind", .long_name = "--kind", .value_name = "KIND", .kind = ValueKind::Lifecycle, .help = R"~(Verify a structurally-undetectable LIFECYCLE shape (QTK-1290) under an explicit kind, using `--key` (like the charter shapes). Only `lifecycle-stage` is verifiable; `lifecycle-witness` receipts cover an external payload and are rejected. A lifecycle stage is a LOCAL self-signed record (never witnessed, no chain root), so `--kind` CONFLICTS with the witness/chain gates rather than silently ignoring them: a caller cannot combine it with `--root`, `--trust-anchors`, or `--anchor-sha256` (which would otherwise be accepted yet never applied))~", .conflicts = {"root", "trust_anchors", "anchor_sha256"}},
      },
  },
  // schema-version
  {
      .name = "schema-version",
      .about = R"~(Print the schema_version field)~",
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true},
      },
  },
  // key-fingerprint
  {
      .name = "key-fingerprint",
      .about = R"~(Print the 16-hex fingerprint (`sha256(pubkey)[:16]`) of a signing seed -- the anchor the fingerprint-signed convention uses as `signer_key_id`. Lets a caller resolve the fingerprint from the seed on the one C++ boundary, with NO in-process Ed25519 dependency (ADR-0064, C1.2 Phase B))~",
      .args = {
          {.id = "key", .long_name = "--key", .value_name = "KEY", .kind = ValueKind::FilePath, .file = FileArg::Key, .required = true},
      },
  },
  // sign-bytes
  {
      .name = "sign-bytes",
      .about = R"~(Ed25519-sign RAW bytes (stdin or a file) with a seed and print the base64 signature. For a non-envelope signature a REMOTE service re-verifies over a caller-controlled byte string (e.g. the dashboard local-CLI credential), which is NOT a fingerprint-signed artifact. Lets the Python caller sign on the one C++ boundary with no in-process Ed25519 (ADR-0064, C1.2 Phase B))~",
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true},
          {.id = "key", .long_name = "--key", .value_name = "KEY", .kind = ValueKind::FilePath, .file = FileArg::Key, .required = true},
      },
  },
  // verify-chain
  {
      .name = "verify-chain",
      .about = R"~(Hidden alias of `verify --root` retained for backward compatibility)~",
      .hidden = true,
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true, .required = true},
          {.id = "root", .long_name = "--root", .value_name = "ROOT", .kind = ValueKind::Text},
      },
  },
  // derive-policy-key
  {
      .name = "derive-policy-key",
      .about = R"~(Derive the canonical pellan sampling policy key)~",
      .args = {
          {.id = "tenant", .long_name = "--tenant", .value_name = "TENANT", .kind = ValueKind::Text, .required = true},
          {.id = "policy_id", .long_name = "--policy-id", .value_name = "POLICY_ID", .kind = ValueKind::Text},
          {.id = "config_version", .long_name = "--config-version", .value_name = "CONFIG_VERSION", .kind = ValueKind::Text},
      },
  },
  // sample
  {
      .name = "sample",
      .about = R"~(Evaluate the canonical Varnel sampling PRF)~",
      .args = {
          {.id = "policy_key", .long_name = "--policy-key", .value_name = "POLICY_KEY", .kind = ValueKind::Text, .required = true},
          {.id = "evidence_hash", .long_name = "--evidence-hash", .value_name = "EVIDENCE_HASH", .kind = ValueKind::Text, .required = true},
          {.id = "p_l1", .long_name = "--p-l1", .value_name = "P_L1", .kind = ValueKind::Float, .defaults = {"0"}},
          {.id = "p_l2", .long_name = "--p-l2", .value_name = "P_L2", .kind = ValueKind::Float, .defaults = {"0"}},
      },
  },
  // rotate-attest-key
  {
      .name = "rotate-attest-key",
      .about = R"~(Rotate the Tovrin attestation seed and emit a signed key-rotation attestation)~",
      .args = {
          {.id = "key", .long_name = "--key", .value_name = "KEY", .kind = ValueKind::FilePath, .file = FileArg::Key, .required = true, .help = R"~(Existing Tovrin attestation seed)~"},
          {.id = "new_key", .long_name = "--new-key", .value_name = "NEW_KEY", .kind = ValueKind::FilePath, .file = FileArg::NewKey, .required = true, .help = R"~(Destination for the new 32-byte base64 seed)~"},
          {.id = "previous_chain_head", .long_name = "--previous-chain-head", .value_name = "PREVIOUS_CHAIN_HEAD", .kind = ValueKind::Text, .required = true, .help = R"~(Previous Sarvek/receipt-chain head this rotation anchors to)~"},
          {.id = "out", .long_name = "--out", .value_name = "OUT", .kind = ValueKind::FilePath, .file = FileArg::Output, .help = R"~(Optional output path for the signed rotation attestation JSON)~"},
      },
  },
  // trust-manifest-from-pubkeys
  {
      .name = "trust-manifest-from-pubkeys",
      .about = R"~(Build a role-bound trust-anchor manifest from OBSERVED public keys (the corroborated split-deployment shape: the witness anchor asserts independence). Provide exactly one witness flag and exactly one tovrin flag)~",
      .envelope = true,
      .args = {
          {.id = "witness_pubkey_hex", .long_name = "--witness-pubkey-hex", .value_name = "WITNESS_PUBKEY_HEX", .kind = ValueKind::Text, .help = R"~(Varnel-hosted Sarvek witness public key, 64 hex chars (bootstrap compatibility; prefer `--witness-pubkey`))~"},
          {.id = "witness_pubkey", .long_name = "--witness-pubkey", .value_name = "WITNESS_PUBKEY", .kind = ValueKind::Text, .help = R"~(Sarvek witness public key, base64 or hex)~"},
          {.id = "tovrin_seed", .long_name = "--tovrin-seed", .value_name = "TOVRIN_SEED", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Durable Tovrin attestation seed path (derives the tovrin pubkey))~"},
          {.id = "tovrin_pubkey", .long_name = "--tovrin-pubkey", .value_name = "TOVRIN_PUBKEY", .kind = ValueKind::Text, .help = R"~(Observed Tovrin attestation public key, base64 or hex)~"},
          {.id = "manifest_seed", .long_name = "--manifest-seed", .value_name = "MANIFEST_SEED", .kind = ValueKind::Text, .file = FileArg::Input, .required = true, .help = R"~(Manifest self-signing seed: a file path, or `-` to read the keyring-held seed from stdin (secrets never on argv))~"},
          {.id = "signer_registry", .long_name = "--signer-registry", .value_name = "SIGNER_REGISTRY", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Optional public-only model-drovik signer registry (appends one anchor per active model_signer / catalog_signer entry))~"},
          {.id = "binding_signer_pubkey", .long_name = "--binding-signer-pubkey", .value_name = "BINDING_SIGNER_PUBKEY", .kind = ValueKind::Text, .help = R"~(Optional binding_signer public key, base64 or hex (the `varnel.activation_binding.v1` signing key, decision 8). Appends a binding_signer anchor after the registry anchors)~"},
          {.id = "capability_issuer_pubkey", .long_name = "--capability-issuer-pubkey", .value_name = "CAPABILITY_ISSUER_PUBKEY", .kind = ValueKind::Text, .help = R"~(Optional capability_issuer public key, base64 or hex (the `varnel.capability_link.v1` signing key, decision 14). Appends a capability_issuer anchor after the binding anchor)~"},
          {.id = "mint_issuer_pubkey", .long_name = "--mint-issuer-pubkey", .value_name = "MINT_ISSUER_PUBKEY", .kind = ValueKind::Text, .help = R"~(Optional mint_issuer public key, base64 or hex (the `varnel.mint_capability.v1` signing key held by the AWS provisioning service, ADR-0072). Appends a mint_issuer anchor last)~"},
          {.id = "charter_release_anchor", .long_name = "--charter-release-anchor", .kind = ValueKind::Flag, .help = R"~(Publish the pinned Varnel charter-release public key as a SECOND `Manifest`-role anchor, appended last, so a charter signed off the box (`charter-policy-document`) verifies at boot against this manifest. Pass it for a box that runs an Tovrin and therefore verifies a charter; the tovrin bootstrap unit does)~", .long_help = R"~(Publish the pinned Varnel charter-release public key as a SECOND `Manifest`-role anchor, appended last, so a charter signed off the box (`charter-policy-document`) verifies at boot against this manifest. Pass it for a box that runs an Tovrin and therefore verifies a charter; the tovrin bootstrap unit does.

Opt-in, not a default. A manifest built for a shape that never verifies a charter should not publish an anchor it has no use for, and the C1.2 conformance goldens (`tests/conformance/trust_anchor_manifest_signing*.v1.json`) prove this builder reproduces the retired Python builder byte-for-byte -- a builder that had no charter-release concept, so those bytes can never contain this anchor. The VALUE is not settable: it comes from `charter_policy_document::CHARTER_RELEASE_PUBLIC_KEY_HEX`, the one place it exists.)~"},
          {.id = "out", .long_name = "--out", .value_name = "OUT", .kind = ValueKind::FilePath, .file = FileArg::Output, .required = true, .help = R"~(Output path for the trust-anchor manifest)~"},
      },
  },
  // charter-policy-document
  {
      .name = "charter-policy-document",
      .about = R"~(QTK-759 / B6 (RELEASE-ONLY): project the compiled default enforcement plan into a signed `PolicyDocument` and write it beside the plan, so the packet can carry a charter whose signature a box can actually verify)~",
      .long_about = R"~(QTK-759 / B6 (RELEASE-ONLY): project the compiled default enforcement plan into a signed `PolicyDocument` and write it beside the plan, so the packet can carry a charter whose signature a box can actually verify.

This is the OFF-BOX half of the charter anchoring chain. The pellan's boot gate (`bound_charter_is_anchored`) demands a charter whose Ed25519 signature verifies against an active `Manifest` trust anchor; the only such anchor a box used to publish was its OWN artifact-signing key, so the only signature that could verify was one the box could forge. This command produces the signature somewhere the box has no key, and `trust-manifest-from-pubkeys` / `-from-seeds` publish the matching public key. Running it ON a box would defeat the entire point, which is why the seed it needs exists only in release custody.)~",
      .envelope = true,
      .args = {
          {.id = "plan", .long_name = "--plan", .value_name = "PLAN", .kind = ValueKind::FilePath, .file = FileArg::Input, .required = true, .help = R"~(The compiled enforcement plan to project (`docs/charter/varnel-default-charter/varnel.toml`, or the copy staged into a packet at `charter/enforcement/varnel.toml`))~"},
          {.id = "out", .long_name = "--out", .value_name = "OUT", .kind = ValueKind::FilePath, .file = FileArg::Output, .required = true, .help = R"~(Where to write the signed PolicyDocument)~"},
      },
  },
  // trust-manifest-from-seeds
  {
      .name = "trust-manifest-from-seeds",
      .about = R"~(Build a role-bound trust-anchor manifest from LOCAL seeds (the co-resident configure / re-pin shape). The witness is co-resident by construction, so its independence defaults false (capping a witnessed receipt at verified_local_only) unless `--independent` is passed)~",
      .envelope = true,
      .args = {
          {.id = "artifact_seed", .long_name = "--artifact-seed", .value_name = "ARTIFACT_SEED", .kind = ValueKind::Text, .file = FileArg::Input, .required = true, .help = R"~(Artifact / manifest-role signing seed: a file path, or `-` for stdin)~"},
          {.id = "attest_seed", .long_name = "--attest-seed", .value_name = "ATTEST_SEED", .kind = ValueKind::FilePath, .file = FileArg::Input, .required = true, .help = R"~(Tovrin attestation signing seed path (the tovrin-role key))~"},
          {.id = "sarvek_seed", .long_name = "--sarvek-seed", .value_name = "SARVEK_SEED", .kind = ValueKind::FilePath, .file = FileArg::Input, .required = true, .help = R"~(Sarvek witness signing seed path (the witness-role key))~"},
          {.id = "independent", .long_name = "--independent", .kind = ValueKind::Flag, .help = R"~(Assert the witness is an INDEPENDENT (separate-custody) Sarvek. Only pass when separate custody is genuinely established)~"},
          {.id = "signer_registry", .long_name = "--signer-registry", .value_name = "SIGNER_REGISTRY", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Optional public-only model-drovik signer registry)~"},
          {.id = "binding_signer_seed", .long_name = "--binding-signer-seed", .value_name = "BINDING_SIGNER_SEED", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Optional binding_signer seed path (decision 8). Appends a binding_signer anchor after the registry anchors)~"},
          {.id = "capability_issuer_seed", .long_name = "--capability-issuer-seed", .value_name = "CAPABILITY_ISSUER_SEED", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Optional capability_issuer seed path (decision 14). Appends a capability_issuer anchor after the binding anchor)~"},
          {.id = "mint_issuer_seed", .long_name = "--mint-issuer-seed", .value_name = "MINT_ISSUER_SEED", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Optional mint_issuer seed path (ADR-0072). Appends a mint_issuer anchor last)~"},
          {.id = "charter_release_anchor", .long_name = "--charter-release-anchor", .kind = ValueKind::Flag, .help = R"~(Publish the pinned Varnel charter-release public key as a SECOND `Manifest`-role anchor, appended last, so a charter signed off the box (`charter-policy-document`) verifies at boot against this manifest. Pass it for a box that runs an Tovrin and therefore verifies a charter; the tovrin bootstrap unit does)~", .long_help = R"~(Publish the pinned Varnel charter-release public key as a SECOND `Manifest`-role anchor, appended last, so a charter signed off the box (`charter-policy-document`) verifies at boot against this manifest. Pass it for a box that runs an Tovrin and therefore verifies a charter; the tovrin bootstrap unit does.

Opt-in, not a default. A manifest built for a shape that never verifies a charter should not publish an anchor it has no use for, and the C1.2 conformance goldens (`tests/conformance/trust_anchor_manifest_signing*.v1.json`) prove this builder reproduces the retired Python builder byte-for-byte -- a builder that had no charter-release concept, so those bytes can never contain this anchor. The VALUE is not settable: it comes from `charter_policy_document::CHARTER_RELEASE_PUBLIC_KEY_HEX`, the one place it exists.)~"},
          {.id = "out", .long_name = "--out", .value_name = "OUT", .kind = ValueKind::FilePath, .file = FileArg::Output, .required = true, .help = R"~(Output path for the trust-anchor manifest)~"},
      },
  },
  // score-episode
  {
      .name = "score-episode",
      .about = R"~(QTK-1158 — score a governed episode (read-side) as a STANDALONE VERIFIER. Reads a JSON array of the actual signed receipts that make up the episode, runs the SAME verification pipeline as the `verify` subcommand on each, and DERIVES every trust verdict itself. Prints the canonical `EpisodeScore` JSON and exits non-zero when `pass` is false or any input fails to parse/verify (QTK-1167 — mirrors the `verify` subcommand's exit-code contract))~",
      .args = {
          {.id = "input", .value_name = "INPUT", .kind = ValueKind::FilePath, .file = FileArg::Input, .positional = true, .help = R"~(Path to a JSON array of episode receipt records (`-`/omitted = stdin). Each record is `{ "receipt": <signed artifact JSON>, "receipt_hash": "<hex>" }` where `receipt` is a real signed `SarvekReceipt` (witnessed-capable) or v2 `Attestation` carrying the episode's signed `tags` (encounter_id / stage / prev_step_hash / decision / customer_enforced.*). The CLI DERIVES `witnessed` / `verify_state` from actually verifying that receipt — it is NOT accepted from input, so a hand-edited "witnessed" claim with no valid signature/STH/inclusion/anchor cannot survive (QTK-1167). `receipt_hash` is the operator's chosen chaining digest for this step (a correlation identifier — one of the receipt's acceptable signed digests, e.g. `customer_envelope_hash`; see `docs`/QTK-1159), NOT a verification verdict)~"},
          {.id = "stages", .long_name = "--stage", .value_name = "STAGES", .kind = ValueKind::TextList, .defaults = {"consent", "transcription", "note_draft", "ehr_write"}, .help = R"~(Ordered expected stage names. Defaults to the clinical scribe episode: consent -> transcription -> note_draft -> ehr_write. Mutually exclusive with `--charter` (which sources the list from a SIGNED PolicyDocument instead of trusting the caller))~"},
          {.id = "charter", .long_name = "--charter", .value_name = "CHARTER", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(D7/INV-11: path to a SIGNED `PolicyDocument` JSON (the charter) whose `expected_stages` becomes the expected stage list. The document is verified BEFORE anything in it is trusted: its `content_hash` is recomputed over the canonical body and its Ed25519 signature must verify against an active Manifest-role anchor in `--trust-anchors` whose key_id matches the charter's `signer_key_id` (the same two-layer check the pellan's charter egress enforcement applies). A charter that fails either layer, or whose signer is not anchored, is REFUSED (non-zero exit; never a silent fallback to defaults). Requires `--trust-anchors` + `--anchor-sha256` (fail closed when absent). Mutually exclusive with explicit `--stage` flags (ambiguous). A VERIFIED charter that carries no `expected_stages` keeps the default stage list and says so on stderr)~", .conflicts = {"stages"}},
          {.id = "trust_anchors", .long_name = "--trust-anchors", .value_name = "TRUST_ANCHORS", .kind = ValueKind::FilePath, .file = FileArg::Input, .help = R"~(Path to a `varnel.trust_anchor_manifest.v1` JSON file. When supplied, a witnessed receipt whose Sarvek key resolves to a trusted, INDEPENDENT witness role can reach `verified_witnessed`; omitted, every step caps at `verified_local_only` (never witnessed). Same root-of-trust semantics as `verify`: `--anchor-sha256` is REQUIRED whenever this is supplied)~", .needs = {"anchor_sha256"}},
          {.id = "anchor_sha256", .long_name = "--anchor-sha256", .value_name = "ANCHOR_SHA256", .kind = ValueKind::Text, .help = R"~(Lowercase-hex sha256 digest pin for `--trust-anchors` (root of trust; fail-closed on mismatch). Mandatory whenever `--trust-anchors` is supplied)~"},
      },
  },
  };
}

// The values are given by position as name, help, value, so a swap of the two strings would
// compile and exchange the typed name with its description. The size is written out: a third entry
// needs the 2 changed, while a larger size without a new entry would add one with an empty name.
// Neighbouring literals are joined with nothing between them, so the space before a closing quote
// matters: "no " and "content_hash" become "no content_hash". Unlike the command specs, this type
// holds no vectors, so the whole array can be a compile-time constant.
constexpr std::array<PossibleValue, 2> kLifecycleKinds = {{
    {"lifecycle-stage",
     "A policy-lifecycle stage record: INJECT convention (signer_key_id rides in the signed body, no "
     "content_hash). Sign + verify",
     LifecycleKind::LifecycleStage},
    {"lifecycle-witness",
     "A lifecycle witness receipt: NO-inject convention (the signature covers the payload with signer_key_id "
     "absent). Sign only; the receipt is not self-verifiable",
     LifecycleKind::LifecycleWitness},
}};
// clang-format on

}  // namespace

// Looks an argument up by its table id, the same spelling that `needs` and `conflicts` use, and
// not by what the user types: on `score-episode`, "stages" finds the entry and "--stage" does not.
// Positional arguments are found too, so "input" works here although find_long skips it. The
// result points into this spec's own `args`, so it is valid only while the spec lives and the
// vector is unchanged. For a spec reached through find_command that is the rest of the run; for a
// local copy it ends with the copy.
const ArgSpec* CommandSpec::find_arg(std::string_view id) const {
  // The loop variable must stay a reference. With a copy, &a would be the address of a local that
  // is gone once the function returns, and each step would also copy three vectors. The first
  // match wins, so a second entry with the same id in one command could not be reached; ids are
  // unique within each command of the table. They do repeat across commands, as "key" does in
  // `sign`, `verify` and `rotate-attest-key` with different help texts, so the look-up has to run
  // on the right spec. A linear scan is enough, as the longest list has 11 arguments.
  for (const ArgSpec& a : args)
    if (a.id == id) return &a;
  // Null means that this command has no such argument, not that the user left it out: the table
  // says what may be given and knows nothing of one run's values. On `schema-version`, whose only
  // argument is "input", find_arg("key") ends here. A spec with an empty `args` ends here for any
  // id. A result has to be tested before it is dereferenced, unless the id is known to belong to
  // the command.
  return nullptr;
}

// Looks an option up by its full spelling, dashes included: "--key" matches and "key" does not.
// The comparison covers the whole text and is case-sensitive, so there is no matching by prefix:
// on `verify`, "--anchor" does not find "--anchor-sha256". A token such as "--key=seed.b64" does
// not match either; a caller that accepts that form has to cut the text at the equals sign first
// and pass only the left part. The returned pointer has the same lifetime as one from find_arg.
const ArgSpec* CommandSpec::find_long(std::string_view option) const {
  // Positional entries leave long_name empty, so without the first test an empty option text would
  // equal it: find_long("") on `verify` would return the INPUT entry as if it were an option. With
  // the test, the empty text finds nothing, because each non-positional entry in the table sets a
  // long name. A new entry that has neither .positional nor .long_name would bring that false
  // match back. Taking the entry by reference is needed here as well, since its address is
  // returned.
  for (const ArgSpec& a : args)
    if (!a.positional && a.long_name == option) return &a;
  // Reached for an unknown option and also for one that belongs to another command: "--artifact"
  // is declared by `hash`, so asking `verify` for it gives null. The id in dashes is no substitute
  // for the long name either: `score-episode` has the id "stages" but the option "--stage", so
  // "--stages" gives null. The null carries no reason, so a caller that wants to tell a
  // misspelling from an option of another command has to search the other specs itself.
  return nullptr;
}

// The array converts to a span, that is a pointer and the length 2, and no entry is copied. This
// is sound because the array has static storage, so the span and the views inside it can be kept
// for the whole run. The length follows the array, so a new kind needs no change here. The same
// list serves `sign` and `verify`, which both declare `--kind` as Lifecycle. It therefore includes
// "lifecycle-witness", which the help of `verify` says is rejected: being in this list only makes
// a name a known kind, not one that each command accepts.
std::span<const PossibleValue> lifecycle_kind_values() { return kLifecycleKinds; }

// Despite its name, this builds the table on the first call only; later calls hand back the same
// object. That gives each spec and argument one fixed address, so pointers obtained through
// separate look-ups can be compared: two calls of find_command("sign") return the same pointer.
// The const reference keeps callers from adding or reordering entries, which could move the
// elements and leave earlier pointers dangling. Element order is the order written in make_table,
// starting with `config-identity` and ending with `score-episode`.
const std::vector<CommandSpec>& build_command_table() {
  // A function-local static is initialised when control first gets here, and the language makes
  // that happen once even if several threads arrive together; the others wait. It also lets code
  // that runs during static initialisation in another source file use the table, which a
  // namespace-scope object would not guarantee. If building throws, for instance because memory
  // runs out, the object does not count as initialised and the next call tries again. Dropping
  // `static` would make the function return a reference to a destroyed local.
  static const std::vector<CommandSpec> table = make_table();
  // Callers should bind the result to a reference. Writing `auto t = build_command_table();`
  // compiles but copies all 19 specs with their argument vectors, and pointers taken into that
  // copy die with it, while pointers from find_command refer to the shared table. The texts stay
  // readable in either case, since they are views of literals.
  return table;
}

// Finds a subcommand by its exact, case-sensitive name and builds the table if this is the first
// use. The `hidden` flag is not looked at, which is what keeps a hidden command usable:
// "verify-chain" is found like any other name although it is left out of the listing. The result
// points into the shared table and stays valid for the rest of the run, so a caller can keep it
// and call find_arg and find_long on it for the arguments that follow.
const CommandSpec* find_command(std::string_view name) {
  // The range is the static table behind a reference, not a temporary, so the address of an
  // element outlives the loop; `c` must be a reference for the same reason. Entries are compared
  // in table order and the first match is returned: "hash" is the fifth entry, so four comparisons
  // fail before it is found. Names are unique in the table. If a name were added twice, the later
  // entry would still be in the list for anyone walking it but could not be reached from here.
  for (const CommandSpec& c : build_command_table())
    if (c.name == name) return &c;
  // No entry has this name. Names are not completed or guessed: "trust-manifest" begins two
  // entries, `trust-manifest-from-pubkeys` and `trust-manifest-from-seeds`, yet equals neither, so
  // it gives null, as do the empty text and "Verify" with a capital. The root itself is not in the
  // table either, so the program name is not found. Callers have to test for null before they use
  // the spec, since the member look-ups read its `args`.
  return nullptr;
}

}  // namespace varnel::cli
