#pragma once
// Where tests read the project's own files: fixtures, examples.

#include <cstdlib>
#include <string>

namespace varnel::test_support {

// The source folder the build was configured from, unless VARNEL_TEST_SOURCE_DIR names a copy of it:
// the unprivileged pass of scripts/test reads one that another user can reach.
inline std::string source_dir() {
  const char* copy = std::getenv("VARNEL_TEST_SOURCE_DIR");
  return copy != nullptr ? copy : VARNEL_SOURCE_DIR;
}

}  // namespace varnel::test_support
