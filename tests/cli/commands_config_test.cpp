// config-identity and enforcement-projection as callers meet them: one JSON line on standard output,
// a refusal envelope with status 1 for every failure, nothing on standard error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_fixtures.h"
#include "cli/run_program.h"
#include "core/crypto.h"
#include "governance/config_identity_reference.h"
#include "platform/json/reader.h"

namespace varnel::cli::testing {
namespace {

constexpr std::string_view kWorkedExample =
    "[server]\nport = 8080\n\n[judge]\ndaily_cap_usd = 5\nenabled = true\n\n"
    "[controls.input.privacy_detector]\nenabled = true\nmode = \"x\"\n\n"
    "[[controls.input.term_rules.rules]]\nid = \"a\"\nnote = \"n\"\n\n"
    "[[controls.input.term_rules.rules]]\nnote = \"m\"\n\n"
    "[[controls.input.term_rules.rules]]\nid = \"b\"\nwords = [\"w1\", \"w2\"]\n";

std::string identity_refusal(std::string_view code) {
  return refusal(code, "runtime configuration identity check failed");
}

// The success object of a run, with the checks every success shares.
json::Value success(const RunResult& r) {
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.ends_with("\n"));
  auto v = json::parse(r.out);
  EXPECT_TRUE(v && v->is_object()) << r.out;
  return v ? std::move(*v) : json::Value::object();
}

std::string member(const json::Value& v, std::string_view name) {
  const json::Value* m = v.find(name);
  if (m == nullptr) return "<absent>";
  return m->is_string() ? m->as_string() : m->is_number() ? m->number_text() : m->is_null() ? "null" : "?";
}

TEST(ConfigIdentityCommand, PrintsDigestsAndDeclaredVersion) {
  TempDir dir;
  const std::string body = "[server]\nport = 8080\n";
  const std::string path = dir.write("varnel.toml", body);
  const RunResult r = run_program({"config-identity", path});
  const std::string canonical = R"({"server":{"port":8080}})";
  EXPECT_EQ(r.out, R"({"canonical_sha256":")" + crypto::sha256_hex(canonical) +
                       R"(","canonicalizer_version":"varnel.toml-jcs.v1","declared_config_version":null,"ok":true,)"
                       R"("raw_sha256":")" +
                       crypto::sha256_hex(body) + "\"}\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Standard input, absent or "-", reads the same.
  EXPECT_EQ(run_program({"config-identity"}, body).out, r.out);
  EXPECT_EQ(run_program({"config-identity", "-"}, body).out, r.out);

  // --verify needs the declared version; a file stamped with its own canonical digest passes.
  EXPECT_EQ(run_program({"config-identity", "--verify", path}).out, identity_refusal("missing_lineage_config_version"));
  const std::string unstamped = body + "[lineage]\nconfig_version = \"draft\"\n";
  const json::Value draft = success(run_program({"config-identity"}, unstamped));
  EXPECT_EQ(member(draft, "declared_config_version"), "draft");
  const std::string digest = member(draft, "canonical_sha256");
  const std::string stamped = body + "[lineage]\nconfig_version = \"sha256:" + digest + "\"\n";
  const json::Value verified = success(run_program({"config-identity", "--verify"}, stamped));
  EXPECT_EQ(member(verified, "canonical_sha256"), digest);
  EXPECT_EQ(member(verified, "declared_config_version"), "sha256:" + digest);
  EXPECT_NE(member(verified, "raw_sha256"), member(draft, "raw_sha256"));
  for (const std::string& declared : {digest, "SHA256:" + digest, "sha256:" + std::string(64, 'A')}) {
    const RunResult wrong =
        run_program({"config-identity", "--verify"}, body + "[lineage]\nconfig_version = \"" + declared + "\"\n");
    EXPECT_EQ(wrong.out, identity_refusal("config_hash_mismatch")) << declared;
    EXPECT_EQ(wrong.status, 1);
  }
}

TEST(ConfigIdentityCommand, BadInputIsRefusedInTheEnvelope) {
  TempDir dir;
  struct Case {
    std::string bytes;
    const char* code;
  };
  const Case cases[] = {
      {"a = \"\xc3\x28\"\n", "invalid_utf8"},
      {"[broken\n", "toml_parse"},
      {"a = 1\na = 2\n", "toml_parse"},
      {"when = 1979-05-27T07:32:00Z\n", "unsupported_datetime"},
      {"[t]\nday = 1979-05-27\n", "unsupported_datetime"},
      {"n = 9007199254740992\n", "integer_out_of_range"},
      {"metrics_json = '{\"generated_at\": 1, \"n\": 1e999}'\n", "integer_out_of_range"},
      {"x = inf\n", "non_finite_float"},
      {"x = nan\n", "non_finite_float"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"config-identity", "enforcement-projection"}) {
      const RunResult r = run_program({command, dir.write("bad.toml", c.bytes)});
      EXPECT_EQ(r.out, identity_refusal(c.code)) << command << " " << c.bytes;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "");
    }
  }
  for (const char* command : {"config-identity", "enforcement-projection"}) {
    for (const std::string& path : {dir.file("missing.toml"), dir.path().string()}) {
      const RunResult r = run_program({command, path});
      EXPECT_EQ(r.out, identity_refusal("config_unreadable")) << command << " " << path;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "");
    }
  }
}

