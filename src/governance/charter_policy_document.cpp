// The default charter policy document: the enforcement plan's lines grouped into rules, its content hash and
// signature by the charter-release key, the pinned key decoded, and the error texts.

#include "governance/charter_policy_document.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "artifacts/fingerprint_signed.h"
#include "platform/base64.h"
#include "platform/hex.h"
#include "platform/unicode.h"
#include "varnel/charter_release_key.h"

namespace varnel::charter_policy_document {

// Kept as hex text and decoded on each use, so a malformed value shows up as PinnedKeyMalformed
// from the call that needs it.
const std::string_view CHARTER_RELEASE_PUBLIC_KEY_HEX = build_settings::kCharterReleasePublicKeyHex;

namespace {

constexpr std::string_view kSha256Prefix = "sha256:";

std::unexpected<CharterPolicyError> fail(CharterPolicyError::Variant v) {
  return std::unexpected(CharterPolicyError(std::move(v)));
}

// A fault length of 0 stands for text that ends inside a sequence. A fault of length 1 at index 5
// reads "invalid utf-8 sequence of 1 bytes from index 5".
std::string utf8_error_text(const unicode::Utf8Fault& fault) {
  if (fault.length == 0) return "incomplete utf-8 byte sequence from index " + std::to_string(fault.index);
  return "invalid utf-8 sequence of " + std::to_string(fault.length) + " bytes from index " +
         std::to_string(fault.index);
}

bool is_key_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// Each segment between dots must be non-empty: "a.b-c" passes, ".a", "a." and "a..b" do not. A key
// without a dot passes too. rule_id_of relies on this to give a non-empty id.
bool is_dotted_key(std::string_view key) {
  return !key.empty() && std::ranges::all_of(key, is_key_character) && key.front() != '.' && key.back() != '.' &&
         key.find("..") == std::string_view::npos;
}

// The key of an assignment line (trimmed, neither blank nor a comment): the text before the first "=",
// which must be a dotted key, followed by a value that is not blank. Nothing for any other line.
std::optional<std::string_view> assignment_key(std::string_view line) {
  // Splitting at the first "=" lets the value hold more of them: "a.b = x=y" has the key "a.b".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  // The line is trimmed already, so trimming the key removes only the blanks before the "=".
  const std::string_view key = unicode::trim(line.substr(0, equals));
  if (!is_dotted_key(key) || unicode::trim(line.substr(equals + 1)).empty()) return std::nullopt;
  return key;
}

// Drops the last segment: "net.egress.allow" belongs to rule "net.egress". A key without a dot is
// its own rule id, so "mode" and "mode.x" share the rule "mode".
std::string_view rule_id_of(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? key : key.substr(0, dot);
}

// The id is a view into the plan text, so a Rule must not outlive the plan; the statements own
// their text.
struct Rule {
  std::string_view id;
  json::Array statements;
};

// The rules of the plan's lines, each rule id in the order of its first line. `plan` is valid UTF-8.
Result<std::vector<Rule>> rules_of(std::string_view plan) {
  std::vector<Rule> rules;
  // Maps a rule id to its position in `rules`. Positions stay valid while the vector grows, where
  // pointers to its elements would not.
  std::unordered_map<std::string_view, std::size_t> index_of;
  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < plan.size()) {
    const std::size_t newline = plan.find('\n', start);
    const std::size_t end = newline == std::string_view::npos ? plan.size() : newline;
    std::string_view line = plan.substr(start, end - start);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    start = newline == std::string_view::npos ? plan.size() : newline + 1;
    // Counted before blank lines and comments are skipped, so the number in an error is the line's
    // place in the plan, from 1.
    ++line_number;

    const std::string_view trimmed = unicode::trim(line);
    // "#" starts a comment only at the front of a line; after a value it stays part of the
    // statement.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    const std::optional<std::string_view> key = assignment_key(trimmed);
    // One line that cannot be grouped fails the whole plan, so no line is silently left out of the
    // signed document.
    if (!key) return fail(LineNotAssignment{std::string(trimmed), line_number});
    const std::string_view id = rule_id_of(*key);
    // rules.size() is the position a new rule is about to take; an id already known keeps its old
    // one. The lines "a.x = 1", "b.y = 2", "a.z = 3" give rule "a" with two statements, then rule
    // "b" with one.
    auto [it, added] = index_of.try_emplace(id, rules.size());
    if (added) rules.push_back(Rule{id, {}});
    rules[it->second].statements.push_back(json::Value::string(std::string(trimmed)));
  }
  return rules;
}

std::string sha256_text(std::string_view bytes) { return std::string(kSha256Prefix) + crypto::sha256_hex(bytes); }

std::string string_member(const json::Value& document, std::string_view name) {
  const json::Value* v = document.find(name);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

}  // namespace

// Display needs an overload for each alternative of the variant: a new alternative without one
// does not compile.
std::string CharterPolicyError::to_string() const {
  struct Display {
    std::string operator()(const PlanNotUtf8& e) const {
      return "the compiled enforcement plan is not valid UTF-8: " + e.error;
    }
    std::string operator()(const LineNotAssignment& e) const {
      return "the compiled enforcement plan carries a line that is not a dotted-key assignment (line " +
             std::to_string(e.line_number) + "): " + unicode::quoted(e.line) +
             ". The projection copies assignments verbatim and cannot group anything else; recut the plan or "
             "extend the projection deliberately.";
    }
    std::string operator()(const NoAssignments&) const {
      return "the compiled enforcement plan carries no assignments; refusing to sign a charter that asserts no "
             "enforcement";
    }
    std::string operator()(const SigningKeyMismatch& e) const {
      return "the charter-release signing key does not match the pinned public key (expected " + e.expected + ", got " +
             e.got +
             "); a box publishes only the pinned key as a Manifest anchor, so a document signed by any other key "
             "would never verify";
    }
    std::string operator()(const PinnedKeyMalformed& e) const {
      return "the pinned charter-release public key is malformed: " + e.text;
    }
    std::string operator()(const Canonicalization& e) const {
      return "canonicalizing the charter policy document failed: " + e.error;
    }
  };
  return std::visit(Display{}, variant_);
}

// The closing line feed is not part of what the content hash and signature cover; both are taken
// over canonical text without it.
Result<std::string> SignedCharterPolicy::to_bytes() const {
  auto text = canonical(document);
  if (text) text->push_back('\n');
  return text;
}

Result<PublicKey> decode_pinned_key(std::string_view hex_text) {
  auto bytes = hex::decode(hex_text);
  if (!bytes) return fail(PinnedKeyMalformed{"not hex: " + bytes.error().to_string()});
  // The size must be tested before the copy, which writes as many bytes as were decoded into a
  // 32-byte array.
  if (bytes->size() != PublicKey{}.size()) return fail(PinnedKeyMalformed{"must decode to exactly 32 bytes"});
  PublicKey key;
  std::ranges::copy(*bytes, key.begin());
  return key;
}

Result<PublicKey> charter_release_public_key() { return decode_pinned_key(CHARTER_RELEASE_PUBLIC_KEY_HEX); }

Result<json::Value> project_enforcement_plan(std::string_view plan, std::string_view signer_key_id) {
  // Comes first because rules_of expects valid UTF-8.
  if (const auto fault = unicode::first_utf8_fault(plan)) return fail(PlanNotUtf8{utf8_error_text(*fault)});
  // The hash covers the plan's raw bytes, comments and blank lines included, so editing a comment
  // changes policy_id and enforcement_plan_sha256 even though the rules stay the same.
  const std::string plan_hex = crypto::sha256_hex(plan);
  auto rules = rules_of(plan);
  if (!rules) return std::unexpected(std::move(rules.error()));
  // Reached by an empty plan and by one holding only blank lines and comments.
  if (rules->empty()) return fail(NoAssignments{});

  json::Array rule_objects;
  rule_objects.reserve(rules->size());
  for (Rule& rule : *rules) {
    rule_objects.push_back(json::Value::object({{"id", json::Value::string(std::string(rule.id))},
                                                {"statements", json::Value::array(std::move(rule.statements))}}));
  }
  // content_hash and signature are present but empty because the content hash is taken over the
  // document in this form; leaving them out would change the canonical bytes.
  return json::Value::object({
      {"schema", json::Value::string(std::string(kSchema))},
      {"policy_id", json::Value::string(std::string(kPolicyIdPrefix) + plan_hex.substr(0, 16))},
      {"policy_source", json::Value::string(std::string(kPolicySource))},
      {"enforcement_plan_sha256", json::Value::string(std::string(kSha256Prefix) + plan_hex)},
      {"rules", json::Value::array(std::move(rule_objects))},
      {"signer_key_id", json::Value::string(std::string(signer_key_id))},
      {"content_hash", json::Value::string("")},
      {"signature", json::Value::string("")},
  });
}

Result<SignedCharterPolicy> sign_enforcement_plan(std::string_view plan, std::string_view key_label,
                                                  const crypto::SigningKey& key) {
  // Built before the projection because the id is part of the document, and so is covered by both
  // the content hash and the signature.
  std::string signer_key_id = std::string(key_label) + ":" + fingerprint_signed::key_fingerprint(key);
  auto document = project_enforcement_plan(plan, signer_key_id);
  if (!document) return std::unexpected(std::move(document.error()));

  // The content hash covers the document with content_hash and signature empty; the signature covers it
  // with the content hash in place and only signature empty.
  auto unhashed = canonical(*document);
  if (!unhashed) return std::unexpected(std::move(unhashed.error()));
  std::string content_hash = sha256_text(*unhashed);
  insert(*document, "content_hash", json::Value::string(content_hash));
  auto unsigned_text = canonical(*document);
  if (!unsigned_text) return std::unexpected(std::move(unsigned_text.error()));
  // The signature is made over the 32 raw digest bytes, not over the canonical text or its hex
  // form. A verifier has to empty the signature member, canonicalise, hash with SHA-256 and check
  // against that digest.
  const crypto::Digest digest = crypto::sha256_digest(*unsigned_text);
  const crypto::Signature signature = key.sign(crypto::as_chars(digest));
  insert(*document, "signature", json::Value::string(base64::encode(crypto::as_chars(signature))));

  SignedCharterPolicy signed_policy;
  // These fields are read back from the document so that they match what was signed, and this must
  // happen before the document is moved out below.
  signed_policy.policy_id = string_member(*document, "policy_id");
  signed_policy.enforcement_plan_sha256 = string_member(*document, "enforcement_plan_sha256");
  signed_policy.content_hash = std::move(content_hash);
  signed_policy.signer_key_id = std::move(signer_key_id);
  signed_policy.document = std::move(*document);
  return signed_policy;
}

Result<SignedCharterPolicy> sign_release_default_charter(std::string_view plan, const crypto::SigningKey& key,
                                                         std::string_view pinned_hex) {
  auto pinned = decode_pinned_key(pinned_hex);
  if (!pinned) return std::unexpected(std::move(pinned.error()));
  // Compared before anything is signed, so a key other than the pinned one yields no document. The
  // pin is decoded first, so a malformed pin is reported as such and not as a mismatch.
  if (key.public_key() != *pinned)
    return fail(SigningKeyMismatch{std::string(pinned_hex), hex::encode(key.public_key())});
  return sign_enforcement_plan(plan, kReleaseKeyLabel, key);
}

Result<SignedCharterPolicy> sign_release_default_charter(std::string_view plan, const crypto::SigningKey& key) {
  return sign_release_default_charter(plan, key, CHARTER_RELEASE_PUBLIC_KEY_HEX);
}

Result<std::string> canonical(const json::Value& value) {
  auto text = crypto::canonical_json(value);
  if (!text) return fail(Canonicalization{text.error().to_string()});
  return std::move(*text);
}

// A value that is not an object is left unchanged, without an error.
void insert(json::Value& document, std::string_view name, json::Value value) {
  if (document.is_object()) document.set(name, std::move(value));
}

}  // namespace varnel::charter_policy_document
