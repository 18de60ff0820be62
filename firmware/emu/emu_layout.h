// Layout of the emulated machine's flash image and of the RAM its start-up code owns.
// Shared by the code that runs in the image and by the host tool that builds the image,
// so that both place every volume at the same address.
#pragma once

#include "pei/pi_types.h"

// The flash image: 1 MB mapped just below 4 GB, read-only, executed in place.
constexpr uint32_t EMU_FLASH_SIZE = 0x100000;
constexpr uint32_t EMU_FLASH_BASE = 0xFFF00000;

// Firmware volumes, each 64 KB, at fixed addresses. FV_NETWORK's base is also the
// default of the PCD the volume check reads.
constexpr uint32_t EMU_VOLUME_SIZE = 0x10000;
constexpr uint32_t EMU_FV_NETWORK_BASE = 0xFFF00000;
constexpr uint32_t EMU_FV_MAIN_BASE = 0xFFF10000;      // marked for validation
constexpr uint32_t EMU_FV_RECOVERY_BASE = 0xFFF20000;  // marked for validation
constexpr uint32_t EMU_FV_DATA_BASE = 0xFFF30000;      // listed, not marked
// The boot firmware volume, up to the top of the address space: the ROM layout file,
// the module's FFS file, and last the Volume Top File holding the image's code.
constexpr uint32_t EMU_BOOT_FV_BASE = 0xFFFE0000;
constexpr uint32_t EMU_BOOT_FV_SIZE = 0x20000;
// The image's code (start-up, Foundation, report; the module too in the image that
// links it in place), executed in place: the data of the Volume Top File, ending with
// the reset vector.
constexpr uint32_t EMU_CODE_BASE = 0xFFFF0000;
constexpr uint32_t EMU_CODE_SIZE = 0x10000;
static_assert(EMU_CODE_BASE + EMU_CODE_SIZE == EMU_BOOT_FV_BASE + EMU_BOOT_FV_SIZE);

// Name of the module's FFS file (a PEIM) in the boot firmware volume.
constexpr EFI_GUID EMU_MODULE_FILE_GUID = {
    0xBE16B71C, 0xA5CA, 0x4B00, {0xA5, 0x59, 0xBB, 0xD6, 0xDA, 0x2E, 0x2B, 0x80}};

// RAM the start-up code owns (below 1 MB stays untouched: the module's writes to an
// unprogrammed MCHBAR land there on this machine).
constexpr uint32_t EMU_RAM_BASE = 0x00100000;
constexpr uint32_t EMU_RAM_SIZE = 0x00100000;
constexpr uint32_t EMU_STACK_BOTTOM = 0x00200000;
constexpr uint32_t EMU_STACK_SIZE = 0x00010000;
constexpr uint32_t EMU_STACK_TOP = EMU_STACK_BOTTOM + EMU_STACK_SIZE;

// fw_cfg files of a scenario (all optional; see README).
#define EMU_CFG_CALLS "opt/isr/calls"
#define EMU_CFG_DELAY_MS "opt/isr/delay-ms"
#define EMU_CFG_VARIABLES "opt/isr/variables"
#define EMU_CFG_POLICY "opt/isr/policy"
#define EMU_CFG_FV_NETWORK "opt/isr/fv-network"
#define EMU_CFG_ENTRIES "opt/isr/entries"
#define EMU_CFG_ACPI_OFF_AFTER "opt/isr/acpi-off-after"
#define EMU_CFG_PCD_PPI "opt/isr/pcd-ppi"

// Port of the debug-exit device; QEMU ends with status (value << 1) | 1.
constexpr uint16_t EMU_EXIT_PORT = 0xF4;
constexpr uint8_t EMU_EXIT_DONE = 0x10;    // status 33: the report is complete
constexpr uint8_t EMU_EXIT_FAILED = 0x11;  // status 35: the image could not run the module
