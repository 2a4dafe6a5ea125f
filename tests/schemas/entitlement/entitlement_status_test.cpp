// The entitlement status coordinate and the status chain anchor, a union read tag first.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/entitlement/entitlement_status_v1.h"
#include "schemas/json_literal.h"

namespace varnel::schemas::test {
namespace {

// Feeds literal JSON to the anchor and coordinate readers and compares the outcome text, "<ok>" or
// the exact error message, with a table of expectations. The digest made here is 64 lowercase hex
// characters, so a row that pastes it in fails only for the reason under test. After each table a
// few values are read again on their own, to compare two input forms with each other or to write a
// value back and match the text exactly.
const std::string kD(64, 'd');
// A whole member, name and value, with no comma on either side, so the surrounding literal must
// supply the commas. It is built from the digest above and must stay below it, since
// namespace-scope strings in one file are initialized in order of definition.
const std::string kRoot = R"("entitlement_issuer_root_pointer_sha256":")" + kD + "\"";

// In array form the tag is taken off before lengths are counted: ["predecessor","7",digest] is
// reported as length 2 and ["genesis"] as length 0. Too few and too many elements also have
// different wordings, "expected struct variant ... with 3 elements" against "expected 3 elements
// in sequence".
TEST(EntitlementStatusChainAnchorV1, TagFirstThenTheVariant) {
  const std::string kKinds = "one of `genesis`, `predecessor`, `issuer_recovery`, `root_recovery`";
  // The last rows sit on the edge of an unsigned 64-bit number: 18446744073709551615 is accepted
  // and the next integer, ending in 6, is refused.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kind":"genesis","entitlement_enrollment_generation":"0",)" + kRoot + "}", "<ok>"},
      {R"({"entitlement_enrollment_generation":"0",)" + kRoot + R"(,"kind":"genesis"})", "<ok>"},
      {R"(["genesis","0",")" + kD + R"("])", "<ok>"},
      // The tag decides first, wherever it stands.
      {R"({"entitlement_enrollment_generation":"00",)" + kRoot + "}", "missing field `kind`"},
      {R"({"entitlement_enrollment_generation":"00","kind":"Genesis"})",
       "unknown variant `Genesis`, expected " + kKinds},
      {R"({"kind":5})", "invalid type: number, expected variant identifier"},
      {R"({"kind":true})", "invalid type: boolean `true`, expected variant identifier"},
      {R"({"kind":null})", "invalid type: null, expected variant identifier"},
      {R"({"kind":{}})", "invalid type: map, expected variant identifier"},
      {"[5]", "invalid type: number, expected variant identifier"},
      {"[]", "missing field `kind`"},
      {"null", "invalid type: null, expected internally tagged enum EntitlementStatusChainAnchorV1"},
      {R"("genesis")",
       R"(invalid type: string "genesis", expected internally tagged enum EntitlementStatusChainAnchorV1)"},
      // Then the variant's own members.
      {R"({"kind":"genesis","entitlement_enrollment_generation":"0",)" + kRoot + R"(,"predecessor_status_sha256":")" +
           kD + "\"}",
       "unknown field `predecessor_status_sha256`, expected `entitlement_enrollment_generation` or "
       "`entitlement_issuer_root_pointer_sha256`"},
      {R"({"kind":"predecessor","entitlement_enrollment_generation":"0",)" + kRoot + "}",
       "missing field `predecessor_status_sha256`"},
      {R"({"kind":"predecessor"})", "missing field `entitlement_enrollment_generation`"},
      {R"({"kind":"issuer_recovery","entitlement_enrollment_generation":"0",)" + kRoot +
           R"(,"issuer_recovery_authorization_sha256":"x"})",
       R"(value "x" is not a 64-char lowercase-hex SHA-256 digest)"},
      {R"(["predecessor","7",")" + kD + R"("])",
       "invalid length 2, expected struct variant EntitlementStatusChainAnchorV1::Predecessor with 3 elements"},
      {R"(["genesis"])",
       "invalid length 0, expected struct variant EntitlementStatusChainAnchorV1::Genesis with 2 elements"},
      {R"(["genesis","7",")" + kD + R"(",")" + kD + R"("])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["root_recovery","7",")" + kD + R"(",")" + kD + R"(","x"])",
       "invalid length 4, expected 3 elements in sequence"},
      // Held members describe integers by their digits.
      {R"({"kind":"genesis","entitlement_enrollment_generation":5,)" + kRoot + "}",
       "invalid type: integer `5`, expected a string"},
      {R"({"kind":"genesis","entitlement_enrollment_generation":null,)" + kRoot + "}",
       "invalid type: null, expected a string"},
      {R"({"kind":"genesis","entitlement_enrollment_generation":"18446744073709551616",)" + kRoot + "}",
       R"(value "18446744073709551616" is not a canonical decimal u64 string)"},
      {R"({"kind":"genesis","entitlement_enrollment_generation":"18446744073709551615",)" + kRoot + "}", "<ok>"},
  };
  for (const auto& [json, expected] : cases) {
    // Success is folded into the text "<ok>", so a single equality covers good and bad rows. The
    // JSON is streamed out because the loop goes on after a failure and the row must be
    // identifiable.
    EXPECT_EQ(message_of(EntitlementStatusChainAnchorV1::read_from_value(J(json))), expected) << json;
  }

  // Here the tag comes last, while the array below has it first. The table shows only that both
  // forms are accepted; this pair shows that they give equal values.
  auto object = EntitlementStatusChainAnchorV1::read_from_value(
      J(R"({"entitlement_enrollment_generation":"0",)" + kRoot + R"(,"kind":"genesis"})"));
  auto array = EntitlementStatusChainAnchorV1::read_from_value(J(R"(["genesis","0",")" + kD + R"("])"));
  ASSERT_TRUE(object && array);
  EXPECT_TRUE(*object == *array);

  // Written with the tag first, then the variant's members in declared order.
  const std::string root_recovery = R"({"kind":"root_recovery","entitlement_enrollment_generation":"3",)" + kRoot +
                                    R"(,"root_recovery_authorization_sha256":")" + std::string(64, 'e') + "\"}";
  // The same string is the input and the expected output. The recovery digest uses 'e' and the
  // root digest 'd', so swapping the two members would change the written text.
  auto anchor = EntitlementStatusChainAnchorV1::read_from_value(J(root_recovery));
  ASSERT_TRUE(anchor);
  // The index counts from zero in the order genesis, predecessor, issuer_recovery, root_recovery,
  // so reordering the variant's alternatives breaks this.
  EXPECT_EQ(anchor->value.index(), 3u);
  EXPECT_EQ(text_of(EntitlementStatusChainAnchorV1::to_value(*anchor)), root_recovery);
}

