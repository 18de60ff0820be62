// Layout of the emulated machine's flash image and of the RAM its start-up code owns.
// Shared by the code that runs in the image and by the host tool that builds the image,
// so that both place every volume at the same address.
#pragma once

#include "images/qemu_layout.h"  // generated from images/qemu.json
#include "pei/pi_types.h"

// The flash image (EMU_FLASH_BASE, EMU_FLASH_SIZE), mapped just below 4 GB, read-only,
// executed in place; its volumes (EMU_FV_NETWORK_BASE, EMU_FV_MAIN_BASE,
// EMU_FV_RECOVERY_BASE, EMU_FV_DATA_BASE and their _SIZE) and the module's file name
// (EMU_MODULE_FILE_GUID) come from the layout file. FV_NETWORK's base is also the
// default of the PCD the volume check reads.
// The boot firmware volume, up to the top of the address space: the ROM layout file,
// the module's FFS file, and last the Volume Top File holding the image's code.
constexpr uint32_t EMU_BOOT_FV_BASE = EMU_FV_BOOT_BASE;
constexpr uint32_t EMU_BOOT_FV_SIZE = EMU_FV_BOOT_SIZE;
// The image's code (start-up, Foundation, report; the module too in the image that
// links it in place), executed in place: the data of the Volume Top File, ending with
// the reset vector (EMU_CODE_BASE, EMU_CODE_SIZE, the layout's CODE area).
static_assert(EMU_CODE_BASE + EMU_CODE_SIZE == EMU_BOOT_FV_BASE + EMU_BOOT_FV_SIZE);
static_assert(EMU_CODE_BASE + EMU_CODE_SIZE == 0, "the code ends the 4 GB address space");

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
// The variables from call N (2 to 64) on: "opt/isr/variables@N".
#define EMU_CFG_CALL_VARIABLES "opt/isr/variables@"
#define EMU_CFG_POLICY "opt/isr/policy"
// PCH configuration HOBs, one per line "KEY POLICY", in place of opt/isr/policy's one.
#define EMU_CFG_CONFIG_TABLES "opt/isr/config-tables"
#define EMU_CFG_FV_NETWORK "opt/isr/fv-network"
#define EMU_CFG_ENTRIES "opt/isr/entries"
#define EMU_CFG_ACPI_OFF_AFTER "opt/isr/acpi-off-after"
#define EMU_CFG_ACPI_OFF_BEFORE "opt/isr/acpi-off-before"
#define EMU_CFG_PCD_PPI "opt/isr/pcd-ppi"
#define EMU_CFG_STOP_BEFORE "opt/isr/stop-before"
#define EMU_CFG_CMOS_FILL "opt/isr/cmos-fill"
#define EMU_CFG_BIOS_CONTROL "opt/isr/bios-control"
// The BIOS control byte written before call N (2 to 64): "opt/isr/bios-control@N".
#define EMU_CFG_CALL_BIOS_CONTROL "opt/isr/bios-control@"

// Port of the debug-exit device; QEMU ends with status (value << 1) | 1.
constexpr uint16_t EMU_EXIT_PORT = 0xF4;
constexpr uint8_t EMU_EXIT_DONE = 0x10;    // status 33: the report is complete
constexpr uint8_t EMU_EXIT_FAILED = 0x11;  // status 35: the image could not run the module
