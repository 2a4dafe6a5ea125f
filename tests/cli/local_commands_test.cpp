// canonicalize, hash, schema-version, drift-baseline-canonicalize and the road of this family that is not
// built yet.

#include <gtest/gtest.h>

#include "cli/openssl_reference.h"
#include "cli/run_program.h"
#include "platform/json/writer.h"

namespace varnel::cli::testing {
namespace {

// The text of a JSON string literal without its quotes.
std::string json_escaped(std::string_view text) {
  // The JSON writer does the escaping and adds a quote at each end, which are then cut off: a"b is
  // written as "a\"b" and returned as a\"b.
  std::string literal;
  json::append_quoted(literal, text);
  return literal.substr(1, literal.size() - 2);
}

TEST(LocalCommands, Canonicalize) {
  const RunResult r =
      run_program({"canonicalize"}, " {\"b\" : [1.50, 1e2, -0.0],\n \"a\":{\"z\":null,\"\\u00e9\":\"\\u20ac\"}} ");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "{\"a\":{\"z\":null,\"\xc3\xa9\":\"\xe2\x82\xac\"},\"b\":[1.5,100,0]}\n");
}

TEST(LocalCommands, NumberWithoutCanonicalFormFailsWithNothingOnStandardOutput) {
  // hash is included because it digests the canonical text, so a number without one must stop it
  // too, before any digest is printed. The cause repeats the message without its "serialization
  // error" prefix.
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
  // Member order, spacing and the spelling of 2 differ from the first document, yet both reduce to
  // {"a":1,"b":2} and so must share a digest.
  const RunResult b = run_program({"hash"}, "{ \"a\" : 1,\n\"b\" : 2.0 }\n");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.out, "sha256:" + openssl_sha256_hex(R"({"a":1,"b":2})") + "\n");
  EXPECT_EQ(b.out, a.out);
  for (const char* doc : {R"("text")", "12.50", "null", "[]"}) {
    const RunResult r = run_program({"hash"}, doc);
    EXPECT_EQ(r.status, 0) << doc;
    // The line is the prefix "sha256:" (7), 64 hex digits and a line feed, 72 bytes in all.
    ASSERT_EQ(r.out.size(), 7u + 64u + 1u) << doc;
    EXPECT_TRUE(r.out.starts_with("sha256:"));
  }
  // A top-level number is normalised before hashing as well: the digest is that of 12.5, not of
  // the four digits and point as typed.
  EXPECT_EQ(run_program({"hash"}, "12.50").out, "sha256:" + openssl_sha256_hex("12.5") + "\n");
}

// hash and canonicalize read their input as every JSON command does: the same errors, from a file too.
TEST(LocalCommands, HashAndCanonicalizeReadAsReadJsonDoes) {
  TempDir dir;
  const std::string file = dir.write("doc.json", "{\"b\":[1.50],\n\"a\":\"\\u00e9\"}\n");
  EXPECT_EQ(run_program({"canonicalize", file}).out, "{\"a\":\"\xC3\xA9\",\"b\":[1.5]}\n");
  EXPECT_EQ(run_program({"hash", file}).out, "sha256:" + openssl_sha256_hex("{\"a\":\"\xC3\xA9\",\"b\":[1.5]}") + "\n");
  for (const char* command : {"canonicalize", "hash"}) {
    const RunResult absent = run_program({command, dir.file("absent.json")});
    EXPECT_EQ(absent.status, 1);
    EXPECT_EQ(absent.err, "Error: reading " + dir.file("absent.json") +
                              "\n\nCaused by:\n    No such file or directory (os error 2)\n");
    const RunResult bad = run_program({command}, "{\"a\":1,\n\"a\" 2}");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "Error: parsing JSON\n\nCaused by:\n    expected `:` at line 2 column 5\n");
  }
}

