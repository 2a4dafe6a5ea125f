# Compiles files into the program: each file becomes a generated .cpp that defines
#   std::string_view <NAMESPACE>::<FUNCTION>()
# returning the file's bytes exactly. The file is re-embedded whenever it changes.
#
# Included, this file defines varnel_embed_file(); run with `cmake -P`, it writes one generated source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" content HEX)
  string(LENGTH "${content}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
  # Sixteen bytes a line keeps the generated file readable in a diff.
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 sixteen)
  string(REGEX REPLACE "(${sixteen})" "\\1\n    " bytes "${bytes}")
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${INPUT}; do not edit.\n"
    "#include <cstddef>\n#include <string_view>\n\n"
    "namespace ${NAMESPACE} {\n\n"
    "namespace {\nalignas(16) constexpr unsigned char kBytes[${size} + 1] = {\n    ${bytes}0x00};\n}  // namespace\n\n"
    "std::string_view ${FUNCTION}() {\n"
    "  return {reinterpret_cast<const char*>(kBytes), std::size_t{${size}}};\n"
    "}\n\n"
    "}  // namespace ${NAMESPACE}\n")
  file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${OUTPUT}.tmp")
  return()
endif()

set(VARNEL_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# varnel_embed_file(<target> FILE <path> NAMESPACE <ns> FUNCTION <name>)
# Adds the generated source of <path> to <target>.
function(varnel_embed_file target)
  cmake_parse_arguments(ARG "" "FILE;NAMESPACE;FUNCTION" "" ${ARGN})
  get_filename_component(input "${ARG_FILE}" ABSOLUTE)
  set(output "${PROJECT_BINARY_DIR}/generated/embedded/${ARG_FUNCTION}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAMESPACE=${ARG_NAMESPACE}
            -DFUNCTION=${ARG_FUNCTION} -P "${VARNEL_EMBED_SCRIPT}"
    DEPENDS "${input}" "${VARNEL_EMBED_SCRIPT}"
    COMMENT "Embedding ${ARG_FILE}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  # Every embedded file names its bytes alike; each stays a translation unit of its own.
  set_source_files_properties("${output}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
