// One simulated boot: a platform built from a scenario (a PCH on the machine model and
// the stand-in Foundation), the module started as the Foundation starts it, and the
// IsRecovery PPI located and called as another module would. The result keeps what the
// module did that can be observed: its answers, messages, hardware accesses and the
// Foundation services it called.
#pragma once

#include <string>
#include <vector>

#include "foundation/foundation.h"
#include "sim/machine.h"
#include "sim/pci.h"

namespace boot_sim {

// Facts of the simulated platform, which the report also reads back.
constexpr sim::PciLocation LPC_BUS0 = {0, 0x00, 31, 0};
constexpr sim::PciLocation SPI_BUS80 = {0, 0x80, 31, 5};
constexpr uint16_t BIOS_CONTROL = 0xDC;
constexpr uint8_t BIOS_CONTROL_TOP_SWAP = 0x10;
constexpr EFI_GUID MEDIA_CAPSULE_VENDOR = {
    0x01368881, 0xC4AD, 0x4B1D, {0xB6, 0x31, 0xD5, 0x7A, 0x8E, 0xC8, 0xDB, 0x6B}};
constexpr CHAR16 MEDIA_CAPSULE_NAME[] = u"KelMediaCapsuleVariableName";
constexpr EFI_GUID LAST_BOOT_VENDOR = {
    0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
constexpr CHAR16 LAST_BOOT_NAME[] = u"LastBoot";

// What is true on the simulated platform. Everything off: a normal boot.
struct Scenario {
  bool TopSwap = false;       // top-swap bit set in 00:1f.0 and 80:1f.5 register 0xDC
  bool MediaCapsule = false;  // the media-capsule variable exists, with data
  bool CorruptNetwork = false;  // FV_NETWORK's header signature damaged
  bool CorruptArea = false;     // FV_MAIN's, a volume the ROM layout marks, damaged
  bool HotKey = false;      // Ctrl+Home pressed on the 8042 keyboard as the polls begin
  bool NoLastBoot = false;  // the LastBoot variable absent, so the keyboard is polled
};

struct Boot {
  EFI_STATUS EntryStatus = EFI_SUCCESS;
  bool PpiLocated = false;
  EFI_STATUS ServiceStatus = EFI_SUCCESS;
  UINT32 BootPath = 0;
  // Every message the module issued, entry first, as the platform debug hook got them.
  std::vector<std::string> Messages;
  // Hardware accesses and Foundation calls made by the IsRecovery call alone.
  std::vector<sim::Access> ServiceTrace;
  std::vector<FOUNDATION_CALL_RECORD> ServiceCalls;
  // The 8042's command byte once the boot is over.
  uint8_t KeyboardCommandByte = 0;
};

Boot RunBoot(const Scenario &S);

}  // namespace boot_sim
