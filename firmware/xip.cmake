# The module linked alone at a fixed flash address, the way it executes in place, in the
# 64 KB window of module_xip.ld, its relocations kept in the ELF (the shipped images are
# converted from it, shipped.cmake), and the checks that it has no writable byte, no
# constructor and no undefined symbol.
set(ISR_MODULE_FLASH_BASE 0xFFFC0000)

# isr_module_link(NAME OBJECT...): NAME.elf, linked in place with its relocations, and
# its map.
function(isr_module_link name)
  add_custom_command(
    OUTPUT ${name}.elf ${name}.elf.map
    COMMAND sh ${FW}/link_flash.sh ${CMAKE_CXX_COMPILER} ${FW}/module_xip.ld
            ${ISR_MODULE_FLASH_BASE} ${name}.elf ModuleEntry ${ARGN} -Wl,--emit-relocs
    DEPENDS ${ARGN} ${FW}/link_flash.sh ${FW}/module_xip.ld ${FW}/no_writable.ld
    COMMAND_EXPAND_LISTS
    COMMENT "Linking ${name} to execute in place at ${ISR_MODULE_FLASH_BASE}")
endfunction()
isr_module_link(isr_module ${ISR_MODULE_OBJECTS})

add_custom_target(check_module_xip ALL
  COMMAND sh ${FW}/check_undefined.sh ${ISR_MODULE_OBJECTS}
  COMMAND sh ${FW}/check_image.sh isr_module.elf
  DEPENDS isr_module.elf ${FW}/check_undefined.sh ${FW}/check_image.sh
  COMMAND_EXPAND_LISTS
  COMMENT "Checking the linked module for writable data, constructors and undefined symbols")
