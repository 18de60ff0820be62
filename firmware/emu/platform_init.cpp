#include "firmware/emu/platform_init.h"

#include "platform/platform.h"

// Legacy configuration mechanism, the only way in before the window is mapped.
constexpr IO_PORT PCI_CONFIG_ADDRESS_PORT{0xCF8};
constexpr IO_PORT PCI_CONFIG_DATA_PORT{0xCFC};
constexpr UINT32 PCI_CONFIG_ENABLE = 0x80000000;

// Host bridge (00:00.0): PCIEXBAR, low and high halves. Bit 0 enables the window;
// length bits 2:1 = 0 give 256 MB.
constexpr UINT32 HOST_BRIDGE = 0x00000000;
constexpr UINT8 PCIEXBAR_LOW = 0x60;
constexpr UINT8 PCIEXBAR_HIGH = 0x64;
constexpr UINT32 PCIEXBAR_VALUE = 0xC0000000 | 0x1;

// LPC bridge (00:1f.0): ACPI I/O base and its decode enable.
constexpr UINT32 LPC_BRIDGE = (31u << 11) | (0u << 8);
constexpr UINT8 LPC_PMBASE = 0x40;
constexpr UINT8 LPC_ACPI_CONTROL = 0x44;
constexpr UINT32 ACPI_IO_BASE = 0x1800;
constexpr UINT8 ACPI_DECODE_ENABLE = 0x80;
constexpr IO_PORT PM_TIMER_PORT{ACPI_IO_BASE + 0x08};

static UINT32 ConfigAddress(UINT32 Function, UINT8 Offset) {
  return PCI_CONFIG_ENABLE | Function | (Offset & 0xFC);
}

static VOID ConfigWrite32(UINT32 Function, UINT8 Offset, UINT32 Value) {
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress(Function, Offset));
  IoWrite32(PCI_CONFIG_DATA_PORT, Value);
}

static VOID ConfigOr8(UINT32 Function, UINT8 Offset, UINT8 Bits) {
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress(Function, Offset));
  const IO_PORT Port{static_cast<UINT16>(PortNumber(PCI_CONFIG_DATA_PORT) + (Offset & 3))};
  IoWrite8(Port, IoRead8(Port) | Bits);
}

static VOID ConfigAnd8(UINT32 Function, UINT8 Offset, UINT8 Bits) {
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress(Function, Offset));
  const IO_PORT Port{static_cast<UINT16>(PortNumber(PCI_CONFIG_DATA_PORT) + (Offset & 3))};
  IoWrite8(Port, IoRead8(Port) & Bits);
}

VOID PlatformInit(VOID) {
  // The window is mapped when the enable bit is written, so the address goes in first.
  ConfigWrite32(HOST_BRIDGE, PCIEXBAR_LOW, 0);
  ConfigWrite32(HOST_BRIDGE, PCIEXBAR_HIGH, 0);
  ConfigWrite32(HOST_BRIDGE, PCIEXBAR_LOW, PCIEXBAR_VALUE);

  ConfigWrite32(LPC_BRIDGE, LPC_PMBASE, ACPI_IO_BASE);
  ConfigOr8(LPC_BRIDGE, LPC_ACPI_CONTROL, ACPI_DECODE_ENABLE);
}

VOID AcpiDecodeOff(VOID) {
  ConfigAnd8(LPC_BRIDGE, LPC_ACPI_CONTROL, static_cast<UINT8>(~ACPI_DECODE_ENABLE));
}

UINT32 PmTimerRead(VOID) { return IoRead32(PM_TIMER_PORT) & PM_TIMER_MASK; }
