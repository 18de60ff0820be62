# Firmware target: the module compiled freestanding, proven free of writable data.
# For size: 4-byte stack alignment (IA-32 needs no more), no frame pointer, and
# link-time optimisation across the folders; the objects keep their machine code too
# (fat), so the object checks below still see every section and symbol.
include(cmake/module_sources.cmake)

# -Oz, and optimisations that cost the module flash without a use for it, measured on
# the module in place at -Os: jump tables 67 bytes, sibling calls 27, caller saves 18;
# with those off, expensive optimisations 192, then partial redundancy elimination and
# code hoisting 70 together, then if-conversion and loop-invariant motion 50 together.
# -Oz takes 131 more, and each of these still pays under it. Measured under -Oz then:
# shrink-wrapping 12, scalar-evolution constant propagation 11, then CSE across jumps
# 31. Measured on the TE FFS file after those: inlining of small functions 28 (the
# frames shrink too), loop header copying 12, then loop-invariant motion on trees 20;
# with these off, scalar replacement of aggregates and copy propagation (once off for
# 5 and 9 bytes) save 12 bytes on together.
set(ISR_TARGET_SIZE_FLAGS
    -fno-jump-tables -fno-optimize-sibling-calls -fno-caller-saves
    -fno-expensive-optimizations -fno-tree-pre -fno-code-hoisting -fno-if-conversion
    -fno-move-loop-invariants -fno-shrink-wrap -fno-tree-scev-cprop -fno-cse-follow-jumps
    -fno-inline-small-functions -fno-tree-ch -fno-tree-loop-im)
set(ISR_TARGET_FLAGS
    -march=i686 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
    -fno-unwind-tables -fno-threadsafe-statics -fno-pic -fno-stack-protector
    -fno-tree-loop-distribute-patterns -ffunction-sections -fdata-sections -Oz
    -mpreferred-stack-boundary=2 -fomit-frame-pointer -malign-data=abi
    ${ISR_TARGET_SIZE_FLAGS} -flto -ffat-lto-objects
    -Wall -Wextra -Werror)
add_compile_options(${ISR_TARGET_FLAGS})

# One object library per module folder (cmake/layers.cmake), objects under module/, and
# the IA-32 backend of the hardware door.
include(cmake/layers.cmake)
set(ISR_MODULE_OBJECT_FILES "")
foreach(library IN LISTS ISR_MODULE_LIBRARIES)
  list(APPEND ISR_MODULE_OBJECT_FILES $<TARGET_OBJECTS:${library}>)
endforeach()

file(GLOB ISR_IA32_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/ia32/*.cpp)
add_library(isr_platform OBJECT ${ISR_IA32_SOURCES})
isr_layer_include_root(platform platform_root)
target_include_directories(isr_platform PRIVATE ${platform_root})

if(ISR_FOUNDATION_SOURCES)
  add_library(isr_foundation_objects OBJECT ${ISR_FOUNDATION_SOURCES})
  target_include_directories(isr_foundation_objects PUBLIC ${CMAKE_SOURCE_DIR})
endif()

add_custom_target(check_module_sections ALL
  COMMAND sh ${CMAKE_SOURCE_DIR}/firmware/check_sections.sh
          ${ISR_MODULE_OBJECT_FILES} $<TARGET_OBJECTS:isr_platform>
  COMMAND_EXPAND_LISTS
  DEPENDS ${ISR_MODULE_LIBRARIES} isr_platform
  COMMENT "Checking the module objects for writable and constructor sections")

if(EXISTS ${CMAKE_SOURCE_DIR}/firmware/CMakeLists.txt)
  add_subdirectory(firmware)
endif()
