# Turns the static dictionary list (lines "ID<TAB>string", even ids from 0 in order) into a C++
# fragment: one string literal per line, in id order, for static_dictionary.cc to include.
#   cmake -DINPUT=<list.tsv> -DOUTPUT=<fragment.inc> -P generate_static_dictionary.cmake

file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(fragment "// Generated from ${INPUT}; do not edit.\n")
set(expected 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([0-9]+)\t([^\t]*)$")
    message(FATAL_ERROR "${INPUT}: malformed line: ${line}")
  endif()
  if(NOT CMAKE_MATCH_1 EQUAL expected)
    message(FATAL_ERROR "${INPUT}: id ${CMAKE_MATCH_1} where ${expected} was expected")
  endif()
  string(APPEND fragment "R\"dictionary(${CMAKE_MATCH_2})dictionary\",\n")
  math(EXPR expected "${expected} + 2")
endforeach()
if(expected EQUAL 0)
  message(FATAL_ERROR "${INPUT}: no strings")
endif()
file(WRITE "${OUTPUT}.tmp" "${fragment}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
