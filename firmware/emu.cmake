# The emulated machine's code: reset vector, start-up, Foundation glue and report code,
# the stand-in Foundation and the module, linked to execute in place in the top 64 KB
# of flash (firmware/emu/emu_layout.h), and the raw 64 KB that goes into the image.
# The platform door here always has the debug console: the image shows the module's
# messages on port 0x402.
file(GLOB ISR_EMU_SOURCES CONFIGURE_DEPENDS ${FW}/emu/*.cpp ${FW}/emu/*.S)
add_library(isr_emu_objects OBJECT ${ISR_EMU_SOURCES})
target_include_directories(isr_emu_objects PRIVATE ${CMAKE_SOURCE_DIR})

add_library(isr_emu_platform_objects OBJECT ${ISR_IA32_SOURCES})
target_include_directories(isr_emu_platform_objects PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(isr_emu_platform_objects PRIVATE ISR_DEBUG_CONSOLE)

set(ISR_EMU_CODE_BASE 0xFFFF0000)
set(ISR_EMU_CODE_SIZE 0x10000)
set(ISR_EMU_OBJECTS $<TARGET_OBJECTS:isr_emu_objects> $<TARGET_OBJECTS:isr_foundation_objects>
    ${ISR_MODULE_OBJECT_FILES} $<TARGET_OBJECTS:isr_emu_platform_objects>
    $<TARGET_OBJECTS:isr_firmware_mem>)

add_custom_command(
  OUTPUT isr_emu.elf isr_emu.elf.map isr_emu_code.bin
  COMMAND sh ${FW}/link_flash.sh ${CMAKE_CXX_COMPILER} ${FW}/emu/emu.ld ${ISR_EMU_CODE_BASE}
          isr_emu.elf ResetVector ${ISR_EMU_OBJECTS}
  COMMAND sh ${FW}/check_image.sh isr_emu.elf ${ISR_EMU_CODE_BASE} ${ISR_EMU_CODE_SIZE}
  COMMAND objcopy -O binary --gap-fill 0xFF isr_emu.elf isr_emu_code.bin
  DEPENDS ${ISR_EMU_OBJECTS} ${FW}/link_flash.sh ${FW}/emu/emu.ld ${FW}/no_writable.ld
          ${FW}/check_image.sh
  COMMAND_EXPAND_LISTS
  COMMENT "Linking the emulated machine's code at ${ISR_EMU_CODE_BASE}")
add_custom_target(isr_emu_code ALL DEPENDS isr_emu_code.bin)
