# Host workbench: module, Foundation, machine model, tools and tests, all IA-32. The
# sanitizer tree (ISR_SANITIZE) also builds the libFuzzer harnesses (tests/fuzz).
include(cmake/module_sources.cmake)
include(cmake/compile_time.cmake)

# Position-dependent code: IA-32 PIE pays a thunk per function, which long polls feel.
set(ISR_HOST_FLAGS -Wall -Wextra -Werror -g -fno-pie)
add_link_options(-no-pie)
if(ISR_SANITIZE)
  # Line tables are what a sanitizer report needs (file and line of each frame, through
  # llvm-symbolizer); the full debug information is the plain tree's.
  list(APPEND ISR_HOST_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all
       -fno-omit-frame-pointer -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()
add_compile_options(${ISR_HOST_FLAGS})
# Coverage feedback of the libFuzzer harnesses (tests/fuzz), in the sanitizer tree, for
# the code they aim at: the module, the Foundation and the tools' readers of outside
# input (isr_tool_program FEEDBACK). The suites link the same libraries: without
# libFuzzer the runtime's empty hooks take the counters.
set(ISR_FUZZ_FEEDBACK -fsanitize=fuzzer-no-link)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

# A static library of the given sources; an interface library while a folder has none.
function(isr_library name)
  if(ARGN)
    add_library(${name} STATIC ${ARGN})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${CMAKE_SOURCE_DIR})
  set(${name}_SCOPE ${scope} PARENT_SCOPE)
endfunction()

# The module, one library per folder (cmake/layers.cmake), on the host backend of the
# hardware door; isr_module is all of it for the workbench and the tools, which see the
# source tree from its root.
include(cmake/layers.cmake)
# make coverage: the module's folders compiled for gcov at -O0, so that lines and
# branches are those of the source; everything else as the host build has it.
option(ISR_COVERAGE "Compile the module's folders for gcov (make coverage)" OFF)
if(ISR_COVERAGE)
  foreach(library IN LISTS ISR_MODULE_LIBRARIES)
    target_compile_options(${library} PRIVATE --coverage -Og)
    target_link_options(${library} INTERFACE --coverage)
  endforeach()
endif()
add_library(isr_platform STATIC ${CMAKE_SOURCE_DIR}/platform/host/host_io.cpp)
isr_layer_include_root(platform platform_root)
target_include_directories(isr_platform PRIVATE ${platform_root})
add_library(isr_module INTERFACE)
target_include_directories(isr_module INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(isr_module INTERFACE ${ISR_MODULE_LIBRARIES} isr_platform)

isr_library(isr_foundation ${ISR_FOUNDATION_SOURCES})
target_link_libraries(isr_foundation ${isr_foundation_SCOPE} isr_platform)
if(ISR_SANITIZE)
  foreach(library IN LISTS ISR_MODULE_LIBRARIES ITEMS isr_foundation)
    target_compile_options(${library} PRIVATE ${ISR_FUZZ_FEEDBACK})
  endforeach()
endif()

file(GLOB ISR_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
isr_library(isr_sim ${ISR_SIM_SOURCES})
target_link_libraries(isr_sim ${isr_sim_SCOPE} isr_platform)

# The firmware target tree the host tools take the module's builds from: a configured
# one named by ISR_FIRMWARE_BUILD (make and the presets: build/target), else the one
# tools/emu_image makes inside this build.
set(ISR_FIRMWARE_BUILD "" CACHE PATH
    "Configured firmware target build to take the module's builds from (empty: one inside this build)")
if(ISR_FIRMWARE_BUILD)
  set(ISR_FIRMWARE_DIR ${ISR_FIRMWARE_BUILD})
else()
  set(ISR_FIRMWARE_DIR ${CMAKE_BINARY_DIR}/firmware-target)
endif()

enable_testing()
isr_layer_tests()
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own code runs for microseconds per test: -O0, as the tests' files.
foreach(library gtest gtest_main gmock gmock_main)
  target_compile_options(${library} PRIVATE ${ISR_TEST_OPTIMISATION})
endforeach()
add_subdirectory(tools)
add_subdirectory(tests)
