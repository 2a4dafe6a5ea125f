# Helpers shared by every target of the project.

# Our own code is held to -Wall -Wextra -Werror; third-party headers come in as system includes.
function(varnel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wpedantic -Wshadow -Wnon-virtual-dtor
                                           -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual
                                           -Wimplicit-fallthrough)
  # Whose sources varnel_quiet_gcc_string_false_positives (below) looks through.
  set_property(GLOBAL APPEND PROPERTY VARNEL_WARNED_TARGETS ${target})
  # Clang reports libstdc++ 12's own call of the deprecated std::get_temporary_buffer (inside every
  # std::stable_sort) against our code; g++ still reports any deprecated call we make ourselves.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wno-deprecated-declarations)
  endif()
endfunction()

# GCC's optimiser reports std::string copies inlined from libstdc++ (the memcpy of bits/char_traits.h
# under a string's move, insert or operator+) as overlapping or out of bounds: false positives of
# -Wrestrict, -Warray-bounds, -Wstringop-overflow and -Wstringop-overread (GCC bugs 105651, 105329,
# 106199), which would fail optimised builds of correct code. Which files they reach changes with the
# optimisation level, with what a unity batch puts beside a file and with the GCC release: these are the
# files GCC 12 reported in any optimised build (-O2, -O3, RelWithDebInfo's tests, batched or file by
# file), and help.cpp, which GCC 14 (Debian 13) reported in a batch. Each compiles with those four
# warnings off, on its own: a file with options of its own is never batched, so they cover nothing else.
# A new report names the file it reached through; that file belongs here.
set(VARNEL_GCC_STRING_FALSE_POSITIVES
    src/attestation/attestation_v3.cpp
    src/cli/commands_trust_manifest.cpp
    src/cli/help.cpp
    src/core/decimal_string.cpp
    src/governance/enforcement_projection.cpp
    src/schemas/runtime/field_check.cpp
    src/trust/trust_anchor_build.cpp
    tests/artifacts/policy_document_test.cpp
    tests/cli/config_seal_command_test.cpp
    tests/cli/inputs_test.cpp
    tests/cli/run_program.cpp
    tests/cli/verify_command_test.cpp
    tests/core/v1_test.cpp
    tests/schemas/attestation_v3/receipt_record_v3_test.cpp
    tests/schemas/parameters/shipped_control_catalog_test.cpp
    tests/schemas/runtime/field_check_test.cpp
    bench/documents.cpp
    bench/projection_bench.cpp)

# Run once the whole tree is configured, when every target has all its sources.
function(varnel_quiet_gcc_string_false_positives)
  foreach(file IN LISTS VARNEL_GCC_STRING_FALSE_POSITIVES)
    if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${file}")
      message(AUTHOR_WARNING "${file} is gone: take it off VARNEL_GCC_STRING_FALSE_POSITIVES")
    endif()
  endforeach()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  get_property(targets GLOBAL PROPERTY VARNEL_WARNED_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE relative)
      if(relative IN_LIST VARNEL_GCC_STRING_FALSE_POSITIVES)
        set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES
          COMPILE_OPTIONS "-Wno-restrict;-Wno-array-bounds;-Wno-stringop-overflow;-Wno-stringop-overread"
          SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER CALL varnel_quiet_gcc_string_false_positives)

# The code under test (the libraries, the program, the fuzz targets fuzz_replay runs) takes the checks the
# sanitizer build adds to it alone (VARNEL_CODE_UNDER_TEST_CHECKS, set in the top CMakeLists.txt).
function(varnel_checked_code target)
  target_compile_options(${target} PRIVATE ${VARNEL_CODE_UNDER_TEST_CHECKS})
endfunction()

# Headers most translation units of a target include, parsed once per target (see PCH below).
set(VARNEL_STD_PCH <algorithm> <array> <cstdint> <expected> <map> <optional> <string> <string_view> <utility>
                   <variant> <vector>)

