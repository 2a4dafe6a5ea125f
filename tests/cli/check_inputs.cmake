cmake_minimum_required(VERSION 3.25)
# Fails when a source file of the command layer reads an input some other way than through cli/inputs.h,
# which opens every input of the program and makes it one of the run's files (cli/run_files.h), so that
# nothing is printed into it: the platform's readers, standard input, or a stream of its own.
#   cmake -DCLI_ROOT=<the src/cli folder> -P check_inputs.cmake

set(readers inputs.h inputs.cpp run_files.cpp)
set(forbidden open_for_reading read_to_end files::read_input STDIN_FILENO fopen ifstream fstream std::cin)

file(GLOB sources "${CLI_ROOT}/*.h" "${CLI_ROOT}/*.cpp")
if(NOT sources)
  message(FATAL_ERROR "no sources under ${CLI_ROOT}")
endif()
set(found "")
foreach(source IN LISTS sources)
  get_filename_component(name "${source}" NAME)
  if(name IN_LIST readers)
    continue()
  endif()
  file(READ "${source}" text)
  foreach(word IN LISTS forbidden)
    string(FIND "${text}" "${word}" at)
    if(NOT at EQUAL -1)
      list(APPEND found "${name}: ${word}")
    endif()
  endforeach()
endforeach()
if(found)
  list(JOIN found "\n  " lines)
  message(FATAL_ERROR "inputs read past cli/inputs.h:\n  ${lines}")
endif()
