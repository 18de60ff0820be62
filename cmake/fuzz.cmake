# Fuzz build: the module, the Foundation, the machine model and the workbench under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the libFuzzer harnesses of
# tests/fuzz. Only the code the harnesses aim at (the module, the Foundation, the tools'
# readers) carries coverage feedback; the harnesses and their oracles, the machine model and
# the image builder are only sanitized, which keeps the build and the runs lean.
include(cmake/module_sources.cmake)

set(ISR_FUZZ_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all)
set(ISR_FUZZ_FEEDBACK -fsanitize=fuzzer-no-link)
add_compile_options(-Wall -Wextra -Werror -g -O1 -fno-omit-frame-pointer -fno-pie ${ISR_FUZZ_SANITIZE})
add_link_options(-no-pie ${ISR_FUZZ_SANITIZE})
set(CMAKE_BUILD_TYPE "" CACHE STRING "" FORCE)

function(isr_fuzz_library name feedback)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(feedback)
    target_compile_options(${name} PRIVATE ${ISR_FUZZ_FEEDBACK})
  endif()
endfunction()

# The module, one library per folder with the include discipline of the host and target
# builds (cmake/layers.cmake), on the host backend of the hardware door; isr_module is
# all of it for the harnesses and the workbench, which see the source tree from its root.
include(cmake/layers.cmake)
foreach(library IN LISTS ISR_MODULE_LIBRARIES)
  target_compile_options(${library} PRIVATE ${ISR_FUZZ_FEEDBACK})
endforeach()
add_library(isr_platform STATIC ${CMAKE_SOURCE_DIR}/platform/host/host_io.cpp)
isr_layer_include_root(platform platform_root)
target_include_directories(isr_platform PRIVATE ${platform_root})
add_library(isr_module INTERFACE)
target_include_directories(isr_module INTERFACE ${CMAKE_SOURCE_DIR})
target_link_libraries(isr_module INTERFACE ${ISR_MODULE_LIBRARIES} isr_platform)
isr_fuzz_library(isr_foundation ON ${ISR_FOUNDATION_SOURCES})
file(GLOB ISR_SIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/sim/*.cpp)
isr_fuzz_library(isr_sim OFF ${ISR_SIM_SOURCES})
file(GLOB ISR_FLASH_IMAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/flash_image/*.cpp)
# The platform image's layout file, built into the library as text (as tools/ does).
file(READ ${CMAKE_SOURCE_DIR}/images/qemu.json ISR_PLATFORM_LAYOUT_TEXT)
set(ISR_PLATFORM_LAYOUT ${CMAKE_SOURCE_DIR}/images/qemu.json)
configure_file(${CMAKE_SOURCE_DIR}/tools/flash_image/platform_layout_text.cpp.in
               ${CMAKE_BINARY_DIR}/generated/platform_layout_text.cpp @ONLY)
isr_fuzz_library(isr_flash_image OFF ${ISR_FLASH_IMAGE_SOURCES} ${CMAKE_BINARY_DIR}/generated/platform_layout_text.cpp)
file(GLOB ISR_WORKBENCH_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/workbench/*.cpp)
isr_fuzz_library(isr_workbench OFF ${ISR_WORKBENCH_SOURCES})
# The tools' readers of outside input: the image inspector, the CMOS decoder and the
# scenario reader.
file(GLOB ISR_IMAGE_TOOLS_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/image_tools/*.cpp)
isr_fuzz_library(isr_image_tools ON ${ISR_IMAGE_TOOLS_SOURCES})
file(GLOB ISR_SCENARIO_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/scenario/*.cpp)
isr_fuzz_library(isr_scenario ON ${ISR_SCENARIO_SOURCES})
target_link_libraries(isr_image_tools PUBLIC isr_workbench)
target_link_libraries(isr_scenario PUBLIC isr_workbench)
target_link_libraries(isr_foundation PUBLIC isr_platform)
target_link_libraries(isr_sim PUBLIC isr_platform)
target_link_libraries(isr_workbench PUBLIC isr_flash_image isr_foundation isr_sim isr_module)

enable_testing()
add_subdirectory(tests/fuzz)