TEST(LocalCommands, SchemaVersion) {
  struct Case {
    const char* doc;
    const char* out;
  };
  // A string value is printed with its escapes resolved, so a\"b\\c comes out as a"b\c and an
  // escaped line feed as a real one. A missing member, a value of another type or a document that
  // is no object all give "unknown" with status 0.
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
  // Input that does not parse is an error, unlike a document that merely lacks a version.
  EXPECT_EQ(run_program({"schema-version"}, "{").status, 1);
}

TEST(LocalCommands, DriftBaselineRoundTrip) {
  // The members are out of order at the top level and inside source and summary, and the numbers
  // are spelled loosely: 0.10, 1.0 and 2e1 must become 0.1, 1 and 20, while null and true stay in
  // place in the array.
  const std::string baseline =
      "{ \"source\": {\"sample_count\": 12, \"mode\": \"pinned\", \"produced_at\": \"2024-05-06\"},\n"
      "  \"summary\": {\"psi\": 0.10, \"bins\": [1.0, 2e1, null, true]},\n"
      "  \"schema_version\": \"drift_baseline.v1\", \"metric_id\": \"latency\", \"method\": \"psi\", "
      "\"catalog_version\": \"c1\" }\n";
  const std::string canonical =
      R"({"catalog_version":"c1","method":"psi","metric_id":"latency","schema_version":"drift_baseline.v1",)"
      R"("source":{"mode":"pinned","produced_at":"2024-05-06","sample_count":12},"summary":{"bins":[1,20,null,true],"psi":0.1}})";
  // The canonical text travels as a JSON string inside the result, so its quotes are escaped
  // there. The digest covers the unescaped text and, unlike the output of hash, has no "sha256:"
  // prefix.
  const std::string line =
      R"({"canonical_json":")" + json_escaped(canonical) + R"(","sha256":")" + openssl_sha256_hex(canonical) + "\"}\n";
  const RunResult r = run_program({"drift-baseline-canonicalize"}, baseline);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, line);

  // The printed text, given back from a file, prints the same line.
  TempDir dir;
  // Canonical text must be a fixed point: feeding it back may change neither the text nor the
  // digest.
  const RunResult again = run_program({"drift-baseline-canonicalize", dir.write("baseline.json", canonical)});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, line);
}

TEST(LocalCommands, InvalidDriftBaselineFailsWithNothingOnStandardOutput) {
  // A complete source object shared by the first two cases, so that the fault reported lies in the
  // version or in the summary.
  const std::string source = R"("source":{"mode":"pinned","sample_count":0,"produced_at":"t"})";
  struct Case {
    std::string doc;
    std::string err;
  };
  // The cases fail at different checks: a version string that is present but not the accepted one,
  // a number that only canonicalization rejects, and a required field that is absent. The 1e400
  // case shows that such a number passes the JSON reader and is caught later.
  const Case cases[] = {
      {R"({"schema_version":"drift_baseline.v2","metric_id":"m","method":"x","catalog_version":"c","summary":{},)" +
           source + "}",
       "Error: invalid drift baseline: baseline schema_version must be 'drift_baseline.v1', got "
       "\"drift_baseline.v2\"\n"},
      {R"({"schema_version":"drift_baseline.v1","metric_id":"m","method":"x","catalog_version":"c","summary":{"n":1e400},)" +
           source + "}",
       "Error: invalid drift baseline: baseline RFC 8785 canonicalization failed: canonicalization error: "
       "serialization error: NaN and +/-Infinity are not permitted in JSON\n"},
      {"{}",
       "Error: invalid drift baseline: drift_baseline.v1 schema validation failed: missing field `schema_version`\n"},
  };
  // The document itself labels a failing case, and the whole error text is compared, so any change
  // of wording breaks this test.
  for (const Case& c : cases) {
    const RunResult r = run_program({"drift-baseline-canonicalize"}, c.doc);
    EXPECT_EQ(r.status, 1) << c.doc;
    EXPECT_EQ(r.out, "") << c.doc;
    EXPECT_EQ(r.err, c.err) << c.doc;
  }
}

}  // namespace
}  // namespace varnel::cli::testing
