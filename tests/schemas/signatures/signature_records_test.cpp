// The signature role, role-bound signature and signature set records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemas/json_literal.h"
#include "schemas/shared_texts.h"
#include "schemas/signatures/role_bound_signature_v1.h"
#include "schemas/signatures/signature_role_v1.h"
#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas::test {
namespace {

// Reads signature documents from JSON text and compares the exact message each one yields, with
// "<ok>" standing for a successful read. Entry renders one signature, set_of joins such texts into
// a set, and the tables feed them through J to a record's read_from_value. Since the whole message
// is compared, a row with two faults also fixes which check comes first. Each test then reads a
// good document once more and compares the text that to_value gives for it, so member order counts
// as well as content.
const std::string kSig64 = std::string(86, 'A') + "==";  // 64 bytes, 88 characters

// The defaults make a signature that reads, so a row names just the member it spoils. The tables
// use designated initializers, which need this to stay an aggregate and the members to be named in
// the order declared here.
struct Entry {
  std::string role = "config_signer";
  std::string key_id = "key-1";
  std::string suite = "ed25519";
  std::string payload = kHex;
  std::string signature = kSig64;

  // Values are pasted in without escaping, so a quote or backslash in one would change the JSON
  // around it. The members must stay in the record's own order: the array form below is built from
  // them by position, and the written text is compared with this order.
  std::string json() const {
    return R"({"schema":"varnel.role_bound_signature.v1","role":{"schema":"varnel.signature_role.v1","value":")" +
           role + R"("},"key_id":")" + key_id + R"(","signature_suite_id":")" + suite + R"(","payload_sha256":")" +
           payload + R"(","signer_trust_domain_id":"domain.a","signer_manifest_sha256":")" + kHex +
           R"(","signature":")" + signature + R"("})";
  }
};

// An empty vector gives "signatures":[], which the row about the minimum count relies on.
std::string set_of(const std::vector<Entry>& entries) {
  std::string list;
  for (const Entry& e : entries) list += (list.empty() ? "" : ",") + e.json();
  return R"({"schema":"varnel.signature_set.v1","signatures":[)" + list + "]}";
}

// The unknown variant message lists the names in this order, so adding, renaming or moving a role
// means editing this text too.
const std::string kAllRoles =
    "one of `charter_author`, `standard_charter_release`, `varnel_release_root`, `catalog_release`, "
    "`prompt_package_release`, `capability_enrollment_authority`, `capability_snapshot_issuer_root`, "
    "`capability_snapshot_issuer`, `entitlement_enrollment_authority`, `entitlement_issuer_root`, "
    "`entitlement_issuer`, `config_signer`, `trust_manifest`, `readiness_evaluator`, `approval_policy_authority`, "
    "`approval_authority`, `activation_signer`, `policy_signer`, `catalog_signer`, `model_signer`, "
    "`model_trust_authority`, `observed_volume_basis_signer`, `download_ticket_signer`, `outcome_signal_source`, "
    "`management_dispatch_signer`, `node_agent_outcome_signer`";

// A role reads from an object in either member order or from a two-element array, and its value
// from a plain string or from an object holding the name with null. In the array form elements are
// read before the length is judged: with "nope" and a surplus 1, the unknown variant is reported,
// not length 3.
TEST(SignatureRoleV1, Reading) {
  const std::string schema = R"("varnel.signature_role.v1")";
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {R"({"schema":)" + schema + R"(,"value":"model_signer"})", "<ok>"},
      {R"({"value":{"model_signer":null},"schema":)" + schema + "}", "<ok>"},
      {"[" + schema + R"(,"config_signer"])", "<ok>"},
      {R"({"schema":)" + schema + R"(,"value":"model_signer","extra":1})", "unknown field `extra`, expected `schema` or `value`"},
      {"[]", "invalid length 0, expected struct SignatureRoleV1 with 2 elements"},
      {"[" + schema + "]", "invalid length 1, expected struct SignatureRoleV1 with 2 elements"},
      {"[" + schema + R"(,"config_signer",1])", "invalid length 3, expected fewer elements in array"},
      {"[" + schema + R"(,"nope",1])", "unknown variant `nope`, expected " + kAllRoles},
      {R"({"schema":)" + schema + R"(,"value":{"model_signer":1}})", "invalid type: number, expected unit"},
      {R"({"schema":)" + schema + R"(,"value":"Model_Signer"})", "unknown variant `Model_Signer`, expected " + kAllRoles},
      {R"({"schema":"varnel.signature_role.v2","value":"model_signer"})",
       R"(value "varnel.signature_role.v2" must equal pinned literal "varnel.signature_role.v1")"},
      {R"({"schema":1,"value":"model_signer"})", "invalid type: number, expected a string"},
      {R"({"value":"model_signer"})", "missing field `schema`"},
      {R"({"schema":)" + schema + "}", "missing field `value`"},
      {"null", "invalid type: null, expected struct SignatureRoleV1"},
  };
  // clang-format on
  for (const auto& [json, expected] : cases)
    EXPECT_EQ(message_of(SignatureRoleV1::read_from_value(J(json))), expected) << json;

  // Reading accepts more forms than writing gives: this document has the object form of the value
  // and its members reversed, yet comes back with schema first and the value as a plain string.
  auto role = SignatureRoleV1::read_from_value(J(R"({"value":{"model_signer":null},"schema":)" + schema + "}"));
  ASSERT_TRUE(role);
  EXPECT_EQ(role->value, SignatureRoleV1Value::ModelSigner);
  EXPECT_EQ(text_of(SignatureRoleV1::to_value(*role)),
            R"({"schema":"varnel.signature_role.v1","value":"model_signer"})");
}

