#pragma once
// The rule set the program ships, for the projection tests and the tests of the shipped catalogs.

#include <gtest/gtest.h>

#include "verify/enforcement_projection.h"

namespace varnel::projection_test {

// A rule set that does not build fails the test.
inline const enforcement_projection::ConfigPathRuleSet& shipped_set() {
  auto set = enforcement_projection::ConfigPathRuleSet::shipped();
  if (!set) ADD_FAILURE() << set.error().message();
  return set->get();
}

}  // namespace varnel::projection_test
