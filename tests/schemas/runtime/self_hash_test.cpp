#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/crypto.h"
#include "schemas/json_literal.h"
#include "schemas/runtime/record.h"
#include "schemas/runtime/self_hash.h"

namespace varnel::schemas::test::self_hash {

struct Hashed {
  std::string schema;
  std::optional<std::string> example_sha256;
  std::optional<std::string> note;
  std::optional<std::string> extra;
  json::Value size;
  std::optional<json::Value> signature_set;

  VARNEL_RECORD(Hashed);
  static constexpr auto describe() {
    return record("Hashed", required<&Hashed::schema>("schema"),
                  required_nullable<&Hashed::example_sha256, codec::sha256_hex>("example_sha256"),
                  nullable<&Hashed::note>("note"), optional<&Hashed::extra>("extra"), required<&Hashed::size>("size"),
                  optional<&Hashed::signature_set>("signature_set"));
  }
};
VARNEL_RECORD_IMPL(Hashed)

namespace {

constexpr SelfHashConvention kConvention{"varnel.example.v1", "example_sha256", "signature_set"};

Hashed read(std::string_view json) {
  Read<Hashed> r = Hashed::read_from_value(J(json));
  EXPECT_TRUE(r) << json << ": " << r.error();
  return r ? *r : Hashed{};
}

std::string digest_of(const Hashed& h) {
  Written form = Hashed::to_value(h);
  return form ? compute_self_hash(*form, kConvention).value_or("<error>") : "<error>";
}

TEST(SelfHash, PreimageLeavesOutTheHashAndTheSignatureSet) {
  const Hashed h = read(R"({"schema":"s","example_sha256":null,"note":null,"size":3,"signature_set":{"a":1}})");
  Read<std::string> bytes = self_hash_canonical_bytes_of(h, kConvention);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "varnel.example.v1\n{\"note\":null,\"schema\":\"s\",\"size\":3}");
  EXPECT_EQ(digest_of(h), crypto::sha256_hex(*bytes));
  // The schema identifier is the convention's, whatever the record's `schema` says.
  EXPECT_EQ(text_of(self_hash_preimage_of(h, kConvention)), R"({"schema":"s","note":null,"size":3})");
}

TEST(SelfHash, VerifiesTheRecordAsWrittenBack) {
  Hashed h = read(R"({"schema":"s","example_sha256":null,"note":"n","size":1})");
  h.example_sha256 = digest_of(h);
  EXPECT_EQ(verify_self_hash_of(h, kConvention), true);

  Hashed changed = h;
  changed.example_sha256->back() = changed.example_sha256->back() == '0' ? '1' : '0';
  EXPECT_EQ(verify_self_hash_of(changed, kConvention), false);  // a mismatch is an answer, not an error

  // Member order and white space of the source never matter; the set and the hash itself do not count.
  const std::string stored = *h.example_sha256;
  const Hashed reordered = read(R"( { "size" : 1, "note" : "n", "signature_set" : [1, 2],
                                      "example_sha256" : ")" +
                                stored + R"(", "schema" : "s" } )");
  EXPECT_EQ(verify_self_hash_of(reordered, kConvention), true);

  // Any other member's text does.
  Hashed note_changed = reordered;
  note_changed.note = "m";
  EXPECT_EQ(verify_self_hash_of(note_changed, kConvention), false);

  // An optional member read as null or left out hashes the same; a nullable none is part of it as null.
  EXPECT_EQ(digest_of(read(R"({"schema":"s","example_sha256":null,"note":null,"size":1,"extra":null})")),
            digest_of(read(R"({"schema":"s","example_sha256":null,"note":null,"size":1})")));
  EXPECT_NE(digest_of(read(R"({"schema":"s","example_sha256":null,"note":null,"size":1,"extra":"e"})")),
            digest_of(read(R"({"schema":"s","example_sha256":null,"note":null,"size":1})")));
}

TEST(SelfHash, Failures) {
  const Hashed no_hash = read(R"({"schema":"s","example_sha256":null,"note":null,"size":1})");
  EXPECT_EQ(message_of(verify_self_hash_of(no_hash, kConvention)), "self-hash field missing");
  Hashed huge = no_hash;
  huge.example_sha256 = std::string(64, 'a');
  huge.size = J("1e400");
  EXPECT_EQ(message_of(verify_self_hash_of(huge, kConvention)),
            "serialization error: NaN and +/-Infinity are not permitted in JSON");
  // Nested paths are walked; a missing step removes nothing.
  const SelfHashConvention nested{"x", "a.b", "c.d.e"};
  EXPECT_EQ(json::write_compact(self_hash_preimage(J(R"({"a":{"b":1,"k":2},"c":3})"), nested)),
            R"({"a":{"k":2},"c":3})");
}

}  // namespace
}  // namespace varnel::schemas::test::self_hash
