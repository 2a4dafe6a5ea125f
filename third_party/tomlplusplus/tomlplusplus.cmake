# The TOML reader: toml++ 3.3.0's whole header tree, kept here with one file corrected (README.md beside
# this file says which and why), so that every Debian release builds the same reader whatever toml++ it
# packages, or none.
#
# varnel_toml_reader(<target>): <target> compiles the reader into itself, header-only, from this tree.
# The headers are system headers there, so our warning flags leave them as their authors wrote them.
# Include directories given here come before the compiler's own, so a packaged toml++ in /usr/include
# is never read instead; the code that includes the reader checks the corrected file's mark as well.
function(varnel_toml_reader target)
  target_include_directories(${target} SYSTEM PRIVATE "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/include")
  target_compile_definitions(${target} PRIVATE TOML_HEADER_ONLY=1)
endfunction()
