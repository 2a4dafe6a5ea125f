# Writes the version (from the project() call, its one place) and the build's 40-character commit id
# into a header; rewritten only when it changes, so an
# unchanged commit does not rebuild anything. Run at every build by the varnel_commit_id target.
execute_process(COMMAND git rev-parse HEAD
                WORKING_DIRECTORY "${SOURCE_DIR}"
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0 OR NOT commit MATCHES "^[0-9a-f]+$")
  string(REPEAT "0" 40 commit)
endif()
set(content "#pragma once\n#define VARNEL_VERSION \"${VERSION}\"\n#define VARNEL_COMMIT_ID \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