# A static library made of every .cpp file under `dir` (recursively), with src/ as its include root.
# PCH: project headers (relative to src/) to precompile with the standard ones; PCH_FROM: a library
# whose precompiled header this one reuses (same flags), so it is compiled once.
function(varnel_library name dir)
  cmake_parse_arguments(ARG "" "PCH_FROM" "DEPENDS;EXCLUDE;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${excluded}")
  endforeach()
  if(NOT sources)  # a folder whose first source has not landed yet
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    varnel_library_folder(${name} ${dir})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  varnel_checked_code(${name})
  varnel_library_folder(${name} ${dir})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  varnel_warnings(${name})
  if(ARG_PCH)
    list(TRANSFORM ARG_PCH PREPEND "${PROJECT_SOURCE_DIR}/src/")
    target_precompile_headers(${name} PRIVATE ${VARNEL_STD_PCH} ${ARG_PCH})
  elseif(ARG_PCH_FROM)
    target_precompile_headers(${name} REUSE_FROM ${ARG_PCH_FROM})
  endif()
endfunction()

# A GoogleTest program made of every .cpp file under `dir` (recursively), registered with CTest.
# PCH: project headers (relative to src/) to precompile besides GoogleTest and the standard headers.
function(varnel_test name dir)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VARNEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VARNEL_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${dir}"
    VARNEL_VECTORS_DIR="${PROJECT_SOURCE_DIR}/tests/vectors")
  varnel_warnings(${name})
  # In an optimised build the code under test is the libraries', optimised as released; the tests'
  # own code needs no optimising, and -O1 on it cost a sixth more build time, -O2 twice as much.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O0>)
  list(TRANSFORM ARG_PCH PREPEND "${PROJECT_SOURCE_DIR}/src/")
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> ${VARNEL_STD_PCH}
                            "${PROJECT_SOURCE_DIR}/src/platform/json/value.h" ${ARG_PCH})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# varnel_library_folder(<library> <dir>): the headers and sources under <dir> (relative to the current
# source folder) belong to <library>, except those under a deeper library's folder. varnel_library
# declares its own; a library made otherwise that holds headers declares them with this.
function(varnel_library_folder library dir)
  get_filename_component(folder "${dir}" ABSOLUTE)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/src" "${folder}")
  set_target_properties(${library} PROPERTIES VARNEL_FOLDER "${folder}")
  set_property(GLOBAL APPEND PROPERTY VARNEL_LIBRARIES ${library})
endfunction()

# varnel_generated_headers(<library> <header> ...): headers the build writes under generated/, named as
# they are included (varnel/build_info.h), that belong to <library>. Only it and the libraries that link
# it may include them.
function(varnel_generated_headers library)
  set_property(TARGET ${library} APPEND PROPERTY VARNEL_GENERATED_HEADERS ${ARGN})
endfunction()

# The library graph as the build declares it, for the layering test (tests/layering): every library with
# a folder under src/ (varnel_library_folder), the libraries of ours it links directly and the generated
# headers it owns. Written once the whole tree is configured, when every link is known:
#   cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL varnel_write_library_graph)
set(VARNEL_LIBRARY_GRAPH "${PROJECT_BINARY_DIR}/library_graph.cmake")

# Into `out`: the libraries of ours that `target` links, looking through any other target on the way
# (an interface library that bundles several, an imported package).
function(varnel_linked_libraries target out)
  get_property(ours GLOBAL PROPERTY VARNEL_LIBRARIES)
  set(found "")
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${current} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      if(link IN_LIST seen OR NOT TARGET "${link}")
        continue()
      endif()
      list(APPEND seen ${link})
      if(link IN_LIST ours)
        list(APPEND found ${link})
      else()
        list(APPEND pending ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(varnel_write_library_graph)
  get_property(libraries GLOBAL PROPERTY VARNEL_LIBRARIES)
  string(CONCAT text "# The library graph the build declares, written by cmake/VarnelTargets.cmake; do not edit.\n"
                     "set(VARNEL_LIBRARIES ${libraries})\n")
  foreach(library IN LISTS libraries)
    get_target_property(folder ${library} VARNEL_FOLDER)
    varnel_linked_libraries(${library} links)
    get_target_property(generated ${library} VARNEL_GENERATED_HEADERS)
    if(NOT generated)
      set(generated "")
    endif()
    string(APPEND text "set(VARNEL_${library}_FOLDER ${folder})\n"
                       "set(VARNEL_${library}_LINKS ${links})\n"
                       "set(VARNEL_${library}_GENERATED ${generated})\n")
  endforeach()
  file(CONFIGURE OUTPUT "${VARNEL_LIBRARY_GRAPH}" CONTENT "${text}")
endfunction()
