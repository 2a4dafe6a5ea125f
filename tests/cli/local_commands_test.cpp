// canonicalize, hash, schema-version and the roads of this family that are not built yet.

#include <gtest/gtest.h>

#include "cli/openssl_reference.h"
#include "cli/run_program.h"

namespace varnel::cli::testing {
namespace {

TEST(LocalCommands, Canonicalize) {
  const RunResult r =
      run_program({"canonicalize"}, " {\"b\" : [1.50, 1e2, -0.0],\n \"a\":{\"z\":null,\"\\u00e9\":\"\\u20ac\"}} ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "{\"a\":{\"z\":null,\"\xc3\xa9\":\"\xe2\x82\xac\"},\"b\":[1.5,100,0]}\n");
}

TEST(LocalCommands, NumberWithoutCanonicalFormFailsWithNothingOnStandardOutput) {
  for (const char* command : {"canonicalize", "hash"}) {
    const RunResult r = run_program({command}, R"({"n":1e400})");
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    EXPECT_EQ(r.err,
              "Error: serialization error: NaN and +/-Infinity are not permitted in JSON\n\nCaused by:\n    NaN and "
              "+/-Infinity are not permitted in JSON\n");
  }
}

TEST(LocalCommands, HashIsOverTheCanonicalText) {
  const RunResult a = run_program({"hash"}, R"({"b":2,"a":1})");
  const RunResult b = run_program({"hash"}, "{ \"a\" : 1,\n\"b\" : 2.0 }\n");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, "sha256:" + openssl_sha256_hex(R"({"a":1,"b":2})") + "\n");
  EXPECT_EQ(b.out, a.out);
  for (const char* doc : {R"("text")", "12.50", "null", "[]"}) {
    const RunResult r = run_program({"hash"}, doc);
    EXPECT_EQ(r.status, 0) << doc;
    ASSERT_EQ(r.out.size(), 7u + 64u + 1u) << doc;
    EXPECT_TRUE(r.out.starts_with("sha256:"));
  }
  EXPECT_EQ(run_program({"hash"}, "12.50").out, "sha256:" + openssl_sha256_hex("12.5") + "\n");
}

TEST(LocalCommands, SchemaVersion) {
  struct Case {
    const char* doc;
    const char* out;
  };
  const Case cases[] = {
      {R"({"schema_version":"2.3.0"})", "2.3.0\n"},
      {R"({"schema_version":"a\"b\\c"})", "a\"b\\c\n"},
      {R"({"schema_version":"line\nbreak"})", "line\nbreak\n"},
      {R"({"schema_version":3})", "unknown\n"},
      {R"({"schema_version":null})", "unknown\n"},
      {R"({"version":"1"})", "unknown\n"},
      {R"(["schema_version"])", "unknown\n"},
      {R"("2.3.0")", "unknown\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_program({"schema-version"}, c.doc);
    EXPECT_EQ(r.status, 0) << c.doc;
    EXPECT_EQ(r.out, c.out) << c.doc;
  }
  EXPECT_EQ(run_program({"schema-version"}, "{").status, 1);
}

TEST(LocalCommands, RoadsNotBuiltYetFailClearly) {
  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  const Case cases[] = {
      {{"hash", "--artifact"}, "Error: hash --artifact is not available in this build yet\n"},
      {{"drift-baseline-canonicalize"}, "Error: drift-baseline-canonicalize is not available in this build yet\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = run_program(c.args, R"({"schema_version":"drift_baseline.v1"})");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
}  // namespace varnel::cli::testing
