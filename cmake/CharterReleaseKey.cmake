# The charter-release public key the program pins: the key of the release custodian, whose signature on
# a charter a box cannot forge. A release build sets it:
#   cmake -DVARNEL_CHARTER_RELEASE_PUBLIC_KEY_HEX=<64 hexadecimal digits> ...
# Left empty, the build makes a key pair of its own once per build folder (charter-release/ there): its
# public key is compiled in and its seed stays in the build folder for the tests, so no binary ever
# trusts a key whose seed has been published.
#
# Writes <build>/generated/varnel/charter_release_key.h (the key, for the program) and
# <build>/generated/varnel/charter_release_test_seed.h (the seed file's path, empty for a set key;
# for tests only).

set(VARNEL_CHARTER_RELEASE_PUBLIC_KEY_HEX "" CACHE STRING
    "Charter-release public key, 64 hexadecimal digits; empty: a key pair made for this build folder")

function(varnel_write_if_changed path content)
  if(EXISTS "${path}")
    file(READ "${path}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${path}" "${content}")
endfunction()

set(_charter_dir "${PROJECT_BINARY_DIR}/charter-release")
set(_charter_seed "${_charter_dir}/charter-release.seed")
set(_charter_pub "${_charter_dir}/charter-release.pub")

if(NOT VARNEL_CHARTER_RELEASE_PUBLIC_KEY_HEX STREQUAL "")
  set(_charter_key "${VARNEL_CHARTER_RELEASE_PUBLIC_KEY_HEX}")
  set(_charter_seed_path "")
  string(LENGTH "${_charter_key}" _charter_length)
  if(NOT _charter_key MATCHES "^[0-9a-fA-F]+$" OR NOT _charter_length EQUAL 64)
    message(WARNING "VARNEL_CHARTER_RELEASE_PUBLIC_KEY_HEX is not 64 hexadecimal digits: "
                    "--charter-release-anchor will refuse with charter_release_pubkey_malformed")
  endif()
else()
  if(NOT EXISTS "${_charter_seed}" OR NOT EXISTS "${_charter_pub}")
    file(REMOVE "${_charter_seed}" "${_charter_pub}")
    file(MAKE_DIRECTORY "${_charter_dir}")
    try_run(_keygen_run _keygen_compile
            SOURCES "${CMAKE_CURRENT_LIST_DIR}/charter_release_keygen.cpp"
            LINK_LIBRARIES OpenSSL::Crypto
            COMPILE_OUTPUT_VARIABLE _keygen_log
            RUN_OUTPUT_STDOUT_VARIABLE _keygen_out
            ARGS "${_charter_seed}")
    if(NOT _keygen_compile OR NOT _keygen_run EQUAL 0)
      message(FATAL_ERROR "could not make the build's charter-release key pair:\n${_keygen_log}")
    endif()
    string(STRIP "${_keygen_out}" _keygen_out)
    file(WRITE "${_charter_pub}" "${_keygen_out}\n")
    message(STATUS "Made this build folder's charter-release key pair (${_charter_dir})")
  endif()
  file(READ "${_charter_pub}" _charter_key)
  string(STRIP "${_charter_key}" _charter_key)
  set(_charter_seed_path "${_charter_seed}")
endif()

string(REPLACE "\\" "\\\\" _charter_literal "${_charter_key}")
string(REPLACE "\"" "\\\"" _charter_literal "${_charter_literal}")
varnel_write_if_changed("${PROJECT_BINARY_DIR}/generated/varnel/charter_release_key.h"
"#pragma once
// Written by cmake/CharterReleaseKey.cmake.
#include <string_view>
namespace varnel::build_settings {
// The pinned charter-release public key: 64 hexadecimal characters, decoded where it is used.
inline constexpr std::string_view kCharterReleasePublicKeyHex = \"${_charter_literal}\";
}  // namespace varnel::build_settings
")
varnel_write_if_changed("${PROJECT_BINARY_DIR}/generated/varnel/charter_release_test_seed.h"
"#pragma once
// Written by cmake/CharterReleaseKey.cmake, for tests only: the seed file of the key pair this build
// folder made for itself, or empty when the build was given the release key.
#define VARNEL_CHARTER_RELEASE_SEED_FILE \"${_charter_seed_path}\"
")
