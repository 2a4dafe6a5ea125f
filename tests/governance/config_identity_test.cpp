/*
 * Checks how a TOML configuration becomes a canonical JSON text with its digests, and how a file's
 * declared version is verified against that digest. Most tests are tables that run a document
 * through canonical_of or code_of, which fold success and failure into one string so that both can
 * be compared directly. The path they cover is UTF-8 check, TOML parse with its nesting and
 * character limits, conversion with the special members replaced or removed, then hashing. The
 * last two tests share the whitespace documents of the reference header, compare them with fixed
 * results and fuzz seeds, and then with a separate Python computation.
 */
#include "governance/config_identity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/crypto.h"
#include "governance/config_identity_reference.h"
#include "platform/json/reader.h"

namespace varnel::config_identity {
namespace {

using E = ConfigIdentityError;

// A failure becomes "error " and its code. That cannot be mistaken for a result, because the
// canonical text of a document is an object and starts with a brace.
std::string canonical_of(std::string_view toml) {
  auto id = canonical_config_identity(toml);
  return id ? id->canonical_json : "error " + std::string(error_name(id.error()));
}

// For tests where only the outcome matters; "ok" stands for any success, whatever the canonical
// text.
std::string code_of(std::string_view toml) {
  auto id = canonical_config_identity(toml);
  return id ? "ok" : std::string(error_name(id.error()));
}

// Binary mode keeps carriage returns, which the digests and the seed comparison depend on. A file
// that cannot be opened reads as empty, so a wrong path shows up as a mismatch in the caller.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each code belongs to one stage, and an earlier stage hides the later ones. Integers show the
// split: 9223372036854775808 is 2^63 and does not fit a signed 64-bit value, so parsing fails,
// while 9223372036854775807 parses and is refused only by the narrower range of the conversion.
TEST(ConfigIdentity, FailuresGiveTheirCode) {
  struct Case {
    std::string toml;
    const char* code;
  };
  // The integer range ends at 2^53 - 1 on both sides, so 9007199254740992, which is 2^53, is the
  // first value refused. In the last case z = nan stands first in the text, but y sorts before z,
  // so the time inside y is reported.
  const Case cases[] = {
      // UTF-8 is checked before anything else, even in text that would not parse either.
      {"a = \"\xff\"\n", "invalid_utf8"},
      {"a = [\xc3\x28", "invalid_utf8"},
      {"a = ", "toml_parse"},
      {"[a\nb = 1\n", "toml_parse"},
      {"a = 1\na = 2\n", "toml_parse"},
      {"[t]\nx = 1\n[t]\ny = 2\n", "toml_parse"},
      {"a = 9223372036854775808\n", "toml_parse"},
      {"a = 1979-05-27T07:32:00Z\n", "unsupported_datetime"},
      {"a = 1979-05-27T07:32:00\n", "unsupported_datetime"},
      {"a = 1979-05-27\n", "unsupported_datetime"},
      {"a = 07:32:00\n", "unsupported_datetime"},
      {"[[t]]\nwhen = 07:32:00\n", "unsupported_datetime"},
      {"a = 9007199254740992\n", "integer_out_of_range"},
      {"a = -9007199254740992\n", "integer_out_of_range"},
      {"a = [1, 9223372036854775807]\n", "integer_out_of_range"},
      {"a = inf\n", "non_finite_float"},
      {"a = -inf\n", "non_finite_float"},
      {"a = nan\n", "non_finite_float"},
      // The first failure in member-name order wins.
      {"a = 1979-05-27\nb = 9007199254740992\n", "unsupported_datetime"},
      {"b = 1979-05-27\na = 9007199254740992\n", "integer_out_of_range"},
      {"z = nan\n[y]\nw = 07:32:00\n", "unsupported_datetime"},
  };
  for (const Case& c : cases) EXPECT_EQ(code_of(c.toml), c.code) << c.toml;
}

// Two documents that mean the same must give the same text, whatever their spelling.
TEST(ConfigIdentity, CanonicalForms) {
  struct Case {
    std::string toml;
    const char* canonical;
  };
  // The placeholder is set only in a top-level table named lineage, and is added even if the table
  // has no config_version; a string, an array of tables or a nested lineage stays as it is.
  // Numbers lose their TOML type: 5 and 5.0 both give 5, and -0.0 gives 0. A quoted "a.b" remains
  // one name and is not split into a path.
  const Case cases[] = {
      {"", "{}"},
      {"\n# only a comment\n", "{}"},
      {"[lineage]\n", R"({"lineage":{"config_version":"sha256:pending"}})"},
      {"[lineage]\nconfig_version = 5\nparent = \"p\"\n",
       R"({"lineage":{"config_version":"sha256:pending","parent":"p"}})"},
      // The placeholder replaces a date-time before conversion could refuse it.
      {"[lineage]\nconfig_version = 1979-05-27\n", R"({"lineage":{"config_version":"sha256:pending"}})"},
      {"lineage = \"x\"\n", R"({"lineage":"x"})"},
      {"[[lineage]]\na = 1\n", R"({"lineage":[{"a":1}]})"},
      {"[a]\nlineage = {}\n", R"({"a":{"lineage":{}}})"},
      // generated_at goes at any depth, whatever it holds.
      {"generated_at = 1979-05-27T07:32:00Z\n[a]\ngenerated_at = 1\nb = 2\n[[c]]\ngenerated_at = 07:32:00\nd = 1\n",
       R"({"a":{"b":2},"c":[{"d":1}]})"},
      {"a = 9007199254740991\nb = -9007199254740991\n", R"({"a":9007199254740991,"b":-9007199254740991})"},
      {"a = 5\n", R"({"a":5})"},
      {"a = 5.0\n", R"({"a":5})"},
      {"a = 0.1\nb = 1e300\nc = -0.0\nd = 1.5e-7\n", R"({"a":0.1,"b":1e+300,"c":0,"d":1.5e-7})"},
      {"a = [true, \"x\", [], {}]\n", R"({"a":[true,"x",[],{}]})"},
      {"\"a.b\" = 1\n\"\" = 2\n", R"({"":2,"a.b":1})"},
      {"s = \"\\u00e9\\t\\\"\"\n", "{\"s\":\"\xc3\xa9\\t\\\"\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical_of(c.toml), c.canonical) << c.toml;
}

// A string named metrics_json may itself hold JSON, and a generated_at inside it would change the
// digest on each run. It is therefore removed there too, but the string is rewritten only if
// something was removed.
TEST(ConfigIdentity, EmbeddedMetrics) {
  struct Case {
    std::string toml;
    const char* canonical;
  };
  // In the rewritten case the members z, a, n come out as a, n, z, while 1.50 and 1E5 keep their
  // spelling. The character beyond U+FFFF turns into the pair d834 dd1e, and U+007F, being ASCII,
  // becomes a raw byte. The doubled backslashes come from the outer JSON, which escapes the
  // embedded text once more. The raw literal is interrupted because \x7f has no meaning inside it.
  const Case cases[] = {
      // Not JSON, or JSON without generated_at: kept exactly as written, spacing included.
      {"metrics_json = 'not json {'\n", R"({"metrics_json":"not json {"})"},
      {"metrics_json = '{ \"b\": 1,  \"a\": [1.50] }'\n", R"({"metrics_json":"{ \"b\": 1,  \"a\": [1.50] }"})"},
      // With generated_at at any depth: rewritten sorted, compact, ASCII only, numbers as written.
      {"[drift]\nmetrics_json = '{\"z\": 1.50, \"generated_at\": \"t\", \"a\": [{\"generated_at\": 1, \"k\": 1E5}], "
       "\"n\": \"\xc3\xa9\xf0\x9d\x84\x9e\\u007f\"}'\n",
       R"({"drift":{"metrics_json":"{\"a\":[{\"k\":1E5}],\"n\":\"\\u00e9\\ud834\\udd1e)"
       "\x7f"
       R"(\",\"z\":1.50}"}})"},
      {"metrics_json = '[{\"generated_at\": 0}]'\n", R"({"metrics_json":"[{}]"})"},
      // Only a member named metrics_json: array elements have no name.
      {"metrics_json = ['{\"generated_at\": 1}']\n", R"({"metrics_json":["{\"generated_at\": 1}"]})"},
      {"other = '{\"generated_at\": 1}'\n", R"({"other":"{\"generated_at\": 1}"})"},
      // No number check unless something was removed.
      {"metrics_json = '{\"a\": 1e999}'\n", R"({"metrics_json":"{\"a\": 1e999}"})"},
      {"metrics_json = '{\"generated_at\": 1, \"a\": 1e300, \"b\": 0.1000000000000000000001, \"c\": "
       "-9007199254740991}'\n",
       R"({"metrics_json":"{\"a\":1e300,\"b\":0.1000000000000000000001,\"c\":-9007199254740991}"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(canonical_of(c.toml), c.canonical) << c.toml;

  // Each document has a generated_at to remove, which switches the number check on. Integers
  // beyond 2^53 - 1 in size and numbers too large for a double share one code, so 1e999 is also
  // reported as integer_out_of_range.
  for (const char* number : {"9007199254740992", "-9007199254740992", "18446744073709551615",
                             "123456789012345678901234567890", "1e999", "-1e999"}) {
    EXPECT_EQ(code_of(std::string("metrics_json = '{\"generated_at\": 1, \"v\": ") + number + "}'\n"),
              "integer_out_of_range")
        << number;
  }
}

TEST(ConfigIdentity, PythonJsonStrings) {
  std::string out;
  write_python_json_string("q\"b\\ \b\f\n\r\t\x01\x1f ~\x7f\xc2\x80\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", out);
  EXPECT_EQ(out, "\"q\\\"b\\\\ \\b\\f\\n\\r\\t\\u0001\\u001f ~\x7f\\u0080\\uffff\\ud800\\udc00\\udbff\\udfff\"");
}

// Computing an identity accepts a file without a declared version; verifying one does not.
TEST(ConfigIdentity, DeclaredVersion) {
  auto absent = canonical_config_identity("[lineage]\nparent = \"p\"\n");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(absent->declared_config_version);
  EXPECT_EQ(verify_declared_config_identity("[lineage]\nparent = \"p\"\n").error(), E::MissingLineageConfigVersion);
  EXPECT_EQ(verify_declared_config_identity("").error(), E::MissingLineageConfigVersion);
  // A version that is not a string counts as missing, not as a mismatch.
  EXPECT_EQ(verify_declared_config_identity("[lineage]\nconfig_version = 7\n").error(), E::MissingLineageConfigVersion);

  // A file stamped with its own canonical digest verifies; the stamp changes the raw digest only.
  const std::string body = "[server]\nport = 8080\n\n[lineage]\nconfig_version = \"";
  // The value x is arbitrary. The canonical form puts the placeholder in its place, so the digest
  // computed here still holds once it is written into the file. body ends inside an open string,
  // which each use has to close.
  auto unstamped = canonical_config_identity(body + "x\"\n");
  ASSERT_TRUE(unstamped);
  EXPECT_EQ(unstamped->declared_config_version, "x");
  const std::string stamped = body + "sha256:" + unstamped->canonical_sha256 + "\"\n";
  auto verified = verify_declared_config_identity(stamped);
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->canonical_sha256, unstamped->canonical_sha256);
  EXPECT_EQ(verified->canonical_json, unstamped->canonical_json);
  EXPECT_NE(verified->raw_sha256, unstamped->raw_sha256);
  EXPECT_EQ(verified->raw_sha256, crypto::sha256_hex(stamped));
  EXPECT_EQ(verified->canonical_sha256, crypto::sha256_hex(verified->canonical_json));

  // The declared text must equal "sha256:" and the lowercase digest exactly. The three variants
  // change the case, drop the prefix and add a leading space.
  std::string upper = unstamped->canonical_sha256;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& declared :
       {"sha256:" + upper, unstamped->canonical_sha256, " sha256:" + unstamped->canonical_sha256}) {
    EXPECT_EQ(verify_declared_config_identity(body + declared + "\"\n").error(), E::ConfigHashMismatch) << declared;
  }
  // A conversion failure comes before the declared-version checks.
  EXPECT_EQ(verify_declared_config_identity(stamped + "bad = nan\n").error(), E::NonFiniteFloat);
}

// Walking 200,000 levels recursively could exhaust the stack, so such a document has to be refused
// for its depth. The same long key is tried as a plain key, a table header, a key in an inline
// table, and on a line after closed brackets and a quoted one.
TEST(ConfigIdentity, DeepNestingIsRefusedNotOverflowed) {
  std::string dotted;
  for (int i = 0; i < 200'000; ++i) dotted += i == 0 ? "a" : ".a";
  EXPECT_EQ(code_of(dotted + " = 1\n"), "toml_parse");
  EXPECT_EQ(code_of("[" + dotted + "]\n"), "toml_parse");
  EXPECT_EQ(code_of("x = {" + dotted + " = 1}\n"), "toml_parse");
  EXPECT_EQ(code_of("x = {}\ny = [{ a = {} }, [], '[']\n" + dotted + " = 1\n"), "toml_parse");

  // Up to the limit the document converts.
  std::string limit;
  // Builds a key of exactly kMaxTomlNesting parts. It still converts, and one more part is
  // refused, which fixes the limit as inclusive.
  for (std::size_t i = 0; i < kMaxTomlNesting; ++i) limit += i == 0 ? "a" : ".a";
  EXPECT_EQ(code_of(limit + " = 1\n"), "ok");
  EXPECT_EQ(code_of(limit + ".a = 1\n"), "toml_parse");
  // Dots inside strings, comments and numbers are not structure.
  std::string text(500'000, '.');
  // Half a million dots in each string and in the comment would be far over the limit if they were
  // counted as key separators.
  EXPECT_EQ(
      code_of("a = \"" + text + "\"\nb = '''" + text + "'''\n# " + text + "\nc = [" + std::string("1.5, ") + "2.5]\n"),
      "ok");
}

// TOML keeps bytes above 0x7F to strings and comments; anywhere else they are refused before the TOML
// reader sees them.
TEST(ConfigIdentity, NonAsciiOutsideStringsAndComments) {
  // Covers bare keys, table headers, inline tables, values, array elements and text after a value.
  // Only one byte-order mark is passed over, so the doubled one is refused. Its literal is split
  // because a hex escape takes every hex digit that follows: \xbf directly before "a" would be
  // read as \xbfa.
  for (const std::string toml :
       {"\xc3\xa9 = 1\n", "\xc2\xa1 = 1\n", "\xd2\x99 = 1\n", "a\xc3\xa9 = 1\n", "a = \xc3\xa9\n", "[\xc3\xa9]\n",
        "[[t]]\n\xc3\xa9 = 1\n", "a.\xc3\xa9 = 1\n", "a = { \xc3\xa9 = 1 }\n", "a = [1, \xc3\xa9]\n",
        "a = 1 \xc3\xa9\n", "a = \"x\" \xe2\x9c\x93\n", "a = '''x''' \xf0\x9d\x84\x9e = 1\n",
        "\xef\xbb\xbf\xef\xbb\xbf"
        "a = 1\n"}) {
    EXPECT_EQ(code_of(toml), "toml_parse") << toml;
  }
  // In strings of all four kinds, quoted keys and comments they are text, and a leading byte-order
  // mark is passed over.
  const std::pair<std::string, std::string> kept[] = {
      {"\"\xc3\xa9\" = 1 # \xc3\xbc\n", "{\"\xc3\xa9\":1}"},
      {"'\xc3\xa9' = '\xc3\xbc'\n", "{\"\xc3\xa9\":\"\xc3\xbc\"}"},
      {"a = \"\\\"\xc3\xa9\\\\\" # \"\xc3\xbc\n", "{\"a\":\"\\\"\xc3\xa9\\\\\"}"},
      {"a = \"\"\"\n\xc3\xa9\"\"\"\"\nb = '''\xc3\xbc\n'''''\n", "{\"a\":\"\xc3\xa9\\\"\",\"b\":\"\xc3\xbc\\n''\"}"},
      {"a = '''\xc3\xa9 \"\"\" \xc3\xbc'''\n", "{\"a\":\"\xc3\xa9 \\\"\\\"\\\" \xc3\xbc\"}"},
      {"# \xc3\xa9 \" '\na = 1\n[t] # \xc3\xbc '''\n\"k.\xc3\xa9\" = \"\xe2\x9c\x93\"\n",
       "{\"a\":1,\"t\":{\"k.\xc3\xa9\":\"\xe2\x9c\x93\"}}"},
      {"\xef\xbb\xbf"
       "a = 1\n",
       "{\"a\":1}"},
  };
  // The table aims at places where the end of a string is easy to misjudge. Escaped quotes and
  // backslashes stand before a closing quote; four quotes at the end of a multi-line string are
  // one of text and three that close, and five are two of text and three. Quotes inside a comment
  // open nothing.
  for (const auto& [toml, canonical] : kept) EXPECT_EQ(canonical_of(toml), canonical) << toml;
}

// A line-ending backslash drops spaces, tabs and line breaks only; every other character, whitespace to
// Unicode or not, stays, and one that is not whitespace to TOML right after the backslash is a bad escape.
TEST(ConfigIdentity, WhitespaceIsSpaceAndTabOnly) {
  // Keyed by document name, so the order of the shared list does not matter. In
  // backslash-ideographic-space everything from the backslash to the last tab and space goes, and
  // the text resumes at U+3000, which stays.
  const std::map<std::string, std::string> canonical = {
      {"backslash-cyrillic", "{\"s\":\"\xd0\x96x\"}"},
      {"minus-quote-ligature", "error toml_parse"},
      {"backslash-no-break-space", "{\"s\":\"\xc2\xa0x\"}"},
      {"backslash-em-quad", "{\"s\":\"\xe2\x80\x81x\"}"},
      {"backslash-ideographic-space", "{\"s\":\"a\xe3\x80\x80x\"}"},
      {"backslash-zero-width-no-break-space", "{\"s\":\"\xef\xbb\xbfx\"}"},
      {"backslash-letters",
       "{\"a\":\"\xc3\xa9"
       "a\",\"b\":\"\xce\xbb"
       "b\",\"c\":\"\xd2\x99"
       "c\",\"d\":\"\xe2\x80\xa8"
       "d\"}"},
      {"backslash-ligature", "{\"s\":\"\xef\xbb\xbb\"}"},
      {"escape-cyrillic", "error toml_parse"},
      {"escape-no-break-space", "error toml_parse"},
  };
  // Together with the lookup in the loop this ties the two lists to each other: a new document
  // needs an expected result here, and also a seed file with the same bytes, named with the prefix
  // "whitespace-".
  ASSERT_EQ(test::whitespace_documents().size(), canonical.size());
  for (const test::WhitespaceDocument& d : test::whitespace_documents()) {
    ASSERT_TRUE(canonical.contains(d.name)) << d.name;
    EXPECT_EQ(canonical_of(d.toml), canonical.at(d.name)) << d.name;
    // Each is a replayed fuzz seed too.
    EXPECT_EQ(read_file(VARNEL_SOURCE_DIR "/fuzz/corpus/config_identity/whitespace-" + std::string(d.name)), d.toml)
        << d.name;
  }
}

// Canonical identities against Python's tomllib and an independent implementation of the conversion
// rules, the RFC 8785 writer and SHA-256: a realistic configuration, and the documents on which TOML's
// whitespace rules decide.
TEST(ConfigIdentity, MatchesAnIndependentComputation) {
  const std::string fixture = read_file(VARNEL_TEST_DATA_DIR "/fixtures/varnel.toml");
  std::vector<std::string> documents = {fixture};
  // The results come back in the order of the documents and are paired by index, with the fixture
  // at 0.
  for (const test::WhitespaceDocument& d : test::whitespace_documents()) documents.push_back(d.toml);
  const test::ReferenceIdentities reference = test::reference_identities(documents);
  // Skips only if python3 or tomllib is missing. Any other failure of the script has to fail the
  // test, which the next check does.
  if (reference.unavailable) GTEST_SKIP() << "python3 with tomllib is not available: " << reference.failure;
  ASSERT_EQ(reference.failure, "");
  ASSERT_EQ(reference.results.size(), documents.size());

  for (std::size_t i = 0; i < documents.size(); ++i) {
    const json::Value& expected = reference.results[i];
    const std::string& document = documents[i];
    auto identity = canonical_config_identity(document);
    // The reference refuses some of these documents as well. Such a result is compared by code
    // alone, and the loop moves on before the other members are read.
    if (const json::Value* error = expected.find("error")) {
      EXPECT_EQ(code_of(document), error->as_string()) << document;
      continue;
    }
    // The message is evaluated only when the assertion fails, so error() is not called on a
    // success.
    ASSERT_TRUE(identity) << error_name(identity.error()) << " " << document;
    EXPECT_EQ(identity->canonical_json, expected.find("canonical_json")->as_string()) << document;
    EXPECT_EQ(identity->canonical_sha256, expected.find("canonical_sha256")->as_string()) << document;
    EXPECT_EQ(identity->raw_sha256, expected.find("raw_sha256")->as_string()) << document;
    // The reference has to give this member for each document it accepts, with null for no
    // declared version. The pointer is used without a check.
    const json::Value* declared = expected.find("declared_config_version");
    EXPECT_EQ(identity->declared_config_version,
              declared->is_null() ? std::nullopt : std::optional<std::string>(declared->as_string()))
        << document;
  }

  // The fixture exercises the special members.
  auto identity = canonical_config_identity(fixture);
  // These checks keep the comparison above meaningful: a fixture without a declared version would
  // no longer reach the placeholder rule.
  ASSERT_TRUE(identity);
  EXPECT_TRUE(identity->declared_config_version);
  EXPECT_NE(identity->canonical_json.find(R"("config_version":"sha256:pending")"), std::string::npos);
  EXPECT_EQ(identity->canonical_json.find("generated_at\":"), std::string::npos);
  EXPECT_NE(identity->canonical_json.find(R"(\\u00df)"), std::string::npos);
}

}  // namespace
}  // namespace varnel::config_identity
