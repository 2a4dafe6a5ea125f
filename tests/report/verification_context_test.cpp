// Reading the verification context file and borrowing it for the report builder.

#include <gtest/gtest.h>

#include <string>

#include "report/verification_context.h"
#include "test_support.h"

namespace varnel::receipt_record::report {
namespace {

using test_support::message_of;

// The context file through both steps: "<ok>" or the first error.
std::string read(std::string_view text) {
  // Either step can fail. JSON and member errors stop here, while a badly written `now_ns` string
  // gets through and is refused by as_context() below: `{"now_ns":"+5"}` passes from_json, and its
  // error comes from the second step.
  auto owned = OwnedVerificationContext::from_json(text);
  if (!owned) return owned.error();
  return message_of(owned->as_context());
}

// Each row is judged by its exact message, so the table also fixes which step reports an error:
// member errors carry the "invalid verification context: " prefix, while reader errors and time
// errors do not.
TEST(VerificationContext, FileErrors) {
  // The names stand in the order of the array form, so in `["t","d","e",null,0,null,null]` the 0
  // is `registry_min_version`.
  const std::string kMembers =
      "one of `expected_tenant`, `expected_deployment`, `expected_environment`, `now_ns`, `registry_min_version`, "
      "`expected_hash`, `lineage`";
  // Bounds come in pairs: 18446744073709551615 is 2^64-1 and fits the u64, one more is an invalid
  // number; 340282366920938463463374607431768211455 is 2^128-1 and fits the time, one more is out
  // of range. Leading zeros do not count towards that range. Columns start at 1: in the duplicate
  // case the second `"now_ns"` fills columns 15 to 22, and the error names its closing quote.
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "<ok>"},
      {"[]", "<ok>"},
      {R"({"expected_tenant":"","expected_hash":"","lineage":""})", "<ok>"},
      {R"({"registry_min_version":0})", "<ok>"},
      {R"({"registry_min_version":18446744073709551615})", "<ok>"},
      {R"({"registry_min_version":-0})", "<ok>"},
      {R"({"now_ns":"0"})", "<ok>"},
      {R"({"now_ns":"340282366920938463463374607431768211455"})", "<ok>"},
      {R"({"now_ns":"0000340282366920938463463374607431768211455"})", "<ok>"},
      {R"(["t","d","e",null,0,null,null])", "<ok>"},
      // strict reading: the reader's text, unprefixed
      {R"({"now_ns":"1","now_ns":"2"})", "duplicate JSON member at line 1 column 22"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      // reading the members
      {R"({"tenant":"t"})", "invalid verification context: unknown field `tenant`, expected " + kMembers},
      {R"("x")", "invalid verification context: invalid type: string \"x\", expected struct OwnedVerificationContext"},
      {"5", "invalid verification context: invalid type: number, expected struct OwnedVerificationContext"},
      {R"(["t","d","e",null,0,null,null,1])",
       "invalid verification context: invalid length 8, expected fewer elements in array"},
      {R"({"now_ns":5})", "invalid verification context: invalid type: number, expected a string"},
      {R"({"expected_tenant":true})", "invalid verification context: invalid type: boolean `true`, expected a string"},
      {R"({"registry_min_version":18446744073709551616})", "invalid verification context: invalid number"},
      {R"({"registry_min_version":-1})", "invalid verification context: invalid number"},
      {R"({"registry_min_version":1.0})", "invalid verification context: invalid number"},
      {R"({"registry_min_version":1e3})", "invalid verification context: invalid number"},
      {R"({"registry_min_version":"5"})", "invalid verification context: invalid type: string \"5\", expected u64"},
      {R"({"registry_min_version":null})", "invalid verification context: invalid type: null, expected u64"},
      // the time, judged when borrowing
      {R"({"now_ns":""})", "now_ns must be decimal nanoseconds"},
      {R"({"now_ns":"+5"})", "now_ns must be decimal nanoseconds"},
      {R"({"now_ns":" 5"})", "now_ns must be decimal nanoseconds"},
      {R"({"now_ns":"1e3"})", "now_ns must be decimal nanoseconds"},
      {R"({"now_ns":"340282366920938463463374607431768211456"})", "now_ns out of range"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read(text), expected) << text;
}

// The object lists its members in the reverse of their declared order, so a reader that went by
// position would put them in the wrong places.
TEST(VerificationContext, MembersReachTheBorrowedForm) {
  auto owned = OwnedVerificationContext::from_json(
      R"({"lineage":{"revision":1},"expected_hash":"h","registry_min_version":7,"now_ns":"000123",)"
      R"("expected_environment":"e","expected_deployment":"d","expected_tenant":"t"})");
  ASSERT_TRUE(owned) << owned.error();
  auto context = owned->as_context();
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ(context->now_ns, u128{123});
  EXPECT_EQ(context->expected_tenant, "t");
  EXPECT_EQ(context->expected_deployment, "d");
  EXPECT_EQ(context->expected_environment, "e");
  EXPECT_EQ(context->expected_hash, "h");
  EXPECT_EQ(context->registry_min_version, 7u);
  ASSERT_NE(context->lineage, nullptr);
  // Addresses are compared, not contents: the context points at the lineage held inside `owned`,
  // so `owned` must outlive the context.
  EXPECT_EQ(context->lineage, &*owned->lineage);
  // The context file has no members for these four inputs, so borrowing leaves them unset and a
  // caller that needs them has to set them on the context itself.
  EXPECT_FALSE(context->trust_anchor_manifest || context->manifest_pin || context->key_registry ||
               context->private_evidence_key);
}

TEST(VerificationContext, EmptyFormsGiveTheEmptyContext) {
  // The full array has 0 and not null in its fifth place because `registry_min_version` refuses
  // null. Its default is 0 too, so the result still equals a default-constructed value.
  for (std::string_view text :
       {"{}", "[]", R"({"lineage":null,"now_ns":null})", R"([null,null,null,null,0,null,null])"}) {
    auto owned = OwnedVerificationContext::from_json(text);
    ASSERT_TRUE(owned) << text;
    EXPECT_EQ(*owned, OwnedVerificationContext{}) << text;
    auto context = owned->as_context();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->lineage, nullptr) << text;
    EXPECT_FALSE(context->now_ns || context->has_scope_input() || context->expected_hash) << text;
  }
  // A short array sets only what it reaches.
  auto three = OwnedVerificationContext::from_json(R"(["t","d","e"])");
  ASSERT_TRUE(three);
  // The four members past the end of the array keep their defaults: 0 for the version and none for
  // the others. A short array is accepted, while one of eight elements is refused in FileErrors.
  EXPECT_EQ(*three, (OwnedVerificationContext{"t", "d", "e", std::nullopt, 0, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace varnel::receipt_record::report
