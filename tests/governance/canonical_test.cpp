// The canonicalisation entry of drift baselines: canonical JSON, its failure as the entry's own error.

#include "governance/canonical.h"

#include <gtest/gtest.h>

#include "platform/json/reader.h"

namespace varnel::canonical {
namespace {

TEST(Canonical, CanonicalJsonAndItsFailure) {
  auto value = json::parse(R"({"b":1,"a":[1.50,"x"],"B":null})");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*canonicalize(*value), R"({"B":null,"a":[1.5,"x"],"b":1})");

  auto overflow = json::parse(R"({"a":[1E400]})");
  ASSERT_TRUE(overflow.has_value());
  auto entry = canonicalize(*overflow);
  ASSERT_FALSE(entry.has_value());
  EXPECT_EQ(entry.error().to_string(),
            "canonicalization error: serialization error: NaN and +/-Infinity are not permitted in JSON");
  EXPECT_TRUE(entry.error().sources().empty());
}

}  // namespace
}  // namespace varnel::canonical
