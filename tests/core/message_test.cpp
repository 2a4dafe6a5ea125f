/*
 * Checks that fill puts its arguments into {} holes from left to right.
 */
#include "core/message.h"

#include <gtest/gtest.h>

namespace varnel::message {
namespace {

TEST(Message, FillsHolesInOrderAndLeavesValuesAlone) {
  constexpr std::string_view kTwo = "anchor {} asserts role {}.";
  EXPECT_EQ(fill(kTwo, "k", "Witness"), "anchor k asserts role Witness.");
  // An inserted {} is not filled again, and an empty argument just removes its hole.
  EXPECT_EQ(fill(kTwo, "{}", ""), "anchor {} asserts role .");
  EXPECT_EQ(fill("{}{}", std::string("a"), std::string_view("b")), "ab");
  // Only an adjacent {} pair counts, so {x} and { } are passed over.
  EXPECT_EQ(holes("{} {x} { } {}}"), 2u);
}

}  // namespace
}  // namespace varnel::message