// Faults of reading, such as a bad digest, win over the checks of lengths and characters: an
// uppercase payload is reported even though key_id is empty too. Among the checks key_id comes
// before signature, and its length before its characters. The signature's length is that of the
// base64 text: 84 characters are too few, 92 too many, and 88 pass whether they decode to 64, 65
// or 66 bytes.
TEST(RoleBoundSignatureV1, ReadingAndChecks) {
  const auto with = [](auto change) {
    Entry e;
    change(e);
    return e.json();
  };
  // The longest key_id that passes; one more "k" makes 129 and violates max_length.
  const std::string id128(128, 'k');
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {Entry{}.json(), "<ok>"},
      {with([&](Entry& e) { e.key_id = id128; }), "<ok>"},
      {with([&](Entry& e) { e.key_id = id128 + "k"; }), "key_id violates max_length"},
      {with([&](Entry& e) { e.key_id = std::string(129, '1'); }), "key_id violates max_length"},  // length first
      {with([](Entry& e) { e.key_id = ""; }), "key_id violates min_length"},
      {with([](Entry& e) { e.key_id = "1key"; }), "key_id violates character_class identifier"},
      {with([](Entry& e) { e.key_id = "k\xc3\xa9y"; }), "key_id violates character_class identifier"},
      {with([](Entry& e) { e.suite = ""; }), "signature_suite_id violates min_length"},
      {with([](Entry& e) { e.suite = "ed 25519"; }), "signature_suite_id violates character_class identifier"},
      {with([](Entry& e) { e.key_id = "1"; e.signature = std::string(84, 'A'); }), "key_id violates character_class identifier"},
      {with([](Entry& e) { e.signature = std::string(88, 'A'); }), "<ok>"},       // 66 bytes: only the length binds
      {with([](Entry& e) { e.signature = std::string(87, 'A') + "="; }), "<ok>"},  // 65 bytes
      {with([](Entry& e) { e.signature = std::string(84, 'A'); }), "signature violates min_length"},
      {with([](Entry& e) { e.signature = std::string(92, 'A'); }), "signature violates max_length"},
      {with([](Entry& e) { e.signature = std::string(86, 'A') + "=="; e.key_id = ""; }), "key_id violates min_length"},
      {with([](Entry& e) { e.payload = std::string(64, 'A'); e.key_id = ""; }),
       "value \"" + std::string(64, 'A') + "\" is not a 64-char lowercase-hex SHA-256 digest"},  // reading first
      {with([](Entry& e) { e.signature = "AB=A"; }), "invalid standard base64: Invalid symbol 61, offset 2."},
      {R"({"schema":"varnel.role_bound_signature.v2"})",
       R"(value "varnel.role_bound_signature.v2" must equal pinned literal "varnel.role_bound_signature.v1")"},
      {R"({"key_id":null})", "invalid type: null, expected a string"},
      {"{}", "missing field `schema`"},
      {"null", "invalid type: null, expected struct RoleBoundSignatureV1Unchecked"},
      {R"(["varnel.role_bound_signature.v1"])",
       "invalid length 1, expected struct RoleBoundSignatureV1Unchecked with 8 elements"},
  };
  // clang-format on
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(message_of(RoleBoundSignatureV1::read_from_value(J(json))), expected) << json;
  }

  // The array form, and its surplus element.
  json::Value object = J(Entry{}.json());
  // Element i must be the value of the record's member i, since the array form carries no names.
  json::Array elements;
  for (json::Member& m : object.as_object()) elements.push_back(std::move(m.value));
  // Passed without a move because the same eight values are used again below with a ninth added.
  EXPECT_EQ(message_of(RoleBoundSignatureV1::read_from_value(json::Value::array(elements))), "<ok>");
  elements.push_back(json::Value::string("x"));
  EXPECT_EQ(message_of(RoleBoundSignatureV1::read_from_value(json::Value::array(elements))),
            "invalid length 9, expected fewer elements in array");

  // Read again from the object form, as the table keeps only messages and not the records.
  auto entry = RoleBoundSignatureV1::read_from_value(J(Entry{}.json()));
  ASSERT_TRUE(entry);
  EXPECT_EQ(text_of(RoleBoundSignatureV1::to_value(*entry)), json::write_compact(J(Entry{}.json())));
}

