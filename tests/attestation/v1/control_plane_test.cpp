/*
 * Checks control plane results all the way from JSON text to digest. Reading settles only shape
 * and types, by member name or by array position; validate then refuses a foreign version, blank
 * names and a malformed raw_score_hash; hashing writes canonical JSON from the values held in
 * memory. The hash form and the wire form differ in how they spell a float, so the number tests
 * compare the two texts side by side. The helpers with_row and read add the surrounding record and
 * flag text that fails to read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "attestation/v1/control_plane.h"
#include "core/crypto.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "test_support.h"

namespace varnel::v1 {
namespace {

using test_support::parse;

// For text that must read. A failure is recorded and an empty value returned, because a fatal
// assertion cannot be used in a function that returns a value.
ControlPlaneResultsV1 read(std::string_view text) {
  auto r = ControlPlaneResultsV1::read_from_value(parse(text));
  EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error());
  return r ? *r : ControlPlaneResultsV1{};
}

// Gives the text that hash_hex digests, so a failing test can show the text and not just two
// unequal digests.
std::string hash_text(const ControlPlaneResultsV1& c) { return *json::write_canonical(c.hash_value()); }
std::string wire_text(const ControlPlaneResultsV1& c) {
  return *json::write_canonical(*ControlPlaneResultsV1::to_value(c));
}

// The row is pasted between the brackets unchecked, so it may be an object, an array or several
// rows joined by commas.
std::string with_row(std::string_view row) {
  return R"({"schema_version":"cpr.v1","controls":[)" + std::string(row) + "]}";
}

TEST(ControlPlaneRead, ObjectAndArrayForms) {
  const ControlPlaneResultsV1 object = read(with_row(
      R"({"control_id":"c1","control_type":"t1","stage":"s1","status":"ok","score":0.5,
          "findings":[{"label":"pii","byte_start":3,"byte_end":9,"confidence":1}],
          "triggers_review":false,"review_threshold":null,"error":"e"})"));
  ASSERT_EQ(object.controls.size(), 1u);
  const ControlRowV1& row = object.controls[0];
  EXPECT_EQ(row.score, 0.5f);
  EXPECT_EQ(row.findings, (std::vector<ControlFindingV1>{{"pii", 3, 9, 1.0f}}));
  // triggers_review is optional, and an absent one would not equal false. The line therefore shows
  // that an explicit false is kept apart from nothing.
  EXPECT_EQ(row.triggers_review, false);
  EXPECT_FALSE(row.review_threshold.has_value());
  EXPECT_EQ(row.error, "e");

  // A row array may stop after the score; members are taken by position, also for findings.
  const ControlPlaneResultsV1 arrays =
      read(R"(["cpr.v1",[["c1","t1","s1","ok",0.5,[["pii",3,9,1]],false,null,null,"e"]]])");
  // The array row has ten elements: its two nulls hold the places of review_threshold and
  // review_priority so that "e" lands on error, and the eleventh, raw_score_hash, is left off.
  EXPECT_EQ(arrays, object);
  const ControlPlaneResultsV1 short_row = read(R"(["cpr.v1",[["c1","t1","s1","ok",0.5]]])");
  EXPECT_TRUE(short_row.controls[0].findings.empty());
  EXPECT_FALSE(short_row.controls[0].triggers_review || short_row.controls[0].raw_score_hash);
}

TEST(ControlPlaneRead, Refusals) {
  // The five required members without braces, so a case can append one member and close the object
  // itself.
  const std::string row = R"("control_id":"c1","control_type":"t1","stage":"s1","status":"ok","score":0.5)";
  struct Case {
    const char* name;
    std::string json;
    // Compared as a whole, since the reader's wording is part of what is pinned. An integer member
    // takes plain digits only: 5.0, 1e3 and -0 are refused although each equals a whole number,
    // and 18446744073709551616 is one past the 64-bit range. When a finding lacks two members, the
    // first in declaration order is named.
    const char* message;
  };
  // clang-format off
  const Case cases[] = {
      {"not a record", R"("cpr.v1")", "invalid type: string \"cpr.v1\", expected struct ControlPlaneResultsV1"},
      {"unknown member of the results", R"({"schema_version":"cpr.v1","controls":[],"x":1})",
       "unknown field `x`, expected `schema_version` or `controls`"},
      {"results missing controls", R"({"schema_version":"cpr.v1"})", "missing field `controls`"},
      {"results array short", R"(["cpr.v1"])", "invalid length 1, expected struct ControlPlaneResultsV1 with 2 elements"},
      {"results array long", R"(["cpr.v1",[],1])", "invalid length 3, expected fewer elements in array"},
      {"controls not a list", R"({"schema_version":"cpr.v1","controls":{}})", "invalid type: map, expected a sequence"},
      {"row with an extra member", with_row("{" + row + R"(,"note":"x"})"),
       "unknown field `note`, expected one of `control_id`, `control_type`, `stage`, `status`, `score`, `findings`, "
       "`triggers_review`, `review_threshold`, `review_priority`, `error`, `raw_score_hash`"},
      {"row array without score", with_row(R"(["c1","t1","s1","ok"])"),
       "invalid length 4, expected struct ControlRowV1 with 11 elements"},
      {"row array too long", with_row(R"(["c1","t1","s1","ok",1,[],null,null,null,null,null,null])"),
       "invalid length 12, expected fewer elements in array"},
      {"row missing score", with_row(R"({"control_id":"c1","control_type":"t1","stage":"s1","status":"ok"})"),
       "missing field `score`"},
      {"required string null", with_row(R"({"control_id":"c1","control_type":"t1","stage":"s1","status":null,"score":1})"),
       "invalid type: null, expected a string"},
      {"score as a string", with_row(R"({"control_id":"c1","control_type":"t1","stage":"s1","status":"ok","score":"1"})"),
       "invalid type: string \"1\", expected f32"},
      {"findings null", with_row("{" + row + R"(,"findings":null})"), "invalid type: null, expected a sequence"},
      {"triggers_review as a number", with_row("{" + row + R"(,"triggers_review":1})"),
       "invalid type: number, expected a boolean"},
      {"finding missing two members", with_row("{" + row + R"(,"findings":[{"label":"l","byte_start":1}]})"),
       "missing field `byte_end`"},
      {"finding array short", with_row("{" + row + R"(,"findings":[["l",1,2]]})"),
       "invalid length 3, expected struct ControlFindingV1 with 4 elements"},
      {"byte_start with a fraction", with_row("{" + row + R"(,"findings":[["l",5.0,6,1]]})"), "invalid number"},
      {"byte_start negative", with_row("{" + row + R"(,"findings":[["l",-1,6,1]]})"), "invalid number"},
      {"byte_start negative zero", with_row("{" + row + R"(,"findings":[["l",-0,6,1]]})"), "invalid number"},
      {"byte_start with an exponent", with_row("{" + row + R"(,"findings":[["l",1e3,6,1]]})"), "invalid number"},
      {"byte_end past 64 bits", with_row("{" + row + R"(,"findings":[["l",1,18446744073709551616,1]]})"),
       "invalid number"},
      {"byte_start as a string", with_row("{" + row + R"(,"findings":[["l","1",6,1]]})"),
       "invalid type: string \"1\", expected u64"},
  };
  // clang-format on
  for (const Case& c : cases) {
    auto r = ControlPlaneResultsV1::read_from_value(parse(c.json));
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error(), c.message) << c.name;
  }
}

// Rows are checked in turn, and within a row the members in order. A blank stage in the first row
// wins over an empty control_id in the second, though control_id is the earlier member. Blank
// means nothing but white space, which includes the no-break space U+00A0 but not the zero-width
// space U+200B.
TEST(ControlPlaneValidate, FirstFaultInOrder) {
  const std::string good = R"("control_id":"c1","control_type":"t1","stage":"s1","status":"ok","score":1)";
  const std::string hex64(64, 'a');
  struct Case {
    const char* name;
    std::string json;
    const char* message;  // "" for success
  };
  // clang-format off
  const Case cases[] = {
      {"no rows", R"({"schema_version":"cpr.v1","controls":[]})", ""},
      {"trailing space in the version", R"({"schema_version":"cpr.v1 ","controls":[]})",
       "unsupported control_plane_results schema_version"},
      {"version in capitals", R"({"schema_version":"CPR.V1","controls":[]})",
       "unsupported control_plane_results schema_version"},
      {"status of spaces", with_row(R"({"control_id":"c1","control_type":"t1","stage":"s1","status":"   ","score":1})"),
       "status must be non-empty"},
      {"status of a no-break space",
       with_row(R"({"control_id":"c1","control_type":"t1","stage":"s1","status":"\u00a0","score":1})"),
       "status must be non-empty"},
      {"status of a zero-width space",
       with_row(R"({"control_id":"c1","control_type":"t1","stage":"s1","status":"\u200b","score":1})"), ""},
      {"members in order", with_row(R"({"control_id":"c1","control_type":"\t","stage":"","status":"","score":1})"),
       "control_type must be non-empty"},
      {"first bad row decides",
       with_row(R"({"control_id":"c1","control_type":"t1","stage":" ","status":"ok","score":1},
                   {"control_id":"","control_type":"t1","stage":"s1","status":"ok","score":1})"),
       "stage must be non-empty"},
      {"raw_score_hash upper case", with_row("{" + good + R"(,"raw_score_hash":")" + std::string(64, 'A') + "\"}"),
       "raw_score_hash must be 64 lowercase hex characters"},
      {"raw_score_hash of 63", with_row("{" + good + R"(,"raw_score_hash":")" + std::string(63, 'a') + "\"}"),
       "raw_score_hash must be 64 lowercase hex characters"},
      {"raw_score_hash good", with_row("{" + good + R"(,"raw_score_hash":")" + hex64 + "\"}"), ""},
      {"raw_score_hash null", with_row("{" + good + R"(,"raw_score_hash":null})"), ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    // read has to succeed first: the faults listed here are ones the reader lets through, such as
    // a status of three spaces.
    auto ok = read(c.json).validate();
    EXPECT_EQ(ok ? std::string() : ok.error().message(), c.message) << c.name;
    if (!ok) {
      EXPECT_TRUE(ok.error().causes().empty());
    }
  }
}

TEST(ControlPlaneHash, HashFormWidensFloats) {
  const ControlPlaneResultsV1 empty = read(R"({"schema_version":"cpr.v1","controls":[]})");
  // Even without rows the controls member is written, and the names are sorted, so controls comes
  // before schema_version. The digest is plain SHA-256 over that text with no domain line in
  // front.
  EXPECT_EQ(*empty.hash_hex(), crypto::sha256_hex(R"({"controls":[],"schema_version":"cpr.v1"})"));

  const ControlPlaneResultsV1 one =
      read(with_row(R"({"control_id":"c1","control_type":"t1","stage":"s1","status":"ok","score":0.7})"));
  // 0.7 has no exact float. The nearest one, widened to double, prints as 0.699999988079071.
  // Optional members that are absent are left out, while an empty findings list is written.
  const std::string expected =
      R"({"controls":[{"control_id":"c1","control_type":"t1","findings":[],"score":0.699999988079071,"stage":"s1","status":"ok"}],"schema_version":"cpr.v1"})";
  EXPECT_EQ(hash_text(one), expected);
  EXPECT_EQ(*one.hash_hex(), crypto::sha256_hex(expected));
  // The digest of the text as written is another one: a producer must hash the widened float.
  EXPECT_NE(*one.hash_hex(),
            crypto::sha256_hex(*json::write_canonical(parse(with_row(
                R"({"control_id":"c1","control_type":"t1","stage":"s1","status":"ok","score":0.7,"findings":[]})")))));

  struct Case {
    const char* score;
    // Shortest decimal of the float after widening to double; the wire form below prints the
    // float's own shortest decimal. 0.25 is exact and agrees in both, 0.1 does not. 16777217 is
    // 2^24 + 1, which a float rounds to 2^24. 1e39 is beyond the float range and becomes null, and
    // 1e-50 underflows to 0.
    const char* hashed;
    const char* wired;
  };
  // clang-format off
  const Case numbers[] = {
      {"0.7", "0.699999988079071", "0.7"},
      {"0.1", "0.10000000149011612", "0.1"},
      {"0.25", "0.25", "0.25"},
      {"1", "1", "1"},
      {"0.123456789", "0.12345679104328156", "0.12345679"},
      {"1e39", "null", "null"},
      {"-1e39", "null", "null"},
      {"1e-50", "0", "0"},
      {"-0", "0", "0"},
      {"16777217", "16777216", "16777216"},
  };
  // clang-format on
  for (const Case& c : numbers) {
    const ControlPlaneResultsV1 r = read(with_row(
        std::string(R"({"control_id":"c","control_type":"t","stage":"s","status":"ok","score":)") + c.score + "}"));
    // The comma belongs to the search text: without it 0.1 would also match the start of
    // 0.10000000149011612. It is there because stage follows score in the sorted order.
    EXPECT_NE(hash_text(r).find(std::string("\"score\":") + c.hashed + ","), std::string::npos)
        << c.score << hash_text(r);
    EXPECT_NE(wire_text(r).find(std::string("\"score\":") + c.wired + ","), std::string::npos)
        << c.score << wire_text(r);
  }
  // Reading 1e39 does not fail. The value is held as infinity, and null appears only when it is
  // written.
  EXPECT_TRUE(std::isinf(read(with_row(R"(["c","t","s","ok",1e39])")).controls[0].score));
}

TEST(ControlPlaneHash, PresenceAndIntegers) {
  auto digest = [](std::string_view row) { return *read(with_row(row)).hash_hex(); };
  const std::string base = R"("control_id":"c","control_type":"t","stage":"s","status":"ok","score":1)";
  // Absent and empty findings, absent and null optionals, hash alike; false is written.
  EXPECT_EQ(digest("{" + base + "}"), digest("{" + base + R"(,"findings":[]})"));
  EXPECT_EQ(digest("{" + base + "}"), digest("{" + base + R"(,"triggers_review":null,"error":null})"));
  EXPECT_NE(digest("{" + base + "}"), digest("{" + base + R"(,"triggers_review":false})"));
  EXPECT_NE(hash_text(read(with_row("{" + base + R"(,"triggers_review":false})"))).find(R"("triggers_review":false)"),
            std::string::npos);
  EXPECT_EQ(hash_text(read(with_row("{" + base + "}"))).find("triggers_review"), std::string::npos);
  // Rows keep their order.
  const std::string a = "{" + base + "}";
  // Differs from the other row in control_id alone, so both lists below hold the same two rows and
  // only their order can change the digest.
  const std::string b = R"({"control_id":"d","control_type":"t","stage":"s","status":"ok","score":1})";
  EXPECT_NE(*read(with_row(a + "," + b)).hash_hex(), *read(with_row(b + "," + a)).hash_hex());

  // Integers become doubles in both forms: 2^53 + 1 reads exactly and is written as 2^53.
  const ControlPlaneResultsV1 big =
      read(with_row("{" + base + R"(,"findings":[["l",9007199254740993,18446744073709551615,0.5]]})"));
  // In memory the integer keeps all its digits; precision is lost on writing. Not every whole
  // number above 2^53 fits a double, so 9007199254740993 comes out ending in 992, and the largest
  // 64-bit value rounds up to 2^64, printed with the shortest digits as 18446744073709552000.
  EXPECT_EQ(big.controls[0].findings[0].byte_start, 9007199254740993u);
  for (const std::string& text : {hash_text(big), wire_text(big)}) {
    EXPECT_NE(text.find(R"("byte_start":9007199254740992)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("byte_end":18446744073709552000)"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace varnel::v1
