cmake_minimum_required(VERSION 3.25)
# Fails when a source file of one library includes a header of a library that it does not link, directly
# or through others, so that a header-only call upward (an inline function, a template) cannot slip past
# the link. The graph is the one the build declares (cmake/VarnelTargets.cmake writes it at configure
# time): each library's folder under src/, its links, and the generated headers it owns. A file belongs
# to the library of the deepest folder that holds it, a header likewise.
#   cmake -DSOURCE_ROOT=<the src/ folder> -DGRAPH=<build>/library_graph.cmake -P check_includes.cmake
#
# Every include is read, whatever its spelling: "..." or <...>, #include, #include_next or #import, the
# "#" spelt %:, any blanks or /* */ comments before and after the "#", a directive continued over lines
# with a backslash. A quoted name is looked up beside the including file first, as the compiler does. A
# directive whose header is not written out (a macro) fails: the check cannot tell where it points. The
# text is not preprocessed, so an include inside #if 0 or a block comment is held to the graph too.

include("${GRAPH}")

get_filename_component(root_name "${SOURCE_ROOT}" NAME)
set(source_extensions .h .hh .hpp .hxx .h++ .inc .inl .ipp .tpp .c .cc .cpp .cxx .c++ .cppm .ixx)

# Which library holds each folder, and which libraries each one reaches through its links.
set(ours "")  # first path components that name our headers
set(generated_folders "")
foreach(library IN LISTS VARNEL_LIBRARIES)
  set(owner_of_${VARNEL_${library}_FOLDER} ${library})
  string(REGEX REPLACE "/.*" "" first "${VARNEL_${library}_FOLDER}")
  list(APPEND ours ${first})
  foreach(header IN LISTS VARNEL_${library}_GENERATED)
    set(generated_${header} ${library})
    string(REGEX REPLACE "/.*" "" first "${header}")
    list(APPEND ours ${first})
    list(APPEND generated_folders ${first})
  endforeach()

  set(reach ${library})
  set(pending ${VARNEL_${library}_LINKS})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND pending ${VARNEL_${next}_LINKS})
    endif()
  endwhile()
  set(reach_${library} ${reach})
endforeach()

# Into `out`: the library of the deepest folder holding `path` (a path under src/), or nothing.
function(holder path out)
  get_filename_component(folder "${path}" DIRECTORY)
  while(NOT folder STREQUAL "")
    if(DEFINED owner_of_${folder})
      set(${out} ${owner_of_${folder}} PARENT_SCOPE)
      return()
    endif()
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# The text is matched as a CMake list, whose separators ";" and "[" "]" would split or join its items:
# they stand in as other bytes while it is matched.
string(ASCII 1 semicolon_stand_in)
string(ASCII 2 open_stand_in)
string(ASCII 3 close_stand_in)
string(ASCII 11 12 vertical_tab_form_feed)
set(blank "[ \t\r${vertical_tab_form_feed}]")
set(comment "/\\*([^*]|\\*+[^*/])*\\*+/")
set(gap "(${blank}|${comment})*")
set(opening "${gap}(#|%:)${gap}(include_next|include|import)")
# A directive is a line; the text's newlines are doubled so that each match can end at its own.
set(directive "\n${opening}([^A-Za-z0-9_\n][^\n]*)?\n")

set(faults "")
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${SOURCE_ROOT}" "${SOURCE_ROOT}/*")
list(SORT files)
foreach(file IN LISTS files)
  set(shown "${root_name}/${file}")
  get_filename_component(name "${file}" NAME)
  get_filename_component(extension "${file}" LAST_EXT)
  if(name STREQUAL "CMakeLists.txt")
    continue()
  endif()
  if(NOT extension IN_LIST source_extensions)
    string(APPEND faults "${shown}: a kind of file the check does not read (if it holds code, add its extension here)\n")
    continue()
  endif()
  holder("${file}" library)
  if(library STREQUAL "")
    string(APPEND faults "${shown}: in a folder that no library holds\n")
    continue()
  endif()
  get_filename_component(folder "${file}" DIRECTORY)

  file(READ "${SOURCE_ROOT}/${file}" text)
  string(REPLACE ";" "${semicolon_stand_in}" text "${text}")
  string(REPLACE "[" "${open_stand_in}" text "${text}")
  string(REPLACE "]" "${close_stand_in}" text "${text}")
  string(REGEX REPLACE "\\\\\r?\n" "" text "${text}")  # a line continued with a backslash
  string(REPLACE "\n" "\n\n" text "\n${text}\n")
  string(REGEX MATCHALL "${directive}" found "${text}")
  foreach(line IN LISTS found)
    string(STRIP "${line}" line)
    string(REPLACE "${semicolon_stand_in}" ";" line "${line}")
    string(REPLACE "${open_stand_in}" "[" line "${line}")
    string(REPLACE "${close_stand_in}" "]" line "${line}")
    string(REGEX REPLACE "^${opening}${gap}" "" operand "${line}")
    if(operand MATCHES "^\"([^\"]*)\"")
      set(header "${CMAKE_MATCH_1}")
      if(header MATCHES "^\\.\\.?/" OR EXISTS "${SOURCE_ROOT}/${folder}/${header}")
        set(header "${folder}/${header}")
      endif()
    elseif(operand MATCHES "^<([^>]*)>")
      set(header "${CMAKE_MATCH_1}")
    else()
      string(APPEND faults "${shown}: ${line} names no header the check can follow\n")
      continue()
    endif()
    cmake_path(SET header NORMALIZE "${header}")
    string(REGEX REPLACE "^/+" "" header "${header}")
    string(REGEX REPLACE "/.*" "" first "${header}")
    if(first STREQUAL "..")
      string(APPEND faults "${shown}: ${line} reaches out of ${root_name}/\n")
      continue()
    elseif(NOT first IN_LIST ours OR NOT header MATCHES "/")
      continue()  # a system or third-party header
    endif()
    if(DEFINED generated_${header})
      set(target ${generated_${header}})
    elseif(first IN_LIST generated_folders)
      string(APPEND faults "${shown}: ${line} names a generated header that no library declares\n")
      continue()
    else()
      holder("${header}" target)
      if(target STREQUAL "")
        string(APPEND faults "${shown}: ${line} names a header in a folder that no library holds\n")
        continue()
      endif()
    endif()
    if(NOT target IN_LIST reach_${library})
      string(APPEND faults "${shown}: ${line} reaches from ${library} to ${target}, which it does not link\n")
    endif()
  endforeach()
endforeach()
# One fault a line, unwrapped, then the failure.
if(faults)
  string(REGEX MATCHALL "\n" count "${faults}")
  list(LENGTH count count)
  message(NOTICE "${faults}")
  message(FATAL_ERROR "includes that point up or cannot be followed: ${count}")
endif()
