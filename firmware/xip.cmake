# The module linked alone at a fixed flash address, the way it executes in place, in the
# 64 KB window of module_xip.ld, and the checks that it has no writable byte, no
# constructor and no undefined symbol.
set(ISR_MODULE_FLASH_BASE 0xFFFC0000)

add_custom_command(
  OUTPUT isr_module.elf isr_module.elf.map
  COMMAND sh ${FW}/link_flash.sh ${CMAKE_CXX_COMPILER} ${FW}/module_xip.ld
          ${ISR_MODULE_FLASH_BASE} isr_module.elf ModuleEntry ${ISR_MODULE_OBJECTS}
  DEPENDS ${ISR_MODULE_OBJECTS} ${FW}/link_flash.sh ${FW}/module_xip.ld ${FW}/no_writable.ld
  COMMAND_EXPAND_LISTS
  COMMENT "Linking the module to execute in place at ${ISR_MODULE_FLASH_BASE}")

add_custom_target(check_module_xip ALL
  COMMAND sh ${FW}/check_undefined.sh ${ISR_MODULE_OBJECTS}
  COMMAND sh ${FW}/check_image.sh isr_module.elf
  DEPENDS isr_module.elf ${FW}/check_undefined.sh ${FW}/check_image.sh
  COMMAND_EXPAND_LISTS
  COMMENT "Checking the linked module for writable data, constructors and undefined symbols")