// The rows fix an order of checks: reading, each entry's own checks, the count, sorting, then
// uniqueness. Thus b, a, a is reported as unsorted, not as a duplicate. Entries compare by role,
// key_id and suite; two that differ only in payload and signature are duplicates. Roles compare as
// text, not by their place in kAllRoles: config_signer stands before catalog_signer there, but
// that order is refused here.
TEST(SignatureSetV1, ReadingOrderAndUniqueness) {
  // The padding to two digits keeps the ids in byte order: k02 comes before k10, while k2 would
  // come after it. This holds up to 100 entries, as k100 sorts before k11.
  const auto entries = [](int n) {
    std::vector<Entry> list;
    for (int i = 0; i < n; ++i)
      list.push_back(Entry{.key_id = "k" + std::string(i < 10 ? "0" : "") + std::to_string(i)});
    return list;
  };
  // One entry over the limit of 32, and unsorted once the first two are swapped, so the row shows
  // that the count is checked before the order.
  std::vector<Entry> thirty_three = entries(33);
  std::swap(thirty_three[0], thirty_three[1]);
  // Also too long, but the bad digest at index 20 is met while reading, before the count is
  // checked.
  std::vector<Entry> malformed = entries(33);
  malformed[20].payload = "x";

  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {set_of(entries(1)), "<ok>"},
      {set_of(entries(32)), "<ok>"},
      {set_of({}), "list must contain at least one item"},
      {set_of(thirty_three), "signatures violates max_items"},
      {set_of(malformed), R"(value "x" is not a 64-char lowercase-hex SHA-256 digest)"},
      {set_of({Entry{.role = "config_signer"}, Entry{.role = "catalog_signer"}}), "signatures must be sorted"},
      {set_of({Entry{.key_id = "k10"}, Entry{.key_id = "k9"}}), "<ok>"},  // bytes, not numbers
      {set_of({Entry{.key_id = "k"}, Entry{.key_id = "k1"}}), "<ok>"},    // a prefix first
      {set_of({Entry{.key_id = "K"}, Entry{.key_id = "k"}}), "<ok>"},
      {set_of({Entry{.suite = "b"}, Entry{.suite = "a"}}), "signatures must be sorted"},
      {set_of({Entry{}, Entry{.payload = std::string(64, 'b'), .signature = std::string(88, 'B')}}),
       "signatures must be unique"},
      {set_of({Entry{.key_id = "b"}, Entry{.key_id = "a"}, Entry{.key_id = "a"}}), "signatures must be sorted"},
      {set_of({Entry{.key_id = "a"}, Entry{.key_id = "1"}}), "key_id violates character_class identifier"},
      {"null", "invalid type: null, expected struct SignatureSetV1Unchecked"},
      {R"({"schema":null})", "invalid type: null, expected a string"},
      {R"({"signatures":null,"schema":"varnel.signature_set.v1"})", "invalid type: null, expected a sequence"},
      {R"({"signatures":{}})", "invalid type: map, expected a sequence"},
      {"{}", "missing field `schema`"},
      {R"({"schema":"varnel.signature_set.v1","x":1})", "unknown field `x`, expected `schema` or `signatures`"},
      {"[]", "invalid length 0, expected struct SignatureSetV1Unchecked with 2 elements"},
      {R"(["varnel.signature_set.v1",[)" + Entry{}.json() + "]]", "<ok>"},
      {R"(["varnel.signature_set.v1",[)" + Entry{}.json() + "],1]", "invalid length 3, expected fewer elements in array"},
  };
  // clang-format on
  for (const auto& [json, expected] : cases) {
    // Only the start of the document is printed, because a set of 32 entries runs to thousands of
    // characters.
    EXPECT_EQ(message_of(SignatureSetV1::read_from_value(J(json))), expected) << json.substr(0, 200);
  }

  auto set = SignatureSetV1::read_from_value(J(set_of(entries(2))));
  ASSERT_TRUE(set);
  // Stops the test here if the size is wrong, since the next line indexes the second entry.
  ASSERT_EQ((*set)->signatures.size(), 2u);
  EXPECT_EQ((*set)->signatures[1]->key_id, "k01");
  EXPECT_EQ(text_of(SignatureSetV1::to_value(*set)), json::write_compact(J(set_of(entries(2)))));
}

}  // namespace
}  // namespace varnel::schemas::test
