// The refusal object of the result envelope.

#include <gtest/gtest.h>

#include "cli/inputs.h"
#include "cli/output.h"
#include "platform/json/writer.h"

namespace varnel::cli {
namespace {

TEST(Envelope, RefusalObjectIsCanonicalAndOneLine) {
  // The members come out sorted by key (error_code, message, ok), which is the order canonical
  // JSON gives them, so the expected text fixes the exact bytes as well as the content.
  EXPECT_EQ(*json::write_canonical(refusal_object({kConfigUnreadableCode, std::string(kConfigUnreadableMessage)})),
            R"({"error_code":"config_unreadable","message":"runtime configuration identity check failed","ok":false})");
  // The input literal holds a real line feed, while the raw string expects a backslash and an n.
  // That escape is what keeps a refusal on one line whatever its message contains.
  EXPECT_EQ(*json::write_canonical(refusal_object({"x", "a \"quoted\"\nline\\"})),
            R"({"error_code":"x","message":"a \"quoted\"\nline\\","ok":false})");
}

TEST(Envelope, RefusalEndsTheRunWithStatus1AndNothingForStandardError) {
  ::testing::internal::CaptureStdout();
  const Outcome refused = emit_envelope(CommandRefusal{kConfigUnreadableCode, "m"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), R"({"error_code":"config_unreadable","message":"m","ok":false})"
                                                      "\n");
  // The refusal comes back as a value and not as an error. The ASSERT has to precede the
  // dereference on the next line, which needs a value to be there.
  ASSERT_TRUE(refused.has_value()) << "a refusal is no error report";
  EXPECT_EQ(*refused, ExitStatus::Failure);
}

TEST(Envelope, SuccessObjectIsPrintedCanonically) {
  ::testing::internal::CaptureStdout();
  json::Value v = json::Value::object();
  v.set("ok", json::Value::boolean(true));
  // Members are set in the order ok, b, a and printed as a, b, ok; the number given as 1.50 is
  // printed as 1.5.
  v.set("b", json::Value::number("1.50"));
  v.set("a", json::Value::string("x"));
  EXPECT_EQ(emit_envelope(std::move(v)), ExitStatus::Success);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "{\"a\":\"x\",\"b\":1.5,\"ok\":true}\n");

  json::Value bad = json::Value::object();
  // 1e400 is beyond the range of a double (about 1.8e308), so it has no canonical form. Building
  // the value succeeds; the failure shows up in emit_envelope.
  bad.set("n", json::Value::number("1e400"));
  ::testing::internal::CaptureStdout();
  auto failed = emit_envelope(std::move(bad));
  // Reading the capture also ends it, so this stands before the ASSERT, which could leave the test
  // early. The empty text shows that no partial object is printed when writing fails.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "serialization error: NaN and +/-Infinity are not permitted in JSON");
  EXPECT_EQ(failed.error().status(), ExitStatus::Failure);
}

}  // namespace
}  // namespace varnel::cli
