// Scenarios for the emulated machine: the image as built, its fw_cfg files, and one
// boot with its report.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/qemu/boot_report.h"
#include "tools/qemu/qemu_machine.h"

namespace e2e {

// The QEMU harness and its report reader are the tools' own.
using namespace qemu;

// Variables as the image's "opt/isr/variables" file lists them: GUID, name, data size.
constexpr const char *LAST_BOOT_VARIABLE = "B540A530-6978-4DA7-91CB-7207D764D262 LastBoot";
constexpr const char *MEDIA_CAPSULE_VARIABLE =
    "01368881-C4AD-4B1D-B631-D57A8EC8DB6B KelMediaCapsuleVariableName";

constexpr const char *IS_RECOVERY_PPI = "F13DA2ED-6AFB-45CC-BF72-55435904C568";
constexpr const char *RECOVERY_MODE_PPI = "17EE496A-D8E4-4B9A-94D1-CE8272300850";
constexpr const char *FLASH_UPDATE_PPI_1 = "6512CEC3-76E5-4092-B442-140AB6AD95AD";
constexpr const char *FLASH_UPDATE_PPI_2 = "2A6E902B-F1F3-4275-BC7B-40FD4B5481E7";
constexpr StatusCode RECOVERY_PROGRESS_CODE = {0x00000001, 0x03031004};

// QEMU's exit status when the image reached the end of its report.
constexpr int EXIT_REPORT_DONE = (0x10 << 1) | 1;

struct Boot {
  int ExitStatus;
  BootReport Report;
  std::string Console;
};

// The emulated machine's images (tools/emu_image): the TE module dispatched from its
// FFS file (with the debug console), the same as PE32, the shipped TE FFS file byte for
// byte, and the module's link placed in the image's code.
constexpr const char *TE_IMAGE = "isr_emu.rom";
constexpr const char *PE32_IMAGE = "isr_emu_pe32.rom";
constexpr const char *SHIPPED_IMAGE = "isr_emu_shipped.rom";
constexpr const char *XIP_IMAGE = "isr_emu_xip.rom";
constexpr const char *MODULE_FILE = "BE16B71C-A5CA-4B00-A559-BBD6DA2E2B80";

// Options with the built flash image (TE_IMAGE unless named); empty Image when it has
// not been built.
QemuOptions DefaultOptions(const char *Image = TE_IMAGE);
// Options that hand Lines to DebugLog on the emulated machine, recorded in its upper
// CMOS bank, its clock starting at 2024-06-15 12:30:00.
QemuOptions EntryLineOptions(const std::vector<std::string> &Lines);
// The upper bank (indexes 0x80 to 0xFF, the lower half zero) of the machine model's CMOS
// after the same lines, its clock at the same time.
std::array<uint8_t, 256> ModelCmosAfter(const std::vector<std::string> &Lines);
// Boots and reads the report; During runs while the machine is up (after start).
Boot RunBoot(const QemuOptions &Options, const std::function<void(QemuMachine &)> &During = {});

}  // namespace e2e
