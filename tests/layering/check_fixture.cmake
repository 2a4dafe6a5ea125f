cmake_minimum_required(VERSION 3.25)
# Tests the include check itself: run on the fixture tree, which holds every way an include can reach up
# or escape the check beside includes that stay in bounds, it must fail and report exactly the faults in
# the fixture's expected.txt, one a line.
#   cmake -DGRAPH=<build>/library_graph.cmake -DFIXTURE=<tests/layering/fixture> -P check_fixture.cmake

execute_process(
  COMMAND "${CMAKE_COMMAND}" -DSOURCE_ROOT=${FIXTURE}/src -DGRAPH=${GRAPH} -P "${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake"
  RESULT_VARIABLE result ERROR_VARIABLE report OUTPUT_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "the include check passed the fixture tree:\n${report}")
endif()
# The faults come before CMake's own error message.
string(FIND "${report}" "CMake Error" end)
string(SUBSTRING "${report}" 0 ${end} faults)
string(STRIP "${faults}" faults)
file(READ "${FIXTURE}/expected.txt" expected)
string(STRIP "${expected}" expected)
if(NOT faults STREQUAL expected)
  message(FATAL_ERROR "the include check reported\n${faults}\n\ninstead of\n${expected}")
endif()
