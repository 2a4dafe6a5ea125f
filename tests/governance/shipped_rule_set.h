#pragma once
// The rule set the program ships, for the projection tests and the tests of the shipped catalogs.

#include <cstdio>
#include <cstdlib>

#include "governance/enforcement_projection.h"

namespace varnel::projection_test {

// The shipped rule set. One that does not build ends the test program with its message: every test
// that asks for it would fail, and none can go on without it.
inline const enforcement_projection::ConfigPathRuleSet& shipped_set() {
  auto set = enforcement_projection::ConfigPathRuleSet::shipped();
  if (!set) {
    std::fprintf(stderr, "the shipped rule set does not build: %s\n", set.error().message().c_str());
    std::abort();
  }
  return set->get();
}

}  // namespace varnel::projection_test
