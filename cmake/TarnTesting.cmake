# Helpers for tests, fuzz targets and benchmarks.
#
#   tarn_add_test(NAME SOURCES a_test.cc ... LIBS lib ... [RESOURCE_LOCK name])
#     One GoogleTest executable; each TEST becomes a CTest case, labelled NAME (ctest -L NAME
#     runs one executable's cases). Cases that hold the same RESOURCE_LOCK never run at the same
#     time (the WCF peer's runtime is fragile under load).
#   tarn_add_fuzzer(NAME SOURCES f.cc ... LIBS lib ...)
#     One libFuzzer target, built into <build>/fuzz/ and by the target tarn_fuzzers.
#   tarn_add_benchmark(NAME SOURCES b.cc ... LIBS lib ...)
#     One Google Benchmark executable, built into <build>/bench/.

if(TARN_TESTS)
  enable_testing()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(TARN_FUZZERS)
  add_custom_target(tarn_fuzzers)
endif()
if(TARN_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

function(tarn_add_test name)
  if(NOT TARN_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  set(properties TIMEOUT 300 LABELS ${name})
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

function(tarn_add_fuzzer name)
  if(NOT TARN_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(tarn_fuzzers ${name})
endfunction()

function(tarn_add_benchmark name)
  if(NOT TARN_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
