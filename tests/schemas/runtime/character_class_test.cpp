/*
 * Checks which texts each named character class admits, using a table of passing and failing
 * samples per class. Every sample goes through the same lookup by class name, so a new class needs
 * only a new row. Two further tests cover names that are not classes and the helper that takes a
 * prefix as an argument.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemas/runtime/character_class.h"

namespace varnel::schemas {
namespace {

struct ClassCase {
  std::string class_name;
  std::vector<std::string> pass;
  std::vector<std::string> fail;
};

// Many failing samples differ from a passing one in a single respect, so a failure points at one
// rule. For git_commit_sha, lengths 40 and 64 pass, while 41 characters, an uppercase letter and a
// "g" fail. For request_signal_header, 64 characters after the prefix pass and 65 fail.
TEST(CharacterClasses, EachGrammar) {
  const std::string hex40(40, 'a');
  const std::string hex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  const std::string prefix = "x-varnel-signal-";
  const ClassCase cases[] = {
      {"identifier", {"a", "A-1.b:c_d"}, {"1a", "_a", "a b", "a/b", "caf\xc3\xa9", ""}},
      {"reference", {"1abc", "ref@v1/x+y", "a-b.c:d_e"}, {"-a", "a b", ""}},
      {"version", {"1", "1.0.0-rc.1+build_5"}, {"v1", "1:0", ""}},
      {"config_path", {"a.b[0]_c"}, {"[a", "a/b", "1a"}},
      {"config_revision_id", {"cr_x", "cr_1.2:3-4_5"}, {"cr_", "CR_x", "x_cr_y", "cr_a b", "cr"}},
      {"activation_id", {"act_1"}, {"act_"}},
      {"activation_operation_id", {"aop_1"}, {"act_1"}},
      {"charter_interpretation_id", {"ci_1"}, {"ci_"}},
      {"charter_draft_id", {"draft_1"}, {"draft_", "Draft_1"}},
      {"git_commit_sha", {hex40, hex64}, {hex40 + "a", "A" + hex40.substr(1), hex40.substr(1) + "g"}},
      {"hmac_sha256_commitment",
       {"hmac-sha256:" + hex64},
       {"hmac-sha256:" + hex64.substr(1), "HMAC-SHA256:" + hex64, "hmac-sha256:" + hex64.substr(1) + "A",
        "hmac-sha256:" + hex64 + "0"}},
      {"archive_relative_path",
       {"a/b", "a.b/c-d_e", "a/b.txt", "dir/.hidden"},
       {"", "/a", "a//b", "a/./b", "a/..", "a/", "a b/c", "a/\xc3\xa9"}},
      {"request_signal_header",
       {prefix + "a", prefix + "a" + std::string(63, '1'), prefix + "abc-9"},
       {prefix, prefix + "a" + std::string(64, 'b'), prefix + "Abc", prefix + "1bc", "X-varnel-signal-a"}},
  };
  for (const ClassCase& c : cases) {
    for (const std::string& text : c.pass)
      EXPECT_TRUE(lorim_character_class(c.class_name, text)) << c.class_name << ": " << text;
    for (const std::string& text : c.fail)
      EXPECT_FALSE(lorim_character_class(c.class_name, text)) << c.class_name << ": " << text;
  }
}

// Class names are case-sensitive: "Identifier" is unknown although "identifier" exists. Each of
// these texts is admitted by some real class, so the refusal comes from the name alone.
TEST(CharacterClasses, UnknownClassAdmitsNothing) {
  for (const char* text : {"a", "1", "cr_x", "a/b"}) {
    EXPECT_FALSE(lorim_character_class("Identifier", text));
    EXPECT_FALSE(lorim_character_class("", text));
  }
}

// The prefix must match and something must follow it. The rest is judged as well: "p-x/y" fails on
// its slash.
TEST(CharacterClasses, PrefixedIdentifier) {
  EXPECT_TRUE(lorim_prefixed_identifier("p-x", "p-"));
  EXPECT_FALSE(lorim_prefixed_identifier("p-", "p-"));
  EXPECT_FALSE(lorim_prefixed_identifier("p-x/y", "p-"));
  EXPECT_FALSE(lorim_prefixed_identifier("q-x", "p-"));
}

}  // namespace
}  // namespace varnel::schemas
