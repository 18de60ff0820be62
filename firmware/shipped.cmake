# The files that ship, made from the module's own link (xip.cmake), not from another
# build: the ELF with its relocations kept, converted by module_image into a PE32 and a
# TE image with base relocations, each in the module's FFS file. So the in-place
# figures (size, stack, the QEMU boots) speak of the bytes that ship.
#   isr_module.ffs       the TE image in its FFS file, with the module's name and
#                        version: what an integrator drops into a boot volume;
#   isr_module_pe32.ffs  the PE32 image in its FFS file, for volumes that want PE32;
#   isr_module.te, isr_module.efi  the two images alone, at base 0.
# The same module with the platform door built with the debug console gives the
# isr_module_console.* files that the emulated machine boots.

# The converter is a program of the build machine, built here alone (the host tests
# exercise its library code in tools/flash_image): compiled with the same compiler,
# without the freestanding target flags, at -O0: it converts a few kilobytes, and its
# CLI11 command line takes 7 s to compile at -O2, 3.8 s at -O0 (main.cpp, g++ -m32).
set(ISR_CONVERTER_SOURCES
    ${CMAKE_SOURCE_DIR}/tools/module_image/main.cpp
    ${CMAKE_SOURCE_DIR}/tools/flash_image/linked_module.cpp
    ${CMAKE_SOURCE_DIR}/tools/flash_image/module_image.cpp
    ${CMAKE_SOURCE_DIR}/tools/flash_image/module_ffs.cpp
    ${CMAKE_SOURCE_DIR}/tools/flash_image/ffs_file.cpp)
add_executable(module_image ${ISR_CONVERTER_SOURCES})
set_target_properties(module_image PROPERTIES COMPILE_OPTIONS "-O0;-Wall;-Wextra;-Werror")
target_include_directories(module_image PRIVATE ${CMAKE_SOURCE_DIR})
# Named by its file: the build counts as a cross build, where commands do not resolve
# target names.
set(ISR_CONVERTER $<TARGET_FILE:module_image>)

# What the FFS files name: the module, its version (the build number 0x0100 is 1.0), and
# the git revision after the version text, taken at every build.
set(ISR_MODULE_NAME IsRecovery)
set(ISR_MODULE_VERSION 1.0)
set(ISR_MODULE_BUILD_NUMBER 0x0100)
set(ISR_REVISION_FILE ${CMAKE_CURRENT_BINARY_DIR}/isr_revision.txt)
add_custom_target(isr_module_revision
  COMMAND sh ${FW}/revision.sh ${CMAKE_SOURCE_DIR} ${ISR_REVISION_FILE}
  BYPRODUCTS ${ISR_REVISION_FILE}
  COMMENT "Taking the git revision for the module's version section")

# isr_ship(NAME ELF): NAME.efi, NAME.te, NAME.ffs (TE), NAME_pe32.ffs.
function(isr_ship name elf)
  add_custom_command(
    OUTPUT ${name}.efi ${name}.te ${name}.ffs ${name}_pe32.ffs
    COMMAND ${ISR_CONVERTER} ${elf} --pe32 ${name}.efi --te ${name}.te --te-ffs ${name}.ffs
            --pe32-ffs ${name}_pe32.ffs --name ${ISR_MODULE_NAME} --version ${ISR_MODULE_VERSION}
            --build-number ${ISR_MODULE_BUILD_NUMBER} --revision-file ${ISR_REVISION_FILE}
    DEPENDS module_image ${elf} ${ISR_REVISION_FILE}
    COMMENT "Converting ${elf} into the PE32 and TE images and their FFS files")
endfunction()

isr_ship(isr_module isr_module.elf)
# The PE32 image at two other bases (one low, one near the top of the 4 GB space, so the
# sum wraps), for the flash-image builder's rebasing to be compared with.
add_custom_command(
  OUTPUT isr_module.base1.efi isr_module.base2.efi
  COMMAND ${ISR_CONVERTER} isr_module.elf --base 0x00410000 --pe32 isr_module.base1.efi
  COMMAND ${ISR_CONVERTER} isr_module.elf --base 0xFFFE0000 --pe32 isr_module.base2.efi
  DEPENDS module_image isr_module.elf
  COMMENT "Converting the module at two other bases")

isr_module_link(isr_module_console ${ISR_MODULE_CONSOLE_OBJECTS})
isr_ship(isr_module_console isr_module_console.elf)

add_custom_target(module_shipped ALL
  COMMAND sh ${FW}/check_pe32.sh isr_module.efi
  COMMAND sh ${FW}/check_pe32.sh isr_module_console.efi
  COMMAND sh ${FW}/check_pe32_rejects.sh isr_module.efi
  DEPENDS isr_module.efi isr_module.te isr_module.ffs isr_module_pe32.ffs isr_module.base1.efi
          isr_module.base2.efi isr_module_console.efi isr_module_console.te isr_module_console.ffs
          ${FW}/check_pe32.sh ${FW}/check_pe32_rejects.sh
  COMMENT "Checking the shipped PE32 module's headers and sections")
