// The v3 receipt record, its consistency part and the evidence payload.

#include <gtest/gtest.h>

#include <string>

#include "schemas/attestation_v3/read_cases.h"
#include "schemas/attestation_v3/receipt_record_v3.h"

namespace varnel::schemas::test {
namespace {

// Calling it with edits gives an edited form of the fixture, and calling it without any gives the
// fixture as it stands.
const Fixture receipt{"ReceiptRecordV3"};

TEST(ReceiptRecordV3, Reading) {
  // The record fixture has no `consistency` member, so the cases that need one put this separate
  // fixture in.
  const json::Value consistency = record_fixture("ReceiptRecordV3__Consistency");
  json::Array path;
  // 65 entries is one more than the limit, which the consistency test below shows to be 64. The
  // entries are well-formed strings, so the count is what gets refused.
  for (int i = 0; i < 65; ++i) path.push_back(S(std::string(64, 'a')));
  // `schema_version` and `attestation` are required, while the other three members may be absent
  // or null. When both required members are missing, the error names the one declared first. The
  // array form follows the same rule: two elements are enough because the remaining three are
  // optional, but one element leaves out the attestation, and the message then gives the full
  // count of 5.
  expect_reads<ReceiptRecordV3>({
      {J(R"({"schema_version":"3.0.0","attestation":{}})"), "<ok>"},
      {receipt({{"consistency", consistency}}), "<ok>"},
      {receipt({{"sarvek", json::Value()}, {"consistency", json::Value()}, {"evidence", json::Value()}}), "<ok>"},
      {receipt({{"attestation", json::Value()}}), "invalid type: null, expected a map"},
      {receipt({{"attestation", J("[]")}}), "invalid type: sequence, expected a map"},
      {receipt({{"sarvek", S("x")}}), "invalid type: string \"x\", expected a map"},
      {receipt({{"schema_version", S("2.0.0")}}), R"(value "2.0.0" must equal pinned literal "3.0.0")"},
      {receipt({{"schema_version", removed}}), "missing field `schema_version`"},
      {receipt({{"schema_version", removed}, {"attestation", removed}}), "missing field `schema_version`"},
      {receipt({{"signature", S("x")}}),
       "unknown field `signature`, expected one of `schema_version`, `attestation`, `sarvek`, `consistency`, "
       "`evidence`"},
      // Anything goes inside the attestation, the witness answer and the earlier head.
      {receipt({{"attestation.anything", J("[1, null]")}, {"sarvek.extra", J("{}")}}), "<ok>"},
      {receipt({{"consistency", edited(consistency, {{"previous_tree_head.extra", J("1")}})}}), "<ok>"},
      {receipt({{"consistency", edited(consistency, {{"extra", J("1")}})}}),
       "unknown field `extra`, expected `previous_tree_head` or `path`"},
      {receipt({{"consistency", edited(consistency, {{"path", json::Value::array(path)}})}}),
       "path violates max_items"},
      {receipt({{"evidence.extra", S("")}}),
       "unknown field `extra`, expected one of `request_body`, `response_body`, `translated_request_body`, "
       "`delivered_response_body`"},
      {J(R"(["3.0.0", {}])"), "<ok>"},
      {J(R"(["3.0.0"])"), "invalid length 1, expected struct ReceiptRecordV3 with 5 elements"},
      {J("null"), "invalid type: null, expected struct ReceiptRecordV3"},
  });
}

// Hashes are computed over the attestation, so reading must neither drop nor alter a member,
// including those this record does not know.
TEST(ReceiptRecordV3, AttestationIsKeptAsReceived) {
  const json::Value fixture = receipt();
  auto r = ReceiptRecordV3::read_from_value(fixture);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->consistency.has_value());
  ASSERT_TRUE(r->sarvek.has_value());
  // The members come back in byte order of their names, the values unchanged: the canonical form, and so
  // every hash over it, is that of the attestation received.
  const json::Value attestation = to_object(r->attestation);
  EXPECT_EQ(attestation.find("cpr_hash")->as_string(), fixture.find("attestation")->find("cpr_hash")->as_string());
  // The front member shows the byte order: "configuration" comes before "control_plane_results"
  // because their first difference is "f" against "t", and before "cpr_hash" because "o" precedes
  // "p".
  EXPECT_EQ(attestation.as_object().front().name, "configuration");
  EXPECT_EQ(*attestation.find("control_plane_results"), *fixture.find("attestation")->find("control_plane_results"));
  // Equal counts show that no member was lost or added, which the comparisons of single members
  // above cannot.
  EXPECT_EQ(attestation.as_object().size(), fixture.find("attestation")->as_object().size());
}

TEST(ReceiptRecordV3Consistency, Reading) {
  const json::Value fixture = record_fixture("ReceiptRecordV3__Consistency");
  json::Array path;
  // The entries are the texts "0" to "63". Being accepted, they show both that 64 entries are
  // within the limit and that an entry needs to be a string but not a digest.
  for (int i = 0; i < 64; ++i) path.push_back(S(std::to_string(i)));
  // An empty path is allowed but a missing one is not. One element is too few for the array form
  // here, because `path` is required, whereas the record above may leave out its trailing optional
  // members.
  expect_reads<ReceiptRecordV3_Consistency>({
      {edited(fixture, {{"path", json::Value::array(path)}}), "<ok>"},
      {edited(fixture, {{"path", J("[]")}}), "<ok>"},
      {edited(fixture, {{"path", J("[1]")}}), "invalid type: number, expected a string"},
      {edited(fixture, {{"previous_tree_head", J("[]")}}), "invalid type: sequence, expected a map"},
      {edited(fixture, {{"path", removed}}), "missing field `path`"},
      {J(R"([{}])"), "invalid length 1, expected struct ReceiptRecordV3__ConsistencyUnchecked with 2 elements"},
      {J("7"), "invalid type: number, expected struct ReceiptRecordV3__ConsistencyUnchecked"},
  });
}

// Bodies must be strict standard base64. "aGk=" decodes to "hi", and "aGk" fails for want of
// padding. In "aGl=" the third symbol carries two bits that belong to no byte: "k" is 36, binary
// 100100, and leaves them zero, while "l" is 37, binary 100101, and does not. The messages give
// the character code and the offset, so 108 is "l" and 10 is the line feed. An empty body is
// valid.
TEST(EvidencePayloadV3, Reading) {
  expect_reads<EvidencePayloadV3>({
      {J(R"({"request_body":"aGk="})"), "<ok>"},
      {J(R"({"request_body":""})"), "<ok>"},
      {J(R"({"request_body":"aGk=","response_body":null})"), "<ok>"},
      {J(R"({"response_body":"aGk="})"), "missing field `request_body`"},
      {J(R"({"request_body":"aGk=","response_body":"aGk"})"), "invalid standard base64: Invalid padding"},
      {J(R"({"request_body":"aGl="})"), "invalid standard base64: Invalid last symbol 108, offset 2."},
      {J(R"({"request_body":"aG\nk="})"), "invalid standard base64: Invalid symbol 10, offset 2."},
      {J(R"({"request_body":1})"), "invalid type: number, expected a string"},
      {J(R"(["aGk="])"), "<ok>"},
      {J("[]"), "invalid length 0, expected struct EvidencePayloadV3 with 4 elements"},
      {J(R"(["aGk=", null, null, null, null])"), "invalid length 5, expected fewer elements in array"},
  });
  // A null optional member reads the same as an absent one and is left out on writing, so the text
  // written can be shorter than the text read.
  auto only_request =
      EvidencePayloadV3::read_from_value(J(R"({"request_body":"aGk=","delivered_response_body":null})"));
  ASSERT_TRUE(only_request);
  EXPECT_EQ(text_of(EvidencePayloadV3::to_value(*only_request)), R"({"request_body":"aGk="})");
}

}  // namespace
}  // namespace varnel::schemas::test