TEST(EntitlementStatusCoordinateV1, Reading) {
  // A number in place of a string is reported here as plain "number", whereas the anchor's members
  // above give "integer `5`".
  const std::pair<std::string, std::string> cases[] = {
      {R"({"status_epoch":"2","issuer_epoch":"1"})", "<ok>"},
      {R"(["1","2"])", "<ok>"},
      {R"({"issuer_epoch":"1"})", "missing field `status_epoch`"},
      {R"({"issuer_epoch":5,"status_epoch":"2"})", "invalid type: number, expected a string"},
      {R"({"issuer_epoch":"+1","status_epoch":"2"})", R"(value "+1" is not a canonical decimal u64 string)"},
      {R"(["1"])", "invalid length 1, expected struct EntitlementStatusCoordinateV1 with 2 elements"},
      {R"(["1","2","3"])", "invalid length 3, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct EntitlementStatusCoordinateV1"},
  };
  for (const auto& [json, expected] : cases) {
    EXPECT_EQ(message_of(EntitlementStatusCoordinateV1::read_from_value(J(json))), expected) << json;
  }
  // The members are given in reverse of the written order, so the output below proves that the
  // writer follows its own order and not the input's.
  auto coordinate = EntitlementStatusCoordinateV1::read_from_value(J(R"({"status_epoch":"2","issuer_epoch":"1"})"));
  ASSERT_TRUE(coordinate);
  EXPECT_EQ(text_of(EntitlementStatusCoordinateV1::to_value(*coordinate)),
            R"({"issuer_epoch":"1","status_epoch":"2"})");
}

}  // namespace
}  // namespace varnel::schemas::test
