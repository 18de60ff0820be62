# The module as a PE32 PEI module for real firmware builds: compiled by clang for the
# IA-32 Windows object format (at -Oz, optimised across files at the link: the image
# lives in flash) and linked by lld-link as an EFI boot service driver with its
# relocations, so a PEI Foundation can load or execute it in place at any address.
# The objects hold LLVM bitcode; an undefined symbol (a 64-bit division helper, say)
# fails the link itself, which has no library to take it from.
# Section and file alignment are equal (32 bytes), as an image run in place needs.
find_program(ISR_CLANGXX clang++ REQUIRED)
find_program(ISR_LLD_LINK lld-link REQUIRED)

set(ISR_PE_FLAGS --target=i686-unknown-windows-msvc -march=i686 -std=c++20 -Oz
    -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables -fno-stack-protector -ffunction-sections
    -fdata-sections -flto -Wall -Wextra)
if(ISR_DEBUG_CONSOLE)
  list(APPEND ISR_PE_FLAGS -DISR_DEBUG_CONSOLE)
endif()

file(GLOB ISR_PE_PLATFORM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/ia32/*.cpp)
set(ISR_PE_OBJECTS "")
foreach(source IN LISTS ISR_MODULE_SOURCES ISR_PE_PLATFORM_SOURCES ITEMS ${FW}/mem.cpp)
  file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
  set(object ${CMAKE_CURRENT_BINARY_DIR}/pe32/${relative}.obj)
  # Each folder's own include root, as in the ELF build (firmware/mem.cpp needs none).
  string(REGEX REPLACE "/.*" "" folder ${relative})
  set(layer_include "")
  if(folder IN_LIST ISR_LAYERS)
    set(layer_include -I${ISR_LAYER_ROOTS}/${folder})
  endif()
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${ISR_CLANGXX} ${ISR_PE_FLAGS} ${layer_include} -MD -MF ${object}.d -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${relative} for the PE32 module")
  list(APPEND ISR_PE_OBJECTS ${object})
endforeach()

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

add_custom_target(check_module_pe32 ALL
  COMMAND sh ${FW}/check_undefined.sh ${ISR_PE_OBJECTS}
  COMMAND sh ${FW}/check_pe32.sh isr_module.efi isr_module.relink.efi
  DEPENDS isr_module.efi isr_module.relink.efi ${FW}/check_pe32.sh ${FW}/check_undefined.sh
  COMMENT "Checking the PE32 module's headers and sections")
