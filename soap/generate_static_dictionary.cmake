# Turns the static dictionary list (lines "ID<TAB>string", even ids from 0 in order) into a C++
# fragment: one string literal per line, in id order, for static_dictionary.cc to include. The
# list is first checked against the SHA-256 and the entry count the caller expects.
#   cmake -DINPUT=<list.tsv> -DOUTPUT=<fragment.inc> -DEXPECTED_SHA256=<hex>
#         -DEXPECTED_ENTRIES=<count> -P generate_static_dictionary.cmake

file(SHA256 "${INPUT}" sha256)
if(NOT sha256 STREQUAL EXPECTED_SHA256)
  message(FATAL_ERROR "${INPUT} is not the published static dictionary: its SHA-256 is "
                      "${sha256}, expected ${EXPECTED_SHA256}")
endif()

file(STRINGS "${INPUT}" lines ENCODING UTF-8)
cmake_path(GET INPUT FILENAME list_name)
set(fragment "// Generated from ${list_name}; do not edit.\n")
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
math(EXPR entries "${expected} / 2")
if(NOT entries EQUAL EXPECTED_ENTRIES)
  message(FATAL_ERROR "${INPUT}: ${entries} strings where ${EXPECTED_ENTRIES} were expected")
endif()
file(WRITE "${OUTPUT}.tmp" "${fragment}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
