// Map members: a JSON object held in byte order of its names, each value read by the element codec.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/json/writer.h"
#include "schemas/json_literal.h"
#include "schemas/runtime/map_codec.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas::test::maps {

struct Labels {
  MapOf<std::string> labels;  // texts only
  std::optional<JsonMap> extra;

  VARNEL_RECORD(Labels);
  static constexpr auto describe() {
    return record("Labels", required<&Labels::labels, codec::map<codec::sha256_hex>>("labels"),
                  optional<&Labels::extra, codec::map<>>("extra"));
  }
};
VARNEL_RECORD_IMPL(Labels)

namespace {

const std::string kHex(64, 'a');

TEST(MapCodec, ReadsEachValueAndWritesInByteOrder) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"labels":{}})", "<ok>"},
      {R"({"labels":{"b":")" + kHex + R"(","a":")" + kHex + R"("}})", "<ok>"},
      {R"({"labels":{"a":"AA"}})", R"(value "AA" is not a 64-char lowercase-hex SHA-256 digest)"},
      {R"({"labels":{"a":1}})", "invalid type: number, expected a string"},
      {R"({"labels":[]})", "invalid type: sequence, expected a map"},
      {R"({"labels":null})", "invalid type: null, expected a map"},
      {R"({"labels":{},"extra":null})", "<ok>"},
      {R"({"labels":{},"extra":"x"})", "invalid type: string \"x\", expected a map"},
  };
  for (const auto& [json, expected] : cases) EXPECT_EQ(message_of(Labels::read_from_value(J(json))), expected) << json;

  // Byte order, not UTF-16 order: U+FF5E sorts after U+1F600 in UTF-16 code units but before it in bytes.
  auto r =
      Labels::read_from_value(J(R"({"labels":{},"extra":{"\ud83d\ude00":1,"\uff5e":2,"b":[2.50],"B":{"y":1,"x":2}}})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(text_of(Labels::to_value(*r)), R"({"labels":{},"extra":{"B":{"y":1,"x":2},"b":[2.50],"～":2,"😀":1}})");
  EXPECT_EQ(json::write_compact(to_object(*r->extra)), R"({"B":{"y":1,"x":2},"b":[2.50],"～":2,"😀":1})");

  // A name given twice (a value built in memory) keeps its last value.
  json::Object twice;
  twice.push_back({"a", json::Value::integer(1)});
  twice.push_back({"a", json::Value::integer(2)});
  auto read = codec::map<>::read<JsonMap>(json::Value::object(twice), Source::Direct);
  ASSERT_TRUE(read);
  EXPECT_EQ(json::write_compact(to_object(*read)), R"({"a":2})");
}

}  // namespace
}  // namespace varnel::schemas::test::maps
