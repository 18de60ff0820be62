# Compile time of the host trees. Measured on a clean build (.ninja_log): the test
# programs parse GoogleTest and the same standard headers in every file, and each
# command file of isr pulls CLI11 and nlohmann-json, whose inline code and static
# validators cost seconds per file at any optimisation level.
# - The tests share one precompiled header, built once per tree (isr_test_support's);
#   it starts with the IA-32 guard, which every test thus still sees first.
# - The tools share one too (isr_flash_image's): nlohmann-json and the standard headers
#   most of their files include, about half of each file's time.
# - Each test program and tool library is compiled in unity batches of 16 files (isr in
#   two of 7): GoogleTest's, the fixtures' and nlohmann-json's templates are instantiated
#   once per batch, not per file. Names in anonymous namespaces must differ between the
#   files of one folder.
option(ISR_PRECOMPILED_HEADERS "Precompiled headers for the tests and tools" ON)

set(ISR_TEST_PCH_HEADERS
    ${CMAKE_SOURCE_DIR}/tests/support/ia32_host.h
    <gtest/gtest.h> <algorithm> <array> <cstdint> <cstdio> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <optional> <string> <vector>)
set(ISR_TOOL_PCH_HEADERS
    <nlohmann/json.hpp> <algorithm> <array> <cstdint> <cstdio> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <optional> <sstream> <string> <vector>)

# The tests' own files at -O0: harness code, compiled in half the time of -O1; the module,
# Foundation, machine model and tools they call keep the plain tree's -O2 (the long polls
# run there). The sanitizer tree builds everything at -O0.
set(ISR_TEST_OPTIMISATION -O0)

# The test support library: the IA-32 guard first in every file of every test program
# that links it (in the precompiled header, or as a forced include without one).
function(isr_test_guard target)
  target_compile_options(${target} PRIVATE ${ISR_TEST_OPTIMISATION})
  if(ISR_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE ${ISR_TEST_PCH_HEADERS})
  else()
    target_compile_options(${target} PUBLIC -include ${CMAKE_SOURCE_DIR}/tests/support/ia32_host.h)
  endif()
endfunction()

# A test program or replay: the support library's precompiled header, not one of its own.
function(isr_test_program target)
  isr_unity_batches(${target} 16)
  target_compile_options(${target} PRIVATE ${ISR_TEST_OPTIMISATION})
  if(ISR_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM isr_test_support)
  endif()
endfunction()

# Sources of TARGET compiled BATCH files to a unity file.
function(isr_unity_batches target batch)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
endfunction()

# A tool library or program: the tools' precompiled header, made once with the first of
# them that tools/ creates (isr_flash_image). FEEDBACK marks a reader of outside input
# that the fuzz harnesses aim at: in the sanitizer tree it carries their coverage
# feedback, which its precompiled header must share (made with isr_image_tools).
function(isr_tool_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "FEEDBACK" "" "")
  if(NOT target STREQUAL isr)
    isr_unity_batches(${target} 16)
  endif()
  set(owner isr_flash_image)
  if(arg_FEEDBACK AND ISR_SANITIZE)
    target_compile_options(${target} PRIVATE ${ISR_FUZZ_FEEDBACK})
    set(owner isr_image_tools)
  endif()
  if(NOT ISR_PRECOMPILED_HEADERS)
    return()
  endif()
  if(target STREQUAL owner)
    target_precompile_headers(${target} PRIVATE ${ISR_TOOL_PCH_HEADERS})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
