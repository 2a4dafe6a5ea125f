// The refusal object of the result envelope.

#include <gtest/gtest.h>

#include "cli/inputs.h"
#include "cli/output.h"
#include "platform/json/writer.h"

namespace varnel::cli {
namespace {

TEST(Envelope, RefusalObjectIsCanonicalAndOneLine) {
  EXPECT_EQ(*json::write_canonical(refusal_object({kConfigUnreadableCode, std::string(kConfigUnreadableMessage)})),
            R"({"error_code":"config_unreadable","message":"runtime configuration identity check failed","ok":false})");
  EXPECT_EQ(*json::write_canonical(refusal_object({"x", "a \"quoted\"\nline\\"})),
            R"({"error_code":"x","message":"a \"quoted\"\nline\\","ok":false})");
}

TEST(EnvelopeDeathTest, RefusalEndsTheProcessWithStatus1) {
  // The refusal goes to standard output; standard error stays empty.
  EXPECT_EXIT((void)emit_or_exit(CommandRefusal{kConfigUnreadableCode, "m"}), ::testing::ExitedWithCode(1), "^$");
}

TEST(Envelope, SuccessObjectIsPrintedCanonically) {
  ::testing::internal::CaptureStdout();
  json::Value v = json::Value::object();
  v.set("ok", json::Value::boolean(true));
  v.set("b", json::Value::number("1.50"));
  v.set("a", json::Value::string("x"));
  ASSERT_TRUE(emit_or_exit(std::move(v)).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "{\"a\":\"x\",\"b\":1.5,\"ok\":true}\n");

  json::Value bad = json::Value::object();
  bad.set("n", json::Value::number("1e400"));
  ::testing::internal::CaptureStdout();
  auto failed = emit_or_exit(std::move(bad));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "serialization error: NaN and +/-Infinity are not permitted in JSON");
}

}  // namespace
}  // namespace varnel::cli
