# Compiles misspelt_checks.cxx with -DCASE=<CASE> (syntax only) and expects the compiler to refuse it
# for naming an undeclared member; CASE 0 is the control, which must compile.
execute_process(
  COMMAND ${CXX} -std=c++23 -fsyntax-only -I${SOURCE_DIR}/src -DCASE=${CASE} ${SOURCE_DIR}/tests/schemas/runtime/compile_fail/misspelt_checks.cxx
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(CASE EQUAL 0)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the control case does not compile:\n${err}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "case ${CASE} compiled, but its check names an undeclared member")
elseif(NOT err MATCHES "check_names_a_member_the_record_does_not_declare")
  message(FATAL_ERROR "case ${CASE} failed for another reason:\n${err}")
endif()