// A line-ending backslash drops spaces, tabs and line breaks and nothing else: the command gives the
// identity the independent computation gives, and a U+3000 after the backslash is part of the file's
// identity.
TEST(ConfigIdentityCommand, LineEndingBackslashDropsOnlySpaceTabAndLineBreaks) {
  TempDir dir;
  const std::string head = "[tenants.acme]\ndisplay_name = \"\"\"Acme Klinik \\\n    ";
  const std::string tail =
      "S\xc3\xbc"
      "d\"\"\"\nregion = \"\"\"\\\r\n\xd0\x96ilina\"\"\"\n\n[lineage]\nconfig_version = \"draft\"\n";
  const std::vector<std::string> files = {head + tail, head + "\xe3\x80\x80" + tail};
  std::vector<json::Value> identities;
  for (std::size_t i = 0; i < files.size(); ++i) {
    identities.push_back(success(run_program({"config-identity", dir.write(std::to_string(i) + ".toml", files[i])})));
  }
  EXPECT_NE(member(identities[0], "canonical_sha256"), member(identities[1], "canonical_sha256"));
  EXPECT_NE(member(identities[0], "raw_sha256"), member(identities[1], "raw_sha256"));

  const auto reference = varnel::config_identity::test::reference_identities(files);
  if (reference.unavailable) GTEST_SKIP() << "python3 with tomllib is not available: " << reference.failure;
  ASSERT_EQ(reference.failure, "");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const json::Value& expected = reference.results[i];
    ASSERT_EQ(expected.find("error"), nullptr) << files[i];
    EXPECT_EQ(member(identities[i], "canonical_sha256"), member(expected, "canonical_sha256")) << files[i];
    EXPECT_EQ(member(identities[i], "raw_sha256"), member(expected, "raw_sha256")) << files[i];
    EXPECT_EQ(member(identities[i], "declared_config_version"), "draft");
  }
}

TEST(EnforcementProjectionCommand, DigestCountsAndProjection) {
  const std::string projection =
      R"({"controls":{"input":{"privacy_detector":{"enabled":true},"term_rules":{"rules":[{"id":"a"},)"
      R"({"id":"b","words":["w1","w2"]}]}}},"judge":{"enabled":true}})";
  // A declared version that does not match is never compared here.
  const std::string config = std::string(kWorkedExample) + "[lineage]\nconfig_version = \"sha256:wrong\"\n";
  const json::Value plain = success(run_program({"enforcement-projection"}, config));
  const json::Value shown = success(run_program({"enforcement-projection", "--show-projection"}, config));
  const json::Value identity = success(run_program({"config-identity"}, config));

  EXPECT_EQ(member(plain, "enforcement_config_hash"), crypto::sha256_hex(projection));
  EXPECT_EQ(member(plain, "declared_rule_count"), "75");
  EXPECT_EQ(member(plain, "enforcement_rule_count"), "73");
  EXPECT_EQ(member(plain, "canonicalizer_version"), "varnel.toml-jcs.v1");
  EXPECT_EQ(member(plain, "effective_config_hash"), member(identity, "canonical_sha256"));
  EXPECT_EQ(member(plain, "raw_config_hash"), member(identity, "raw_sha256"));
  EXPECT_EQ(member(plain, "projection"), "<absent>");
  EXPECT_EQ(member(shown, "projection"), projection);
  json::Value without = shown;
  without.erase("projection");
  EXPECT_EQ(without, plain);

  // The counts belong to the build, not to the file.
  const json::Value empty = success(run_program({"enforcement-projection"}, ""));
  EXPECT_EQ(member(empty, "enforcement_config_hash"), crypto::sha256_hex("{}"));
  EXPECT_EQ(member(empty, "declared_rule_count"), "75");
  EXPECT_EQ(member(empty, "enforcement_rule_count"), "73");
}

TEST(EnforcementProjectionCommand, ProjectionFailureIsRefused) {
  // A quoted key of many dots inside a governed container rebuilds deeper than a projection may be.
  std::string name = "s";
  for (int i = 0; i < 1500; ++i) name += ".s";
  const std::string config = "[drift.metrics]\n\"" + name + "\" = 1\n";
  EXPECT_EQ(success(run_program({"config-identity"}, config)).find("ok")->as_bool(), true);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"enforcement-projection"},
        std::vector<std::string>{"enforcement-projection", "--show-projection"}}) {
    const RunResult r = run_program(args, config);
    EXPECT_EQ(r.out, refusal("enforcement_projection_failed", "the enforcement projection could not be computed"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
  }
}

}  // namespace
}  // namespace varnel::cli::testing
