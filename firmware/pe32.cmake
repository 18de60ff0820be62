# The module as a PE32 PEI module for real firmware builds: compiled by clang for the
# IA-32 Windows object format (at -Oz, optimised across files at the link: the image
# lives in flash) and linked by lld-link as an EFI boot service driver with its
# relocations, so a PEI Foundation can load or execute it in place at any address.
# The objects hold LLVM bitcode; an undefined symbol (a 64-bit division helper, say)
# fails the link itself, which has no library to take it from.
# Section and file alignment are equal (32 bytes), as an image run in place needs.
# No jump tables: each costs its table and a base relocation per entry (measured:
# .text +159, .rdata -264, .reloc -136 bytes; file 11328 -> 11104).
find_program(ISR_CLANGXX clang++ REQUIRED)
find_program(ISR_LLD_LINK lld-link REQUIRED)

set(ISR_PE_FLAGS --target=i686-unknown-windows-msvc -march=i686 -std=c++20 -Oz
    -fno-jump-tables -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fno-stack-protector -ffunction-sections
    -fdata-sections -flto -Wall -Wextra)
if(ISR_DEBUG_CONSOLE)
  list(APPEND ISR_PE_FLAGS -DISR_DEBUG_CONSOLE)
endif()

# isr_pe_compile(OUT_LIST FOLDER FLAGS... SOURCES source...): objects under pe32/FOLDER.
function(isr_pe_compile out folder)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "" "FLAGS;SOURCES")
  set(objects "")
  foreach(source IN LISTS ARG_SOURCES)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${folder}/${relative}.obj)
    # Each folder's own include root, as in the ELF build (firmware/mem.cpp needs none).
    string(REGEX REPLACE "/.*" "" layer ${relative})
    set(layer_include "")
    if(layer IN_LIST ISR_LAYERS)
      set(layer_include -I${ISR_LAYER_ROOTS}/${layer})
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${ISR_CLANGXX} ${ISR_PE_FLAGS} ${ARG_FLAGS} ${layer_include} -MD -MF ${object}.d -c
              ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${relative} for the PE32 module (${folder})")
    list(APPEND objects ${object})
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

file(GLOB ISR_PE_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/ia32/*.cpp)
isr_pe_compile(ISR_PE_MODULE_OBJECTS pe32 SOURCES ${ISR_MODULE_SOURCES} ${FW}/mem.cpp)
isr_pe_compile(ISR_PE_PLATFORM_OBJECTS pe32 SOURCES ${ISR_PE_PLATFORM_SOURCES})
set(ISR_PE_OBJECTS ${ISR_PE_MODULE_OBJECTS} ${ISR_PE_PLATFORM_OBJECTS})
# The emulated machine boots the module with its messages on the debug console: the
# same module objects with the platform door built with the console.
isr_pe_compile(ISR_PE_CONSOLE_PLATFORM_OBJECTS pe32-console FLAGS -DISR_DEBUG_CONSOLE
               SOURCES ${ISR_PE_PLATFORM_SOURCES})

# Links the objects into OUTPUT with lld-link at a given base. The module ships linked
# at 0; the links at two other bases are what the flash-image builder's rebasing is
# compared with (one low, one near the top of the 4 GB space, so the sum wraps).
set(ISR_PE_LINK sh ${FW}/link_pe32.sh ${ISR_LLD_LINK} ModuleEntry)
add_custom_command(
  OUTPUT isr_module.efi isr_module.relink.efi isr_module.base1.efi isr_module.base2.efi
  COMMAND ${ISR_PE_LINK} 0 isr_module.efi ${ISR_PE_OBJECTS}
  COMMAND ${ISR_PE_LINK} 0 isr_module.relink.efi ${ISR_PE_OBJECTS}
  COMMAND ${ISR_PE_LINK} 0x00410000 isr_module.base1.efi ${ISR_PE_OBJECTS}
  COMMAND ${ISR_PE_LINK} 0xFFFE0000 isr_module.base2.efi ${ISR_PE_OBJECTS}
  DEPENDS ${ISR_PE_OBJECTS} ${FW}/link_pe32.sh
  COMMENT "Linking the PE32 PEI module (twice, to prove the link reproducible, then at two bases)")
add_custom_command(
  OUTPUT isr_module_console.efi
  COMMAND ${ISR_PE_LINK} 0 isr_module_console.efi ${ISR_PE_MODULE_OBJECTS}
          ${ISR_PE_CONSOLE_PLATFORM_OBJECTS}
  DEPENDS ${ISR_PE_MODULE_OBJECTS} ${ISR_PE_CONSOLE_PLATFORM_OBJECTS} ${FW}/link_pe32.sh
  COMMENT "Linking the PE32 PEI module with the debug console")

add_custom_target(check_module_pe32 ALL
  COMMAND sh ${FW}/check_undefined.sh ${ISR_PE_OBJECTS}
  COMMAND sh ${FW}/check_pe32.sh isr_module.efi isr_module.relink.efi
  COMMAND sh ${FW}/check_pe32.sh isr_module_console.efi
  COMMAND sh ${FW}/check_pe32_rejects.sh ${ISR_LLD_LINK} ${ISR_PE_OBJECTS}
  DEPENDS isr_module.efi isr_module.relink.efi isr_module_console.efi ${FW}/check_pe32.sh
          ${FW}/check_undefined.sh ${FW}/check_pe32_rejects.sh
  COMMENT "Checking the PE32 module's headers and sections")
