# The emulated machine's code: reset vector, start-up, Foundation glue and report code
# and the stand-in Foundation, linked to execute in place in the top 64 KB of flash
# (firmware/emu/emu_layout.h), and the raw 64 KB that goes into the image's Volume Top
# File. Two variants: isr_emu_code.bin dispatches the PE32 module from its FFS file;
# isr_emu_xip_code.bin holds the module (the gcc build) linked in place and calls its
# entry point directly. Both link the module's objects: the image prints its scenario's
# entry trace lines with the module's DebugLog, as the modules before it would with
# theirs; the link keeps only what is reached.
# The platform door here always has the debug console: the image shows the module's
# messages on port 0x402.
set(ISR_EMU_STARTS ${FW}/emu/module_dispatch.cpp ${FW}/emu/module_xip.cpp)
file(GLOB ISR_EMU_SOURCES CONFIGURE_DEPENDS ${FW}/emu/*.cpp ${FW}/emu/*.S)
list(REMOVE_ITEM ISR_EMU_SOURCES ${ISR_EMU_STARTS})
add_library(isr_emu_objects OBJECT ${ISR_EMU_SOURCES})
target_include_directories(isr_emu_objects PRIVATE ${CMAKE_SOURCE_DIR})
add_library(isr_emu_dispatch_objects OBJECT ${FW}/emu/module_dispatch.cpp)
target_include_directories(isr_emu_dispatch_objects PRIVATE ${CMAKE_SOURCE_DIR})
add_library(isr_emu_xip_objects OBJECT ${FW}/emu/module_xip.cpp)
target_include_directories(isr_emu_xip_objects PRIVATE ${CMAKE_SOURCE_DIR})

set(ISR_EMU_CODE_BASE ${ISR_LAYOUT_CODE_BASE})  # images/qemu.json
set(ISR_EMU_OBJECTS $<TARGET_OBJECTS:isr_emu_objects> $<TARGET_OBJECTS:isr_foundation_objects>
    ${ISR_MODULE_OBJECT_FILES} $<TARGET_OBJECTS:isr_console_platform>
    $<TARGET_OBJECTS:isr_firmware_mem>)

# isr_emu_link(NAME START_OBJECTS): NAME.elf, its map and NAME_code.bin.
function(isr_emu_link name start)
  set(objects ${ISR_EMU_OBJECTS} $<TARGET_OBJECTS:${start}>)
  add_custom_command(
    OUTPUT ${name}.elf ${name}.elf.map ${name}_code.bin
    COMMAND sh ${FW}/link_flash.sh ${CMAKE_CXX_COMPILER} ${FW}/emu/emu.ld ${ISR_EMU_CODE_BASE}
            ${name}.elf ResetVector ${objects}
    COMMAND sh ${FW}/check_image.sh ${name}.elf
    COMMAND objcopy -O binary --gap-fill 0xFF ${name}.elf ${name}_code.bin
    DEPENDS ${objects} ${FW}/link_flash.sh ${FW}/emu/emu.ld ${FW}/no_writable.ld
            ${FW}/check_image.sh
    COMMAND_EXPAND_LISTS
    COMMENT "Linking the emulated machine's code (${name}) at ${ISR_EMU_CODE_BASE}")
  add_custom_target(${name}_code ALL DEPENDS ${name}_code.bin)
endfunction()
isr_emu_link(isr_emu isr_emu_dispatch_objects)
isr_emu_link(isr_emu_xip isr_emu_xip_objects)
